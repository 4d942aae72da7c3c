// Field-by-field copies between the older records and the current ones, both ways: cursor
// blocks (with the flags above bit 16 carried in the older second flags word), descriptor
// items, descriptors, values; and the release of converted item arrays.
#include "sqlrt/sqli_cur7.h"

#include "oslib/crt_vector.h"

#include <cstring>

namespace {

// The second flags' bits and the current flags they stand for.
struct flag_pair {
    // Second flags word of the older cursor, 16 bits wide; the current cursor has a single 32-bit
    // word.
    uint16_t older;
    uint32_t current;
};
// Read in both directions, by service26 and by sqli_cur7to9, so one row is enough to carry a flag
// each way.
constexpr flag_pair second_flags[] = {
    {VLM_SQC7_REOPTIMIZE, VLM_SQC_REOPTIMIZE},   {VLM_SQC7_SERVER_CLOSED, VLM_SQC_SERVER_CLOSED},
    {VLM_SQC7_CLOSED, VLM_SQC_CLOSED},           {VLM_SQC7_PREPARED, VLM_SQC_PREPARED},
    {VLM_SQC7_AUTOFREED, VLM_SQC_AUTOFREED},     {VLM_SQC7_DEFERRED_PREP, VLM_SQC_DEFERRED_PREP},
};

} // namespace

extern "C" {

// Pointers are copied, not what they point to, so both records share the same item arrays and
// buffers afterwards. Does nothing when either record is null.
VLM_API void service26(const vlm_cursor_t *c, vlm_cursor7_t *o)
{
    if (c == nullptr || o == nullptr)
        return;
    o->_SQCcursptr = c->_SQCcursptr;
    o->_SQCstmttype = c->_SQCstmttype;
    o->_SQCsqlid = c->_SQCsqlid;
    // Only the low 16 bits fit here; higher flags reach the older record through second_flags
    // alone.
    o->_SQCflags = static_cast<uint16_t>(c->_SQCflags & 0xFFFFu);
    o->_SQCnfields = c->_SQCnfields;
    o->_SQCnibind = c->_SQCnibind;
    o->_SQCnobind = c->_SQCnobind;
    o->_SQCtcount = c->_SQCtcount;
    o->_SQCtsize = c->_SQCtsize;
    // The older field is 16 bits wide, so the low half is taken: 4096 passes unchanged, 70000
    // becomes 4464.
    o->_SQCtbsize = static_cast<int16_t>(static_cast<uint16_t>(c->_SQCtbsize & 0xFFFF));
    o->_SQCibind = c->_SQCibind;
    o->_SQCobind = c->_SQCobind;
    o->_SQCcommand = c->_SQCcommand;
    o->_SQCfields = c->_SQCfields;
    o->_SQCstrtab = c->_SQCstrtab;
    o->_SQCtbuf = c->_SQCtbuf;
    o->_SQCtuple = c->_SQCtuple;
    o->_SQCname = c->_SQCname;
    o->_SQCsqlda = c->_SQCsqlda;
    o->_SQCfirst = c->_SQCfirst;
    o->_SQClast = c->_SQClast;
    o->_SQCapiname = c->_SQCapiname;
    o->_SQCopen_state = c->_SQCopen_state;
    o->_SQCdesc_name = c->_SQCdesc_name;
    o->_SQCidesc = c->_SQCidesc;
    // The second flags only gain bits here: the older side may know marks of its own.
    for (const flag_pair &p : second_flags)
        if ((c->_SQCflags & p.current) != 0)
            o->_SQCflags2 = static_cast<uint16_t>(o->_SQCflags2 | p.older);
}

// The older item receives no sqlflags, so the converted and kept marks stay on the runtime's side.
VLM_API void service25(const sqlvar_struct *c, sqlvar7_struct *o)
{
    if (c == nullptr || o == nullptr)
        return;
    o->sqltype = c->sqltype;
    o->sqllen = static_cast<int16_t>(static_cast<uint16_t>(c->sqllen & 0xFFFF));
    o->sqldata = c->sqldata;
    o->sqlind = c->sqlind;
    o->sqlname = c->sqlname;
    o->sqlitype = c->sqlitype;
    o->sqlilen = c->sqlilen;
    o->sqlidata = c->sqlidata;
}

} // extern "C"

void sqli_cur7to9(const vlm_cursor7_t *o, vlm_cursor_t *c)
{
    if (o == nullptr || c == nullptr)
        return;
    c->_SQCcursptr = o->_SQCcursptr;
    c->_SQCstmttype = o->_SQCstmttype;
    c->_SQCsqlid = o->_SQCsqlid;
    // The older word supplies the low 16 bits, and each bit found in the second word adds its
    // current flag.
    uint32_t flags = o->_SQCflags;
    for (const flag_pair &p : second_flags)
        if ((o->_SQCflags2 & p.older) != 0)
            flags |= p.current;
    // Assigned rather than merged, so a low flag the older side has cleared is cleared here too. A
    // flag above the low 16 bits survives only if second_flags has a row for it.
    c->_SQCflags = flags;
    c->_SQCnfields = o->_SQCnfields;
    c->_SQCnibind = o->_SQCnibind;
    c->_SQCnobind = o->_SQCnobind;
    c->_SQCtcount = o->_SQCtcount;
    c->_SQCtsize = o->_SQCtsize;
    c->_SQCtbsize = o->_SQCtbsize;
    c->_SQCibind = o->_SQCibind;
    c->_SQCobind = o->_SQCobind;
    c->_SQCcommand = o->_SQCcommand;
    c->_SQCfields = o->_SQCfields;
    c->_SQCstrtab = o->_SQCstrtab;
    c->_SQCtbuf = o->_SQCtbuf;
    c->_SQCtuple = o->_SQCtuple;
    c->_SQCname = o->_SQCname;
    c->_SQCsqlda = o->_SQCsqlda;
    c->_SQCfirst = o->_SQCfirst;
    c->_SQClast = o->_SQClast;
    c->_SQCapiname = o->_SQCapiname;
    c->_SQCopen_state = o->_SQCopen_state;
    c->_SQCdesc_name = o->_SQCdesc_name;
    // _SQCcur7 is not assigned anywhere here, so a registered cursor keeps its link to the older
    // record.
    c->_SQCidesc = o->_SQCidesc;
}

// sqlflags is not set, which is why the item must arrive zeroed; the callers mark the first item
// themselves.
void sqli_sqlvar7to9(const sqlvar7_struct *o, sqlvar_struct *c)
{
    if (o == nullptr || c == nullptr)
        return;
    c->sqltype = o->sqltype;
    c->sqllen = o->sqllen;
    c->sqldata = o->sqldata;
    c->sqlind = o->sqlind;
    c->sqlname = o->sqlname;
    c->sqlitype = o->sqlitype;
    c->sqlilen = o->sqlilen;
    c->sqlidata = o->sqlidata;
}

int32_t sqli_sqlda7to9(const sqlda7 *o, sqlda *c, int32_t allocate)
{
    if (o == nullptr || c == nullptr)
        return 0;
    // Without allocate the array already in the descriptor is filled and needs room for o->sqld
    // items. With it, the old pointer is replaced and not freed.
    sqlvar_struct *items = c->sqlvar;
    if (allocate != 0) {
        items = nullptr;
        if (o->sqld > 0) {
            items = static_cast<sqlvar_struct *>(
                crtv_calloc(static_cast<size_t>(o->sqld), sizeof(sqlvar_struct)));
            // Returns before the descriptor is touched, so its former count and array remain.
            if (items == nullptr)
                return -1;
        }
    }
    c->sqld = o->sqld;
    c->sqlvar = items;
    // A missing array on either side skips the items, though the count has already been copied.
    for (int32_t i = 0; items != nullptr && o->sqlvar != nullptr && i < o->sqld; ++i)
        sqli_sqlvar7to9(&o->sqlvar[i], &items[i]);
    std::memcpy(c->desc_name, o->desc_name, sizeof c->desc_name);
    // A name that fills the whole field loses its last byte to the terminator.
    c->desc_name[sizeof c->desc_name - 1] = '\0';
    c->desc_occ = o->desc_occ;
    c->desc_next = nullptr;
    c->reserved = nullptr;
    return 0;
}

void sqli_values7to9(const value7 *o, value *c, int32_t count)
{
    for (int32_t i = 0; o != nullptr && c != nullptr && i < count; ++i) {
        c[i].v_type = o[i].v_type;
        c[i].v_ind = o[i].v_ind;
        c[i].v_prec = o[i].v_prec;
        // The type is first reduced to its class by rtosqltype, and the class decides which member
        // of the union is copied.
        switch (const int32_t cls = rtosqltype(o[i].v_type); cls) {
        case 3:
            c[i].v_val.vdub = o[i].v_val.vdub;
            break;
        case 5: case 8: case 10: case 14:
            c[i].v_val.vdecstruct.vdec = o[i].v_val.vdecstruct.vdec;
            break;
        case 11: case 12:
            c[i].v_val.vtblob = o[i].v_val.vtblob;
            break;
        default:
            // These classes copy nothing: the value keeps its type and indicator, and its contents
            // stay as the caller zeroed them.
            if (cls == 9 || cls >= 17)
                break;
            // The remaining classes carry over just the first four bytes of the union.
            std::memcpy(&c[i].v_val, &o[i].v_val, 4);
            break;
        }
    }
}

void sqli_free_conv_sqlvar(sqlvar_struct *items, sqlvar_struct *slot)
{
    if (items == nullptr || (items[0].sqlflags & SQLI_ITEMS_CONVERTED) == 0)
        return;
    if (items == slot) {
        // The thread's conversion still uses this array. Without the kept mark, conv_desc_release
        // will free it or keep it as a spare, so freeing it here would release it twice.
        items[0].sqlflags &= ~SQLI_ITEMS_KEPT;
        return;
    }
    crtv_free(items);
}
