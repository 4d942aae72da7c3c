// What the tokenizer needs of the character source beyond the shared calls: pushing any
// character back, whether the current one began its line, and a mark to come back to after
// a look-ahead.
#ifndef TARNC_CHAR_SOURCE_H
#define TARNC_CHAR_SOURCE_H

#include "tarnc.h"

struct src_mark {
    p_line *line;
    uint16_t column;
    int cur;
    bool cur_first;
    int depth;
    int diag_line;
    int stack[128];
    bool stack_first[128];
};

// Pushes c back; false after -33010 when the stack is full.
bool p_src_push(int c, bool first);
// True when the current character was the first of its line.
bool p_src_first();
// True when the line the current line feed ended goes on in the next line.
bool p_src_line_continued();
// True when every character of the source has been read.
bool p_src_at_end();
// The line being read and the column of the next character in it.
p_line *p_src_line();
int p_src_column();
src_mark p_src_mark();
void p_src_restore(const src_mark &m);

#endif
