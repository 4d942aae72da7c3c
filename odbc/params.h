// Parameter values on their way to the server: each parameter's send conversion, the values
// of data at execution (SQLParamData, SQLPutData) and the insert cursor through which the
// rows of an INSERT's parameter array travel as buffered SQ_PUT rows.  Shared by the
// driver's files only.
#ifndef ODBC_PARAMS_H
#define ODBC_PARAMS_H

#include "desc.h"
#include "stmt.h"

#include <cstdint>
#include <cstring>

// Driver numbers of the parameter values.
enum cli_param_errno : int32_t {
    CLI_E_PARAM_TOO_LONG = 11023,       // more data than the declared length or buffer allows
    CLI_E_PARAM_KIND = 11064,           // a row or collection value through an insert cursor
    CLI_SRV_ROW_SIZE = -597             // an insert-cursor row of another size than the first
};

// The state of data at execution: a parameter must be put (SQLParamData named it), or a
// piece was put.
constexpr int32_t CLI_STMT_MUST_PUT = 9;
constexpr int32_t CLI_STMT_CAN_PUT = 10;

// Selects the send conversion of parameter n (its server type, buffer length and C type
// settled first).  0, or the posted error (11074, 11071, 11064, 11013).
SQLRETURN cli_param_conv_setup(cli_stmt *stmt, int32_t n, int32_t *warn);
// Continues a data-at-execution execution whose current parameter row has no parameter
// left to put: the row is executed (or put into the insert cursor), and the next row of an
// array is readied.  after_put: the row's values came by SQLPutData.
SQLRETURN cli_param_data_next(cli_stmt *stmt, int32_t after_put, int32_t *warn);
// The application's value of APD record rec as the send conversion sees it: a short value
// that SQLPutData put into the record's work area is swapped in, and back.
struct cli_param_swap {
    SQLPOINTER data;
    SQLLEN *octet_length_ptr;
    SQLLEN *indicator_ptr;
    SQLLEN length;
    SQLLEN indicator;
};
// SQLCancel of a sequence: the unsent request dropped, the array's pointers back, the values
// put forgotten.
void cli_param_data_cancel(cli_stmt *stmt);
void cli_param_value_in(cli_descrec *app, cli_param_swap *saved);
void cli_param_value_out(cli_descrec *app, const cli_param_swap *saved);

// An application's length and indicator words need not be aligned (rows bound row-wise are
// often packed): while a parameter is worked on, a misaligned word is read into an aligned
// copy that the record points to, and the record gets its pointers back after.
class cli_aligned_lengths {
public:
    explicit cli_aligned_lengths(cli_descrec *rec) : rec_(rec), ind_(rec->indicator_ptr), oct_(rec->octet_length_ptr)
    {
        if (misaligned(oct_)) {
            std::memcpy(&oct_copy_, static_cast<const void *>(oct_), sizeof oct_copy_);
            rec->octet_length_ptr = &oct_copy_;
        }
        if (ind_ == oct_ && ind_ != nullptr) {
            rec->indicator_ptr = rec->octet_length_ptr;
        } else if (misaligned(ind_)) {
            std::memcpy(&ind_copy_, static_cast<const void *>(ind_), sizeof ind_copy_);
            rec->indicator_ptr = &ind_copy_;
        }
    }
    ~cli_aligned_lengths()
    {
        rec_->indicator_ptr = ind_;
        rec_->octet_length_ptr = oct_;
    }
    cli_aligned_lengths(const cli_aligned_lengths &) = delete;
    cli_aligned_lengths &operator=(const cli_aligned_lengths &) = delete;

private:
    static bool misaligned(const SQLLEN *p)
    {
        return p != nullptr && reinterpret_cast<uintptr_t>(p) % alignof(SQLLEN) != 0;
    }
    cli_descrec *rec_;
    SQLLEN *ind_;
    SQLLEN *oct_;
    SQLLEN ind_copy_ = 0;
    SQLLEN oct_copy_ = 0;
};

// ---- insert cursors (insert_cursor.cpp) -------------------------------------------------

// Whether the rows of the execution go through an insert cursor: an INSERT with markers,
// its option on, an array of rows (or rows arriving by data at execution), and no TEXT,
// BYTE or user-defined-type parameter.
bool cli_insert_cursor_mode(cli_stmt *stmt, int32_t rows, int32_t from_dae);
// Puts the current parameter row into the insert cursor, opening it on the first row and
// flushing the buffer before a row that would not fit.  0 or the posted error (-597 for a
// row of another size, which is not kept).
SQLRETURN cli_insert_put_row(cli_stmt *stmt, int32_t *warn);
// Sends the waiting rows with SQ_PUT and reads the reply (nothing when none wait).
SQLRETURN cli_insert_flush(cli_stmt *stmt, int32_t *warn);
// Readies parameter j for a row of the open insert cursor: its type from the insert's
// described column, then its conversion.  0 or the posted error (11074, 11085, 11012, 11064).
SQLRETURN cli_insert_param_setup(cli_stmt *stmt, int32_t j, int32_t *warn);
// Moves the write position past the value the conversion wrote at `start` to the value's
// packed size, writing a NULL in the server's NULL form of the type.
SQLRETURN cli_insert_pack_value(cli_stmt *stmt, cli_descrec *ipd, cli_descrec *apd, int32_t start, int32_t *warn);
struct cli_put_state {
    int32_t bytes_used;
    int32_t rows;
    int32_t position;
};
void cli_put_state_save(const cli_stmt *stmt, cli_put_state *saved);
void cli_put_state_restore(cli_stmt *stmt, const cli_put_state *saved);
// Whether some parameter is of server type TEXT or BYTE (11, 12) / user-defined (40, 41).
bool cli_params_have_blob(const cli_stmt *stmt);
bool cli_params_have_udt(const cli_stmt *stmt);

// Where a TEXT or BYTE parameter's data come from once its placeholder item is written (the
// IPD record's conversion state): nowhere (NULL), the application's buffer, the spool file,
// or an empty value (data at execution without a piece).
enum cli_blob_source : int32_t { CLI_BLOB_NONE = 0, CLI_BLOB_APP = 1, CLI_BLOB_SPOOL = 2, CLI_BLOB_EMPTY = 3 };
// After the SQ_BIND items: SQ_BBIND with the count of TEXT and BYTE values that follow, then
// each value as SQ_BLOB pieces (proto/blob_send.cpp).  A value that cannot be delivered is
// ended by SQ_FERR and the reply read; 0 or the posted error.
SQLRETURN cli_send_blob_params(cli_stmt *stmt, int32_t *warn);
// After a row whose items were not sent: no TEXT or BYTE value waits, no spool file is left.
void cli_blob_params_reset(cli_stmt *stmt);
// Sends one TEXT or BYTE input parameter from the application's buffer or its spool file.
SQLRETURN cli_send_blob_param(cli_stmt *stmt, cli_descrec *ipd, cli_descrec *apd, int32_t *warn);
SQLRETURN cli_send_spooled_param(cli_stmt *stmt, cli_descrec *ipd, int32_t *warn);
// Removes the parameter's spool file, if any, and empties its path.
void cli_spool_remove(cli_descrec *ipd);
// The IPD record's work area holds the bytes of a character the last SQLPutData piece of a
// translated value ended inside (first byte: their count); whether some are left over (the
// value ended inside a character), the count cleared.
constexpr int32_t CLI_SPOOL_CARRY_MAX = 4;
bool cli_spool_cut_char(cli_descrec *rec);

#endif
