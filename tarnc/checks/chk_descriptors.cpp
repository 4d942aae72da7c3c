// The checks of the statements on client-side descriptors and the diagnostics area: ALLOCATE
// and DEALLOCATE DESCRIPTOR, GET and SET DESCRIPTOR (which write their host-variable table
// and call themselves, item by item, while they check) and GET DIAGNOSTICS.
#include "embedded_nodes.h"

#include "checks/checks.h"
#include "codegen/codegen.h"
#include "host_symbols.h"
#include "tarnc.h"

#include "datetime.h"
#include "sqltypes.h"

#include <string>

namespace {

// Passes the body to the p_cgtab entry and returns that entry's own result. When p_genctx_test(3)
// is nonzero no entry is called, and the statement still counts as accepted.
int generate(int slot, void *body)
{
    if (p_genctx_test(3) != 0)
        return 0;
    return p_cgtab[slot](body, nullptr, nullptr, 0);
}

p_hostref *ref_of(const p_clause *operand)
{
    // The cast holds only for an operand of kind P_OP_HOSTVAR, so callers test the kind first. A
    // SET item keeps its reference in c and must not come through here.
    return reinterpret_cast<p_hostref *>(operand->b);
}

int char_name(const p_clause *operand)
{
    // A constant name, or no operand at all, passes with 0 here; nonzero means that
    // p_hv_check_operand refused the variable.
    if (operand == nullptr || operand->kind != P_OP_HOSTVAR)
        return 0;
    return p_hv_check_operand(ref_of(operand), nullptr, 1, 0);
}

int base_type(const p_sym *e) { return p_sym_basetype(e->sy_type, e->sy_typedef); }

// A reference looked up (-33040), its type tested by the predicate (-33006 with the bare
// name) and resolved: its entry and expression, or null after a diagnostic.
p_sym *typed_variable(p_hostref *ref, bool (*allowed)(int type), const char **text, bool *failed)
{
    if (p_hv_prepared_refusal(ref) != 0) {
        *failed = true;
        return nullptr;
    }
    const char *name = p_hv_name(ref);
    p_sym *entry = name != nullptr ? p_sym_lookup(name) : nullptr;
    if (entry == nullptr) {
        p_chk_error(-33040, name != nullptr ? name : "", nullptr, ref != nullptr ? ref->pos : nullptr);
        *failed = true;
        return nullptr;
    }
    // A type mismatch sets failed but still goes on to resolve the reference, so the caller gets
    // an entry and can report on later items too. A non-null result is therefore no proof of
    // success; failed has to be read as well.
    if (allowed != nullptr && !allowed(base_type(entry))) {
        p_chk_error(-33006, name, nullptr, ref->pos);
        *failed = true;
    }
    *text = name;
    if (p_hv_resolve(ref, text, &entry) != 0) {
        *failed = true;
        return nullptr;
    }
    return entry;
}

bool char_or_string(int t) { return t == CCHARTYPE || t == CSTRINGTYPE; }

bool item_number(int t)
{
    return t == CINTTYPE || t == CSHORTTYPE || t == CLONGTYPE || t == vlm_sql::SQLSMALLINT || t == vlm_sql::SQLINT;
}

bool short_or_int(int t) { return t == CSHORTTYPE || t == CINTTYPE; }

const char *word_text(const void *word)
{
    const auto *n = static_cast<const p_name *>(word);
    return n != nullptr && n->text != nullptr ? n->text : "";
}

// A DATETIME or INTERVAL literal as text under its qualifier, or empty.
std::string time_text(const p_clause *value)
{
    const auto *l = reinterpret_cast<const p_dtlit *>(value->c);
    if (l == nullptr || l->value == nullptr)
        return "";
    char text[64] = "";
    // Kind 36 is read as a dtime_t. The other kind that desc_items sends here, 87, is read as an
    // intrvl_t, so a new caller must not pass any further kind.
    if (value->kind == 36) {
        const auto *dt = static_cast<const dtime_t *>(l->value);
        if (rdtimestr(&dt->dt_dec, l->qualifier, text) != 0)
            return "";
    } else {
        const auto *in = static_cast<const intrvl_t *>(l->value);
        if (rinvstr(&in->in_dec, l->qualifier, text) != 0)
            return "";
    }
    return text;
}

// GET (get 1) or SET DESCRIPTOR: the table rows and the call, then the slot.
int desc_items(void *body, bool get)
{
    auto *d = static_cast<p_desc_items *>(body);
    if (d == nullptr || d->name == nullptr)
        return 1;
    bool failed = false;
    // The text "-1" and count_form 1 stand for a statement without an item index. An index,
    // whether constant or variable, sets count_form to 0 and replaces the number below.
    std::string number = "-1";
    int count_form = 1;
    p_gen_htab_open();
    std::string name;
    if (d->name->kind == P_OP_HOSTVAR) {
        const char *text = nullptr;
        if (typed_variable(ref_of(d->name), char_or_string, &text, &failed) == nullptr)
            return 1;
        name = text;
    } else {
        const char *text = p_operand_text(d->name, nullptr, 0);
        if (text == nullptr)
            return 1;
        name = text;
    }
    if (const p_clause *v = d->index; v != nullptr) {
        count_form = 0;
        if (v->kind == P_OP_HOSTVAR) {
            const char *text = nullptr;
            if (typed_variable(ref_of(v), item_number, &text, &failed) == nullptr)
                return 1;
            number = text;
        } else {
            number = std::to_string(static_cast<long>(v->d));
        }
    }
    int index = 0;
    // The index advances for skipped items as well, so a row keeps the place of its item in the
    // statement: with three items and a null second one, the rows get 0 and 2.
    for (const p_item *i = d->items; i != nullptr; i = i->next, ++index) {
        const auto *item = static_cast<const p_clause *>(i->value);
        if (item == nullptr)
            continue;
        if (get) {
            const char *word = word_text(reinterpret_cast<const void *>(item->c));
            if (item->kind != P_OP_HOSTVAR) {
                // The loop carries on after this diagnostic, so later items are still checked;
                // failed keeps the statement from being generated.
                p_chk_error(-33051, "lvalue", nullptr, item->pos);
                failed = true;
                continue;
            }
            const char *text = nullptr;
            p_sym *entry = typed_variable(ref_of(item), nullptr, &text, &failed);
            if (entry == nullptr)
                return 1;
            if (p_desc_item_add(word, entry, text, entry->sy_type, entry->sy_size, index,
                                count_form) != 0)
                failed = true;
            continue;
        }
        // A SET item holds the word in b and the value in c, the reverse of a GET item, whose
        // variable is in b and word in c.
        const char *word = word_text(reinterpret_cast<const void *>(item->b));
        std::string text;
        const p_sym *entry = nullptr;
        int type = 0;
        int32_t length = 0;
        switch (item->kind) {
        case 12: {
            // p_operand_text gets a copy whose b holds the value, because b of the item itself is
            // the word. The parsed node stays as it was.
            p_clause literal = *item;
            literal.b = item->c;
            const char *t = p_operand_text(&literal, nullptr, 0);
            if (t == nullptr)
                return 1;
            text = t;
            type = CSTRINGTYPE;
            length = static_cast<int32_t>(text.size());
            break;
        }
        case 13:
            // The sign is kept apart from the magnitude: e of 5 with a of 32 gives "-5", and with
            // another a it gives "5".
            text = (item->a == 32 ? "-" : "") + std::to_string(static_cast<long>(item->e));
            type = CINTTYPE;
            break;
        case 36:
        case 87: {
            text = time_text(item);
            type = item->kind == 36 ? CDATETIMETYPE : CINTERVALTYPE;
            const auto *l = reinterpret_cast<const p_dtlit *>(item->c);
            // For the time types the length slot carries the qualifier, not a byte count. It is
            // the same qualifier that time_text used to format the value.
            length = l != nullptr ? l->qualifier : 0;
            break;
        }
        case P_OP_HOSTVAR: {
            const char *t = nullptr;
            p_sym *e = typed_variable(reinterpret_cast<p_hostref *>(item->c), nullptr, &t, &failed);
            if (e == nullptr)
                return 1;
            entry = e;
            text = t;
            type = e->sy_type;
            length = e->sy_size;
            break;
        }
        default:
            continue;
        }
        if (p_desc_item_add(word, entry, text.c_str(), type, length, index, count_form) != 0)
            failed = true;
    }
    if (get)
        p_gen_desc_get(name.c_str(), number.c_str());
    else
        p_gen_desc_set(name.c_str(), number.c_str());
    // Failures that let the loop go on are answered only here, after the descriptor call has been
    // written. The statement's own p_cgtab entry is then not reached.
    if (failed)
        return 1;
    return generate(get ? 25 : 35, body);
}

} // namespace

int p_chk_alloc_descriptor(void *body, p_chkctx *)
{
    auto *a = static_cast<p_alloc_desc *>(body);
    if (a == nullptr || char_name(a->name) != 0)
        return 1;
    // Only a host-variable maximum is tested. A constant one goes to the generation step as it
    // stands.
    if (const p_clause *m = a->maximum; m != nullptr && m->kind == P_OP_HOSTVAR) {
        // The bare name only: the handler writes the resolved expression.
        if (p_hv_prepared_refusal(ref_of(m)) != 0)
            return 1;
        const char *name = p_hv_name(ref_of(m));
        const p_sym *entry = name != nullptr ? p_sym_lookup(name) : nullptr;
        if (entry == nullptr) {
            p_error(-33040, name != nullptr ? name : "");
            return 1;
        }
        if (!short_or_int(base_type(entry))) {
            p_error(-33006, name);
            return 1;
        }
    }
    return generate(4, body);
}

int p_chk_dealloc_descriptor(void *body, p_chkctx *)
{
    // The body is the name operand itself, with no record around it.
    return char_name(static_cast<const p_clause *>(body)) != 0 ? 1 : generate(12, body);
}

int p_chk_get_descriptor(void *body, p_chkctx *) { return desc_items(body, true); }

int p_chk_set_descriptor(void *body, p_chkctx *) { return desc_items(body, false); }

int p_chk_get_diagnostics(void *body, p_chkctx *)
{
    auto *d = static_cast<p_diag *>(body);
    if (d == nullptr)
        return 1;
    // The exception number's type is not tested.
    if (d->kind == 53 && d->number != nullptr && d->number->kind == P_OP_HOSTVAR &&
        p_hv_check_operand(ref_of(d->number), nullptr, 0, 0) != 0)
        return 1;
    for (const struct p_diag_item *i = d->items; i != nullptr; i = i->next) {
        // With no type predicate, each failure in typed_variable also returns null, so testing the
        // pointer is enough and the flag is not read.
        bool failed = false;
        const char *text = nullptr;
        if (typed_variable(i->var, nullptr, &text, &failed) == nullptr)
            return 1;
    }
    return generate(26, body);
}
