// The older public names programs of an earlier interface still link against: column
// accessors as thin layers over the row-descriptor, type-descriptor and type-identifier
// accessors (which validate and raise), and the value calls of the server's data-buffer
// interface, which a client does not have.
#include "dkw_internal.h"

#include <cstdint>

namespace {

// The column's type descriptor, or null (the validation error raised by the accessor).
tq_type_desc *column_type(tq_row_desc *desc, long column) { return tq_column_typedesc(desc, column); }

// The named built-ins whose parameter is their scale.
constexpr int32_t DECIMAL_WORD = 5;
// Compared with the tid of a column's type identifier in tq_column_type_parameter; the two words
// have to stay distinct from the tid of a type whose parameter is its qualifier.
constexpr int32_t MONEY_WORD = 8;

// Not in the client library: raised once at level 8 without a connection.
void not_here() { vlm_client_error(nullptr, TQ_LIB_NOIMP, -7568); }

} // namespace

extern "C" {

// Goes from column to type descriptor to row descriptor. A null from the first step ends the call
// there, so the error already raised for the column is the one the caller sees.
VLM_API tq_row_desc *tq_composite_column_desc(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    return td != nullptr ? tq_get_row_desc_from_type_desc(td) : nullptr;
}

VLM_API char *tq_column_type_name(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    return td != nullptr ? tq_type_typename(td) : nullptr;
}

// Takes two lookups, the column's type and then that type's element, and names the element. Null
// from either step gives null, so the result alone does not tell a refused column from a type
// without an element descriptor.
VLM_API char *tq_column_subtype_name(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    tq_type_desc *element = td != nullptr ? tq_type_element_typedesc(td) : nullptr;
    return element != nullptr ? tq_type_typename(element) : nullptr;
}

// Answers null for every column without looking at either argument. Unlike its neighbours it
// therefore raises no validation error, even for a null descriptor or a column out of range.
VLM_API char *tq_column_constructor_name(tq_row_desc *desc, long column)
{
    (void)desc;
    (void)column;
    return nullptr;
}

// 0 stands both for a column whose type is not a row and for a column the accessor refused; only
// the raised error separates the two.
VLM_API int32_t tq_column_is_composite(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    return td != nullptr ? tq_typeid_is_row(tq_typedesc_typeid(td)) : 0;
}

VLM_API int32_t tq_column_is_ref(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    return td != nullptr ? tq_typeid_is_reference(tq_typedesc_typeid(td)) : 0;
}

// The test is for a collection in general, so a nonzero answer does not say which kind of
// collection the column holds.
VLM_API int32_t tq_column_is_setof(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    return td != nullptr ? tq_typeid_is_collection(tq_typedesc_typeid(td)) : 0;
}

// A constant 0 that skips validation, so a bad descriptor or column passes without an error here.
VLM_API int32_t tq_column_is_arrayof(tq_row_desc *desc, long column)
{
    (void)desc;
    (void)column;
    return 0;
}

VLM_API int32_t tq_column_type_align(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    return td != nullptr ? tq_type_align(td) : 0;
}

VLM_API int32_t tq_column_type_byvalue(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    // The cast keeps only the low eight bits, read as signed, before widening to the result: 1
    // stays 1, while 255 would come out as -1.
    return td != nullptr ? static_cast<int8_t>(tq_type_byvalue(td)) : 0;
}

VLM_API int32_t tq_column_type_length(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    return td != nullptr ? tq_type_length(td) : 0;
}

// Fails with -1 where the neighbouring calls fail with 0, because 0 is a possible scale, as in a
// DECIMAL(10,0) column.
VLM_API int32_t tq_column_type_parameter(tq_row_desc *desc, long column)
{
    tq_type_desc *td = column_type(desc, column);
    if (td == nullptr)
        return -1;
    const int32_t word = tq_typedesc_typeid(td)->tid;
    // The tid picks the accessor: 5 and 8 return the type's scale, and any other tid, 10 for
    // instance, returns its qualifier.
    return word == DECIMAL_WORD || word == MONEY_WORD ? tq_type_scale(td) : tq_type_qualifier(td);
}

// Shares the path above, including the -1 for a refused column.
VLM_API int32_t tq_column_parameter(tq_row_desc *desc, long column) { return tq_column_type_parameter(desc, column); }
// This name and the next hand the column straight to the precision accessor instead of going
// through column_type, so what a bad column returns is decided there.
VLM_API int32_t tq_column_type_bound(tq_row_desc *desc, long column) { return tq_column_precision(desc, column); }
VLM_API int32_t tq_column_bound(tq_row_desc *desc, long column) { return tq_column_precision(desc, column); }
// The two parameter calls take a statement and a parameter index in place of a row descriptor and
// column. Both are forwarded unchanged, so checking them is left to the accessor called.
VLM_API int32_t tq_parameter_bound(tq_statement *stmt, long index) { return tq_parameter_precision(stmt, index); }
VLM_API int32_t tq_parameter_parameter(tq_statement *stmt, long index) { return tq_parameter_scale(stmt, index); }

// The data-buffer calls: nothing is read or written.
#define DKW_NOT_HERE(name, result, fail, ...)                                                 \
    VLM_API result name(__VA_ARGS__)                                                          \
    {                                                                                         \
        not_here();                                                                           \
        return fail;                                                                          \
    }

// Each line expands to a complete exported function: name, result type, value returned on failure,
// then the unnamed parameter types. tq_get_string thus raises the error and returns null, leaving
// its output argument as the caller set it. The two tq_fix_ calls return 0, which could pass for a
// converted value, so their callers have to look at the raised error. An added entry must keep the
// exact signature that older programs link against.
DKW_NOT_HERE(tq_get_string, char *, nullptr, char *, char **, long)
DKW_NOT_HERE(tq_put_string, char *, nullptr, char **, char *, long)
DKW_NOT_HERE(tq_fix_integer, unsigned long, 0, unsigned long)
DKW_NOT_HERE(tq_fix_smallint, unsigned long, 0, unsigned long)
DKW_NOT_HERE(tq_get_bytes, char *, nullptr, char *, char *, long)
DKW_NOT_HERE(tq_put_bytes, char *, nullptr, char *, char *, long)
DKW_NOT_HERE(tq_get_double_precision, char *, nullptr, char *, double *)
DKW_NOT_HERE(tq_put_double_precision, char *, nullptr, char *, double *)
DKW_NOT_HERE(tq_get_real, char *, nullptr, char *, float *)
DKW_NOT_HERE(tq_put_real, char *, nullptr, char *, float *)
DKW_NOT_HERE(tq_get_integer, char *, nullptr, char *, long *)
DKW_NOT_HERE(tq_put_integer, char *, nullptr, char *, long)
DKW_NOT_HERE(tq_get_smallint, char *, nullptr, char *, short *)
DKW_NOT_HERE(tq_put_smallint, char *, nullptr, char *, long)
DKW_NOT_HERE(tq_get_date, char *, nullptr, char *, long *)
DKW_NOT_HERE(tq_put_date, char *, nullptr, char *, long *)
DKW_NOT_HERE(tq_get_int8, char *, nullptr, char *, vlm_int8_t *)
DKW_NOT_HERE(tq_put_int8, char *, nullptr, char *, vlm_int8_t *)
DKW_NOT_HERE(tq_get_datetime, char *, nullptr, char *, dtime_t *)
DKW_NOT_HERE(tq_put_datetime, char *, nullptr, char *, dtime_t *)
DKW_NOT_HERE(tq_get_interval, char *, nullptr, char *, intrvl_t *)
DKW_NOT_HERE(tq_put_interval, char *, nullptr, char *, intrvl_t *)
DKW_NOT_HERE(tq_get_money, char *, nullptr, char *, dec_t *)
DKW_NOT_HERE(tq_put_money, char *, nullptr, char *, dec_t *)
DKW_NOT_HERE(tq_get_decimal, char *, nullptr, char *, dec_t *)
DKW_NOT_HERE(tq_put_decimal, char *, nullptr, char *, dec_t *)
DKW_NOT_HERE(tq_get_ref, char *, nullptr, char *, char *)
DKW_NOT_HERE(tq_put_ref, char *, nullptr, char *, char *)
DKW_NOT_HERE(tq_get_type, char *, nullptr, char *, tq_typeid *)
DKW_NOT_HERE(tq_put_type, char *, nullptr, char *, tq_typeid *)
DKW_NOT_HERE(tq_get_lo_handle, char *, nullptr, char *, vlm_lo_ts *)
DKW_NOT_HERE(tq_put_lo_handle, char *, nullptr, char *, vlm_lo_ts *)

#undef DKW_NOT_HERE

} // extern "C"
