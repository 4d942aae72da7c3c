/* Every declare-section type at file scope, then static and block declarations. */
EXEC SQL BEGIN DECLARE SECTION;
short s;
short int si;
int i, j;
long l;
long int li;
float f;
double d;
char name[20];
string str[11];
fixchar fc[5];
varchar vc[30];
decimal(10,2) amount;
money(8,2) price;
date day;
datetime year to second stamp;
interval day to second span;
datetime year to day days[3];
loc_t blob;
int8 big;
var binary vb;
lvarchar *lp;
typedef datetime hour to minute hm_t;
hm_t alarm;
struct rec { int n; datetime year to day when; char code[4]; dec_t m; } rec;
EXEC SQL END DECLARE SECTION;

int use(void)
{
    EXEC SQL BEGIN DECLARE SECTION;
    static datetime year to day sd[2];
    datetime year to second local, pair[2];
    interval hour to second gap;
    var binary lvb;
    struct rec inner;
    int a, b;
    EXEC SQL END DECLARE SECTION;
    a = 1;
    b = 2;
    (void)sd; (void)local; (void)pair; (void)gap; (void)lvb; (void)inner;
    return a + b;
}
