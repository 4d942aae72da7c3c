// TARNC_DUMP=tree: the records of a parsed statement list, one line each, indented by depth:
// the record's name, its kind with the kind's name, its fields and its position
// (offset:line).  The statement families' body records are printed by their own kind.
#include "parse_tree.h"
#include "tarnc.h"

#include <cstdio>
#include <string>

namespace {

const char *stmt_kind_name(int kind)
{
    switch (kind) {
    case 0: return "statement";
    case 2: return "audit";
    case 10: return "database";
    case 12: return "delete";
    case 17: return "index";
    case 18: return "insert";
    case 25: return "privilege";
    case 32: return "query";
    case 37: return "table";
    case 41: return "update";
    case 43: return "view";
    case 108: return "prepare";
    case 109: return "declare";
    case 113: return "open";
    case 114: return "close";
    case 115: return "execute";
    case 116: return "fetch";
    case 127: return "connection";
    case 128: return "whenever";
    case 134: return "host_declaration";
    default: return "?";
    }
}

void line(int depth, const std::string &text, const p_pos *pos)
{
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

std::string hex(long v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

} // namespace

void p_dump_tree(const p_stmt *list)
{
    for (const p_stmt *s = list; s != nullptr; s = s->next)
        line(0, "stmt kind=" + std::to_string(s->kind) + "(" + stmt_kind_name(s->kind) +
                    ") flags=" + hex(s->flags) + (s->body != nullptr ? " body" : ""),
             s->pos);
}
