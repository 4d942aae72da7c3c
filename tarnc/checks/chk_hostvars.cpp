// Host-variable references of the statements: resolved against their declarations into the C
// expressions the generated code uses, tested for the type a statement needs, bound to the
// statement's input list; and the text of a name operand.
#include "checks/checks.h"
#include "embedded_nodes.h"
#include "host_symbols.h"
#include "sql_lexer.h"
#include "tarnc.h"

#include "sqltypes.h"

#include <cstring>
#include <string>

namespace {

// The resolution limit: a resolved expression holds at most 132 characters.
constexpr size_t resolve_max = 132;

// Follows the node's operands as a p_operand whose value word holds a p_name pointer. A null link
// on the way gives an empty string rather than a null, so append_subscripts can add the result
// without a test.
const char *subscript_text(const p_expr *e)
{
    if (e == nullptr || e->operands == nullptr)
        return "";
    const auto *o = static_cast<const p_operand *>(e->operands);
    const auto *n = reinterpret_cast<const p_name *>(o->value);
    return n != nullptr && n->text != nullptr ? n->text : "";
}

// Writes one bracket pair per list node: the nodes 2 and i give [2][i]. A null entry changes only
// the counting, not the text.
void append_subscripts(std::string &out, const p_expr *subs, p_sym *entry)
{
    for (const p_expr *e = subs; e != nullptr; e = e->next) {
        if (entry != nullptr)
            ++entry->sy_subsused;
        out += '[';
        out += subscript_text(e);
        out += ']';
    }
}

// The copy includes the terminator and lives in the pool. A null result means the allocation
// failed; nothing is reported here, so the callers raise -33043 themselves.
char *pool_copy(const std::string &s)
{
    auto *c = static_cast<char *>(p_pool_alloc(static_cast<int>(s.size() + 1)));
    if (c != nullptr)
        std::memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

// Two tests in turn: the whole base type against the C character types, then its low byte alone
// against three SQL types, so bits above the low eight do not spoil the second match.
bool is_char_type(const p_sym *e)
{
    const int t = p_sym_basetype(e->sy_type, e->sy_typedef);
    switch (t) {
    case CCHARTYPE: case CSTRINGTYPE: case CFIXCHARTYPE: case CVARCHARTYPE: case CFILETYPE:
    case CLVARCHARTYPE:
        return true;
    default:
        break;
    }
    const int low = t & 0xff;
    return low == vlm_sql::SQLVARCHAR || low == vlm_sql::SQLNVCHAR || low == vlm_sql::SQLLVARCHAR;
}

// The indicator reference that follows a variable in its reference list.
p_hostref *indicator_of(const p_hostref *ref)
{
    return ref->next != nullptr && ref->next->kind == 10 ? ref->next : nullptr;
}

// A string operand's text (the lexer took its quotes off) as a C string literal: a doubled
// single quote read as one; double quotes, backslashes and line ends escaped.
std::string c_literal(const char *text)
{
    std::string out = "\"";
    for (const char *c = text; *c != '\0'; ++c) {
        // Stepping over the first quote of a pair lets the second be copied, so it''s becomes
        // it's. The look-ahead reads at worst the terminator, since c[0] is not the end here.
        if (c[0] == '\'' && c[1] == '\'')
            ++c;
        if (*c == '"' || *c == '\\')
            out += '\\';
        if (*c == '\n')
            out += "\\n";
        else
            out += *c;
    }
    return out + '"';
}

} // namespace

const char *p_hv_name(const p_hostref *ref)
{
    if (ref == nullptr || ref->components == nullptr || ref->components->name == nullptr)
        return nullptr;
    return ref->components->name->text;
}

// Both text and entry go in and out: they arrive as the bare name and its symbol, and on success
// leave as the whole expression and the symbol of the last member. On -1 neither is changed,
// though the counters inside the symbols may already be.
int p_hv_resolve(const p_hostref *ref, const char **text, p_sym **entry)
{
    if (ref == nullptr || text == nullptr || *text == nullptr || entry == nullptr ||
        *entry == nullptr)
        return -1;
    const char *name = *text;
    if (std::strlen(name) > resolve_max) {
        p_chk_error(-33025, name, nullptr, ref->pos);
        return -1;
    }
    p_sym *cur = *entry;
    // The counters sit in the symbol, which every reference to the variable shares, so they start
    // again from zero here; otherwise the subscripts of one reference would add to those of the
    // last.
    cur->sy_subsused = 0;
    cur->sy_derefsused = 0;
    std::string out;
    for (const p_name *st = ref->stars; st != nullptr; st = st->next) {
        ++cur->sy_derefsused;
        out += '*';
    }
    out += name;
    const p_hostcomp *first = ref->components;
    if (first != nullptr)
        append_subscripts(out, first->subscripts, cur);
    // The stars stand before the whole expression, so their count is handed on to each member: for
    // *a.b the symbol of b ends with sy_derefsused 1.
    const int16_t derefs = cur->sy_derefsused;
    for (const p_hostcomp *c = first != nullptr ? first->next : nullptr; c != nullptr;
         c = c->next) {
        const char *member = c->name != nullptr ? c->name->text : "";
        // Each member is looked up in the symbol reached so far, not in the first one: a.b.c finds
        // b among the members of a, then c among those of b.
        p_sym *list = p_sym_memberlist(cur);
        p_sym *m = list != nullptr ? p_sym_find(member, list) : nullptr;
        if (m == nullptr) {
            p_chk_error(-33037, member, cur->sy_name, ref->pos);
            return -1;
        }
        if (c->link == 7)
            out += '.';
        else if (c->link == 8)
            out += "->";
        else
            return -1;
        out += member;
        m->sy_subsused = 0;
        append_subscripts(out, c->subscripts, m);
        m->sy_derefsused = derefs;
        cur = m;
    }
    // The whole expression must fit the limit, not only the bare name.
    if (out.size() > resolve_max) {
        p_chk_error(-33025, out.c_str(), nullptr, ref->pos);
        return -1;
    }
    // A plain name gained nothing, so the caller's own pointer stays and no pool memory is used.
    if (out != name) {
        char *copy = pool_copy(out);
        if (copy == nullptr) {
            p_error(-33043);
            return -1;
        }
        *text = copy;
    }
    *entry = cur;
    return 0;
}

// Answers 1 whatever p_sem_error returned, so a caller always stops on a refusal; 0 means no
// prepared text is being read or there is no reference.
int p_hv_prepared_refusal(const p_hostref *ref)
{
    if (p_in_prepared_text == 0 || ref == nullptr)
        return 0;
    p_sem_error(ref->pos != nullptr ? ref->pos : P_NOPOS, 135, p_hv_name(ref), nullptr);
    return 1;
}

// Returns 0 or 1. The text output first gets the bare name and then the resolved expression, so
// after a failure it may still hold the bare name. A null output is allowed for callers that want
// only the checks.
int p_hv_check_operand(p_hostref *ref, const char **text, int require_char, int bind)
{
    const char *name = p_hv_name(ref);
    if (text != nullptr)
        *text = name;
    if (name == nullptr || p_hv_prepared_refusal(ref) != 0)
        return 1;
    p_sym *entry = p_sym_lookup(name);
    if (entry == nullptr) {
        p_chk_error(-33040, name, nullptr, ref->pos);
        return 1;
    }
    int result = 0;
    const char *resolved = name;
    if (p_hv_resolve(ref, &resolved, &entry) != 0)
        result = 1;
    else if (text != nullptr)
        *text = resolved;
    // The entry was replaced by p_hv_resolve, so for rec.name the type tested is that of the
    // member name, not that of rec.
    if (result == 0 && require_char != 0 && !is_char_type(entry)) {
        p_chk_error(-33006, name, nullptr, ref->pos);
        result = 1;
    }
    const char *indtext = nullptr;
    p_sym *indentry = nullptr;
    // The indicator is resolved even when the variable has already failed, so errors in both can
    // be reported in one pass; result keeps the earlier failure.
    if (p_hostref *ind = indicator_of(ref); ind != nullptr) {
        const char *iname = p_hv_name(ind);
        indentry = iname != nullptr ? p_sym_lookup(iname) : nullptr;
        if (indentry == nullptr) {
            p_chk_error(-33040, iname != nullptr ? iname : "", nullptr, ind->pos);
            return 1;
        }
        indtext = iname;
        if (p_hv_resolve(ind, &indtext, &indentry) != 0)
            return 1;
    }
    // Binding waits until the variable and its indicator have both passed, so a failed reference
    // adds nothing to the input list.
    if (bind != 0 && result == 0)
        p_hv_add_input(resolved, entry, indtext, indentry);
    return result;
}

// Does the lookup and resolution only: no type test, no binding and no refusal in prepared text. A
// null reference is reported as an undeclared empty name.
const char *p_hv_resolve_name(p_hostref *ref)
{
    const char *text = nullptr;
    const char *name = p_hv_name(ref);
    p_sym *entry = name != nullptr ? p_sym_lookup(name) : nullptr;
    if (entry == nullptr) {
        p_chk_error(-33040, name != nullptr ? name : "", nullptr,
                    ref != nullptr ? ref->pos : nullptr);
        return nullptr;
    }
    text = name;
    return p_hv_resolve(ref, &text, &entry) == 0 ? text : nullptr;
}

const char *p_operand_text(const p_clause *operand, p_operand_rec *rec, int declare)
{
    if (operand == nullptr)
        return nullptr;
    if (operand->kind == P_OP_HOSTVAR)
        return p_hv_resolve_name(reinterpret_cast<p_hostref *>(operand->b));
    const auto *n = reinterpret_cast<const p_name *>(operand->b);
    if (n == nullptr || n->text == nullptr)
        return nullptr;
    const char *text = n->text;
    // Kind 2 text goes out as a C literal, while the name table below is still searched or filled
    // with the unescaped n->text, so one name keeps one key.
    if (n->kind == 2) {
        text = pool_copy(c_literal(text));
        if (text == nullptr) {
            p_error(-33043);
            return nullptr;
        }
    }
    // Selector 1 fills the second text and entry pair of the record, any other selector the first;
    // the other pair is left as it was.
    if (rec != nullptr) {
        p_cname *entry = declare != 0 ? p_name_declare(n->text, rec->selector)
                                      : p_name_lookup(n->text, rec->selector);
        if (rec->selector == 1) {
            rec->text2 = text;
            rec->entry2 = entry;
        } else {
            rec->text1 = text;
            rec->entry1 = entry;
        }
    }
    return text;
}

// The reference must not be null. The result of p_sem_error decides a refused case: when it
// returns 0 the check passes, but the variable is neither resolved nor bound.
int p_chk_expr_hostvar(p_hostref *ref, int nobind, p_chkctx *ctx)
{
    (void) ctx;
    if (p_in_prepared_text != 0) {
        const char *name = p_hv_name(ref);
        return p_sem_error(ref->pos != nullptr ? ref->pos : P_NOPOS, 135, name, ctx) != 0 ? 1 : 0;
    }
    // p_genctx_test(4) gives 1 while the P_GC_INDICATORS bit is down, so an indicator is accepted
    // only where that bit has been raised.
    if (p_hostref *ind = indicator_of(ref); ind != nullptr && p_genctx_test(4) == 1) {
        const char *iname = p_hv_name(ind);
        return p_sem_error(ind->pos != nullptr ? ind->pos : P_NOPOS, 135, iname, ctx) != 0 ? 1 : 0;
    }
    return p_hv_check_operand(ref, nullptr, 0, nobind != 0 ? 0 : 1);
}
