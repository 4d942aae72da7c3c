/* Every common host type bound against the server: one row inserted from a variable of each
   type, read back into a second variable of the same type, and both printed, so that the
   test sees each value make the round trip; then the row again with every column NULL
   through the indicators. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

EXEC SQL BEGIN DECLARE SECTION;
char target[200];
char user[64];
char pass[64];
char ddl[400];
short s, s2;
int i, i2;
long l, l2;
float f, f2;
double d, d2;
char name[20], name2[20];
string code[6], code2[6];
fixchar fc[4], fc2[4];
varchar vc[16], vc2[16];
decimal(10,2) amount, amount2;
money(8,2) price, price2;
date day, day2;
datetime year to second stamp, stamp2;
interval day to second span, span2;
int8 big, big2;
struct item { int id; datetime hour to minute at; } it, it2;
short n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11, n12, n13, n14, n15;
EXEC SQL END DECLARE SECTION;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("failed: %s (%ld)\n", what, (long) SQLCODE);
        exit(2);
    }
}

static void fill(char *to, size_t size, const char *name_of)
{
    const char *v = getenv(name_of);
    if (v == NULL)
        exit(3);
    snprintf(to, size, "%s", v);
}

static const char *trimmed(char *buf)
{
    for (char *e = buf + strlen(buf); e > buf && e[-1] == ' ';)
        *--e = '\0';
    return buf;
}

static void show(void)
{
    char a[40], p[40], t[40], v[40], b[40], h[40], dd[20];
    memset(a, 0, sizeof a);
    memset(p, 0, sizeof p);
    memset(t, 0, sizeof t);
    memset(v, 0, sizeof v);
    memset(b, 0, sizeof b);
    memset(h, 0, sizeof h);
    memset(dd, 0, sizeof dd);
    check(dectoasc(&amount2, a, 20, 2) == 0, "decimal text");
    check(dectoasc(&price2, p, 20, 2) == 0, "money text");
    check(rdatestr(day2, dd) == 0, "date text");
    check(dttoasc(&stamp2, t) == 0, "datetime text");
    check(intoasc(&span2, v) == 0, "interval text");
    check(vlm_int8toasc(&big2, b, 30) == 0, "int8 text");
    check(dttoasc(&it2.at, h) == 0, "member text");
    printf("smallint %d\ninteger %d\nlong %ld\nsmallfloat %.2f\nfloat %.3f\n", s2, i2, l2, f2,
           d2);
    printf("char [%s]\nstring [%s]\nfixchar [%.4s]\nvarchar [%s]\n", name2, code2, fc2, vc2);
    printf("decimal %s\nmoney %s\ndate %s\ndatetime %s\ninterval %s\nint8 %s\n", trimmed(a),
           trimmed(p), dd, t, v, trimmed(b));
    printf("member %d %s\n", it2.id, h);
}

static void clear_out(void)
{
    s2 = 0; i2 = 0; l2 = 0; f2 = 0; d2 = 0;
    memset(name2, 'x', sizeof name2);
    memset(code2, 'x', sizeof code2);
    memset(fc2, 'x', sizeof fc2);
    memset(vc2, 'x', sizeof vc2);
    memset(&amount2, 0, sizeof amount2);
    memset(&price2, 0, sizeof price2);
    day2 = 0;
    it2.id = 0;
}

int main(void)
{
    char db[100];
    fill(db, sizeof db, "E2E_DB");
    snprintf(target, sizeof target, "%s@%s", db, getenv("VELMORTASERVER"));
    fill(user, sizeof user, "STANDIN_USER");
    fill(pass, sizeof pass, "STANDIN_PASSWORD");
    EXEC SQL CONNECT TO :target USER :user USING :pass;
    check(SQLCODE == 0, "connect");
    snprintf(ddl, sizeof ddl, "create table hv (s smallint, i integer, l int8, f smallfloat,"
             " d float, name char(19), code char(5), fc char(4), vc varchar(15),"
             " amount decimal(10,2), price money(8,2), day date,"
             " stamp datetime year to second, span interval day to second, big int8,"
             " id integer, at datetime hour to minute)");
    EXEC SQL EXECUTE IMMEDIATE :ddl;
    check(SQLCODE == 0, "create table");

    s = -12;
    i = 123456;
    l = -1234567890L;
    f = 1.5f;
    d = 2.25;
    strcpy(name, "velma");
    strcpy(code, "ab12");
    memcpy(fc, "wxyz", 4);
    strcpy(vc, "var text");
    check(deccvasc("1234.56", 7, &amount) == 0, "decimal");
    check(deccvasc("-8.5", 4, &price) == 0, "money");
    check(rstrdate("05/06/2024", &day) == 0, "date");
    check(dtcvasc("2024-05-06 07:08:09", &stamp) == 0, "datetime");
    check(incvasc("3 04:05:06", &span) == 0, "interval");
    check(vlm_int8cvasc("9007199254740993", 16, &big) == 0, "int8");
    it.id = 7;
    check(dtcvasc("23:59", &it.at) == 0, "member datetime");

    EXEC SQL INSERT INTO hv VALUES (:s, :i, :l, :f, :d, :name, :code, :fc, :vc, :amount,
                                    :price, :day, :stamp, :span, :big, :it);
    check(SQLCODE == 0, "insert");

    clear_out();
    EXEC SQL SELECT s, i, l, f, d, name, code, fc, vc, amount, price, day, stamp, span, big, id, at
        INTO :s2, :i2, :l2, :f2, :d2, :name2, :code2, :fc2, :vc2, :amount2, :price2, :day2,
             :stamp2, :span2, :big2, :it2
        FROM hv WHERE i = :i;
    check(SQLCODE == 0, "select");
    show();

    /* The same row with every column NULL: each indicator reads -1. */
    n1 = n2 = n3 = n4 = n5 = n6 = n7 = n8 = n9 = n10 = n11 = n12 = n13 = n14 = n15 = -1;
    EXEC SQL INSERT INTO hv (s, i, l, f, d, name, code, fc, vc, amount, price, day, stamp, span,
                             big)
        VALUES (:s:n1, :i:n2, :l:n3, :f:n4, :d:n5, :name:n6, :code:n7, :fc:n8, :vc:n9,
                :amount:n10, :price:n11, :day:n12, :stamp:n13, :span:n14, :big:n15);
    check(SQLCODE == 0, "insert nulls");
    n1 = n2 = n3 = n4 = n5 = n6 = n7 = n8 = n9 = n10 = n11 = n12 = n13 = n14 = n15 = 0;
    EXEC SQL SELECT s, i, l, f, d, name, code, fc, vc, amount, price, day, stamp, span, big
        INTO :s2:n1, :i2:n2, :l2:n3, :f2:n4, :d2:n5, :name2:n6, :code2:n7, :fc2:n8, :vc2:n9,
             :amount2:n10, :price2:n11, :day2:n12, :stamp2:n13, :span2:n14, :big2:n15
        FROM hv WHERE i IS NULL;
    check(SQLCODE == 0, "select nulls");
    printf("indicators %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", n1, n2, n3, n4, n5, n6,
           n7, n8, n9, n10, n11, n12, n13, n14, n15);
    EXEC SQL DISCONNECT ALL;
    printf("done\n");
    return 0;
}
