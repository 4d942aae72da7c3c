// The attribute routines of the type entries: a record's display size, octet length,
// scale, precision and radix, from the entry's fixed values or the record's length word.
#include "types/sqltype.h"

#include "datetime.h"

namespace {

// A record without an entry reads zeros.
const cli_sqltype no_entry{};

const cli_sqltype &entry_of(const cli_descrec *rec) { return rec->type_entry != nullptr ? *rec->type_entry : no_entry; }

// The length word as the server's 16 bits.
int32_t word_of(const cli_descrec *rec) { return rec->length_word & 0xFFFF; }
int32_t high_byte(const cli_descrec *rec) { return (word_of(rec) >> 8) & 0xFF; }
int32_t low_byte(const cli_descrec *rec) { return word_of(rec) & 0xFF; }

// The digits after the point of a qualifier that ends in FRACTION(n), else 0.
int32_t fraction_of(int32_t start, int32_t end) { return start <= TU_SECOND && end >= TU_SECOND ? end - TU_SECOND : 0; }

} // namespace

int32_t cli_sqltype_fixed_display(cli_stmt *, const cli_descrec *rec, int32_t *) { return entry_of(rec).display_size; }

int32_t cli_sqltype_fixed_octets(cli_stmt *, const cli_descrec *rec, int32_t *) { return entry_of(rec).octet_length; }

int32_t cli_sqltype_fixed_scale(cli_stmt *, const cli_descrec *rec, int32_t *) { return entry_of(rec).scale; }

int32_t cli_sqltype_fixed_size(cli_stmt *, const cli_descrec *rec, int32_t *) { return entry_of(rec).column_size; }

int32_t cli_sqltype_radix(cli_stmt *, const cli_descrec *rec, int32_t *) { return entry_of(rec).radix; }

// Precision plus the sign and the decimal point.
int32_t cli_sqltype_dec_display(cli_stmt *, const cli_descrec *rec, int32_t *) { return high_byte(rec) + 2; }

int32_t cli_sqltype_len_low(cli_stmt *, const cli_descrec *rec, int32_t *) { return low_byte(rec); }

int32_t cli_sqltype_dec_prec(cli_stmt *, const cli_descrec *rec, int32_t *) { return high_byte(rec); }

int32_t cli_sqltype_col_len(cli_stmt *, const cli_descrec *rec, int32_t *) { return word_of(rec); }

int32_t cli_sqltype_frac_digits(cli_stmt *, const cli_descrec *rec, int32_t *)
{
    const int32_t end = TU_END(word_of(rec));
    return end > TU_SECOND ? end - TU_SECOND : 0;
}

// The fields from the start unit to the end unit, each with its separator, less one
// separator; a fraction adds its digits and the point.
int32_t cli_sqltype_dt_display(cli_stmt *, const cli_descrec *rec, int32_t *)
{
    const int32_t start = TU_START(word_of(rec));
    const int32_t end = TU_END(word_of(rec));
    const cli_dt_width *w = cli_dt_widths;
    while (w->unit != -1 && w->unit < start)
        ++w;
    int32_t size = 0;
    for (; w->unit != -1 && w->unit <= end; ++w)
        size += w->width + 1;
    size -= 1;
    if (end >= TU_F1)
        size += end - TU_SECOND + 1;
    return size;
}

// The digits of the leading field and the characters after it, with the fraction digits.
int32_t cli_sqltype_iv_display(cli_stmt *, const cli_descrec *rec, int32_t *)
{
    const int32_t word = word_of(rec);
    const int32_t start = TU_START(word);
    const int32_t end = TU_END(word);
    const cli_sqltype &e = entry_of(rec);
    if (&e == &cli_sqltypes[33])
        return end + e.display_size - TU_SECOND;
    return TU_LEN(word) + start - end + e.display_size + fraction_of(start, end);
}

int32_t cli_sqltype_iv_frac(cli_stmt *, const cli_descrec *rec, int32_t *)
{
    return fraction_of(TU_START(word_of(rec)), TU_END(word_of(rec)));
}
