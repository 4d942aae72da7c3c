/* Every common host type declared in declare sections, assigned and printed. */
#include <stdio.h>
#include <string.h>

EXEC SQL BEGIN DECLARE SECTION;
static datetime year to day opened;
interval hour to minute shift;
EXEC SQL END DECLARE SECTION;

static void show(const char *what, char *buf, int n)
{
    while (n > 0 && (buf[n - 1] == ' ' || buf[n - 1] == '\0'))
        --n;
    printf("%s %.*s\n", what, n, buf);
}

int main(void)
{
    EXEC SQL BEGIN DECLARE SECTION;
    short s;
    int i;
    long l;
    float f;
    double d;
    char name[20];
    string code[6];
    fixchar fc[4];
    varchar vc[16];
    decimal(10,2) amount;
    money(8,2) price;
    date day;
    datetime year to second stamp;
    interval day to second span;
    int8 big;
    struct item { int id; datetime hour to minute at; char tag[8]; } it;
    EXEC SQL END DECLARE SECTION;
    char buf[64];

    s = -12;
    i = 123456;
    l = 1234567890123L;
    f = 1.5f;
    d = 2.25;
    strcpy(name, "velma");
    strcpy(code, "ab12");
    memcpy(fc, "wxyz", 4);
    strcpy(vc, "var");
    printf("short %d\nint %d\nlong %ld\nfloat %.2f\ndouble %.3f\n", s, i, l, f, d);
    printf("char %s\nstring %s\nfixchar %.4s\nvarchar %s\n", name, code, fc, vc);

    memset(buf, 0, sizeof buf);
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
