// The thread's state beside its bind lists: made on first use, freed with the thread's SQL
// block.
#include "sqlrt/sqli_mt_state.h"

#include "oslib/crt_vector.h"

sqli_mt_state *sqli_mt_state_of(sqlitcb *s)
{
    if (s == nullptr)
        return nullptr;
    // After a failed allocation the pointer is still null, so the next call tries again.
    if (s->mt == nullptr)
        s->mt = static_cast<sqli_mt_state *>(crtv_zalloc(sizeof(sqli_mt_state)));
    return s->mt;
}

void sqli_mt_state_free(sqlitcb *s)
{
    if (s == nullptr)
        return;
    crtv_free_if(s->bind_in.sqlvar);
    crtv_free_if(s->bind_out.sqlvar);
    // Emptying both lists drops the freed pointers, so a repeated call finds nothing to free
    // twice.
    s->bind_in = sqlda{};
    s->bind_out = sqlda{};
    if (sqli_mt_state *m = s->mt; m != nullptr) {
        for (sqli_mt_copies *c = m->copies; c != nullptr;) {
            // The link is read before its node is freed.
            sqli_mt_copies *next = c->next;
            crtv_free_if(c->in);
            crtv_free_if(c->out);
            crtv_free(c);
            c = next;
        }
        crtv_free_if(m->text);
        crtv_free_if(m->items);
        crtv_free(m);
        s->mt = nullptr;
    }
}
