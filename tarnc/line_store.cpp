// Line records and line lists: records are never given back to the allocator; released ones
// wait on a free list and are taken again.
#include "tarnc.h"

#include "oslib/crt_vector.h"

#include <cstring>

namespace {

// Hands out line records and links them into lists, taking a released record before allocating a
// new one. Released lines are chained through next on g_free, which p_line_new draws from and
// p_lines_free empties. A record belongs to one list at a time, and pointers to it must be dropped
// once its list is released.
p_line *g_free = nullptr;

void set_prefix(p_line *l)
{
    l->body[0] = ' ';
    l->body[1] = '*';
    l->body[2] = ' ';
    l->text = l->body + 3;
}

} // namespace

p_line *p_line_new()
{
    p_line *l = g_free;
    if (l != nullptr) {
        g_free = l->next;
        l->next = l->previous = nullptr;
        l->length = 0;
        l->lineno = 0;
        l->continued = 0;
        // Only the first character is cleared; older text may remain behind it, so readers must
        // respect length or the zero.
        l->text[0] = 0;
    } else {
        l = static_cast<p_line *>(p_zalloc(sizeof(p_line)));
        if (l == nullptr)
            return nullptr;
    }
    set_prefix(l);
    return l;
}

int p_lines_init(p_lines *list)
{
    p_line *l = p_line_new();
    *list = {l, l, l, 0};
    return l != nullptr ? 0 : -1;
}

void p_lines_release(p_lines *list)
{
    p_line *l = list->first;
    while (l != nullptr) {
        p_line *next = l->next;
        l->next = g_free;
        g_free = l;
        l = next;
    }
    *list = {nullptr, nullptr, nullptr, 0};
}

void p_lines_keep_first(p_lines *list)
{
    p_line *first = list->first;
    if (first == nullptr)
        return;
    if (first->next != nullptr) {
        // The tail is captured as its own list before the link is cut, otherwise its lines would
        // be lost.
        p_lines rest{first->next, list->last, first->next, 0};
        first->next->previous = nullptr;
        first->next = nullptr;
        p_lines_release(&rest);
    }
    list->last = list->current = first;
    list->column = 0;
}

p_line *p_lines_append(p_lines *list)
{
    p_line *l = p_line_new();
    if (l == nullptr)
        return nullptr;
    l->previous = list->last;
    if (list->last != nullptr)
        list->last->next = l;
    else
        list->first = l;
    list->last = l;
    list->current = l;
    list->column = 0;
    return l;
}

int p_lines_concat(p_lines *to, p_lines *from)
{
    if (from->first != nullptr) {
        from->first->previous = to->last;
        if (to->last != nullptr)
            to->last->next = from->first;
        else
            to->first = from->first;
        to->last = from->last;
    }
    // The lines now belong to the target, so the source gets a fresh empty line. A result of -1
    // means that this allocation failed; the move itself is already done.
    return p_lines_init(from);
}

void p_lines_free()
{
    // Lines still held by a list are not reached here; release the lists first.
    while (g_free != nullptr) {
        p_line *next = g_free->next;
        crtv_free(g_free);
        g_free = next;
    }
}

void p_line_set(p_line *line, const zq_wchar *text, int length, int lineno)
{
    if (length > P_LINE_MAX)
        length = P_LINE_MAX;
    if (length < 0)
        length = 0;
    if (length > 0)
        std::memcpy(line->text, text, static_cast<size_t>(length) * sizeof(zq_wchar));
    // With a full line this writes at index P_LINE_MAX, one past the last character.
    line->text[length] = 0;
    line->length = static_cast<int16_t>(length);
    line->lineno = static_cast<uint16_t>(lineno);
}
