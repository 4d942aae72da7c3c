/* hosttypes.ec as plain C: the kit's types written directly, their qualifiers set by hand. */
#include <sqlhdr.h>
#include <stdio.h>
#include <string.h>

/* The braces set the first member, the qualifier; the remaining members start as zero. */
static dtime_t opened = {TU_DTENCODE(TU_YEAR, TU_DAY)};
intrvl_t shift = {TU_IENCODE(2, TU_HOUR, TU_MINUTE)};

/* Prints the first n bytes of buf without their trailing blanks and NULs. The precision bounds the
   output, so buf needs no terminator within n; a field of blanks prints as nothing. */
static void show(const char *what, char *buf, int n)
{
    /* Testing n first keeps the index from reaching -1. */
    while (n > 0 && (buf[n - 1] == ' ' || buf[n - 1] == '\0'))
        --n;
    printf("%s %.*s\n", what, n, buf);
}

int main(void)
{
    short s;
    int i;
    long l;
    float f;
    double d;
    char name[20];
    char code[6];
    char fc[4];
    char vc[16];
    dec_t amount;
    dec_t price;
    int day;
    dtime_t stamp;
    intrvl_t span;
    vlm_int8_t big;
    struct item { int id; dtime_t at; char tag[8]; } it;
    char buf[64];

    /* These objects are automatic and start indeterminate, so their qualifiers are assigned before
       the conversions below receive them. */
    stamp.dt_qual = TU_DTENCODE(TU_YEAR, TU_SECOND);
    span.in_qual = TU_IENCODE(2, TU_DAY, TU_SECOND);
    it.at.dt_qual = TU_DTENCODE(TU_HOUR, TU_MINUTE);

    s = -12;
    i = 123456;
    l = 1234567890123L;
    f = 1.5f;
    d = 2.25;
    strcpy(name, "velma");
    strcpy(code, "ab12");
    /* Fills all four bytes and leaves no room for a terminator, which is why fc is printed with
       %.4s. */
    memcpy(fc, "wxyz", 4);
    strcpy(vc, "var");
    printf("short %d\nint %d\nlong %ld\nfloat %.2f\ndouble %.3f\n", s, i, l, f, d);
    printf("char %s\nstring %s\nfixchar %.4s\nvarchar %s\n", name, code, fc, vc);

    memset(buf, 0, sizeof buf);
    /* 7 is the number of characters in the text, without the terminator. */
    deccvasc("1234.56", 7, &amount);
    dectoasc(&amount, buf, 20, 2);
    show("decimal", buf, 20);
    memset(buf, 0, sizeof buf);
    deccvasc("-8.5", 4, &price);
    dectoasc(&price, buf, 20, 2);
    show("money", buf, 20);

    rstrdate("05/06/2024", &day);
    memset(buf, 0, sizeof buf);
    rdatestr(day, buf);
    show("date", buf, (int)strlen(buf));

    memset(buf, 0, sizeof buf);
    printf("datetime %d ", dtcvasc("2024-05-06 07:08:09", &stamp));
    dttoasc(&stamp, buf);
    show("", buf, (int)strlen(buf));
    memset(buf, 0, sizeof buf);
    printf("interval %d ", incvasc("3 04:05:06", &span));
    intoasc(&span, buf);
    show("", buf, (int)strlen(buf));

    memset(buf, 0, sizeof buf);
    /* The value is 2^53 + 1, which a double cannot hold exactly, so a detour through floating
       point would show in the output. */
    vlm_int8cvasc("9007199254740993", 16, &big);
    vlm_int8toasc(&big, buf, 30);
    show("int8", buf, 30);

    memset(buf, 0, sizeof buf);
    printf("static datetime %d ", dtcvasc("2024-01-31", &opened));
    dttoasc(&opened, buf);
    show("", buf, (int)strlen(buf));
    memset(buf, 0, sizeof buf);
    printf("file interval %d ", incvasc("12:30", &shift));
    intoasc(&shift, buf);
    show("", buf, (int)strlen(buf));

    it.id = 7;
    strcpy(it.tag, "tag");
    memset(buf, 0, sizeof buf);
    printf("member datetime %d ", dtcvasc("23:59", &it.at));
    dttoasc(&it.at, buf);
    printf("%d %s ", it.id, it.tag);
    show("", buf, (int)strlen(buf));
    return 0;
}
