/*
 * Declares variables of plain C types and of the kit's types at file scope, then static and
 * automatic ones in a function that returns 3. Datetime and interval objects get their qualifier
 * along with the declaration: file-scope and static ones through a constant initializer, automatic
 * ones through an assignment that serves as the initializer of an extra variable.
 */
#include <sqlhdr.h>
#include <sqliapi.h>
#line 1 "decls.ec"
/* Every declare-section type at file scope, then static and block declarations. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
#line 2 "decls.ec"
#line 3 "decls.ec"
#line 3 "decls.ec"
short s;
#line 4 "decls.ec"
short int si;
#line 5 "decls.ec"
int i, j;
#line 6 "decls.ec"
long l;
#line 7 "decls.ec"
long int li;
#line 8 "decls.ec"
float f;
#line 9 "decls.ec"
double d;
#line 10 "decls.ec"
  char name[20];
#line 11 "decls.ec"
  char str[11];
#line 12 "decls.ec"
  char fc[5];
#line 13 "decls.ec"
  char vc[30];
#line 14 "decls.ec"
  dec_t amount;
#line 15 "decls.ec"
  dec_t price;
#line 16 "decls.ec"
  int day;
#line 17 "decls.ec"
  dtime_t stamp = {3594};
#line 18 "decls.ec"
  intrvl_t span = {2122};
#line 19 "decls.ec"
  dtime_t days[3] = {
{2052},
{2052},
{2052}
 };
#line 20 "decls.ec"
  loc_t blob;
#line 21 "decls.ec"
  vlm_int8_t big;
#line 22 "decls.ec"
  void * vb = 0;
#line 23 "decls.ec"
  void *lp = 0;
typedef   dtime_t hm_t;
#line 25 "decls.ec"
hm_t alarm = {1128};
struct rec
  {
    int n;
      dtime_t when;
      char code[4];
      dec_t m;
  }  rec =
{
  0,
  {2052},
  {0},
  {0},
};
/*
 * EXEC SQL END DECLARE SECTION;
 */
#line 27 "decls.ec"

#line 28 "decls.ec"

int use(void)
{
/*
 *     EXEC SQL BEGIN DECLARE SECTION;
 */
#line 31 "decls.ec"
#line 32 "decls.ec"
#line 32 "decls.ec"
/* Static storage takes constant initializers only, so the qualifiers stand in the braces. */
static   dtime_t sd[2] = {
{2052},
{2052}
 };
#line 33 "decls.ec"
  dtime_t local;
  dtime_t pair[2];
#line 33 "decls.ec"
 /* Being a declaration itself, this can be followed by more declarations. */
 short __itarn0__ VLM_SETONLY = local.dt_qual = 3594;
#line 33 "decls.ec"
 /* The chain runs from right to left: 3594 goes into pair[1], then pair[0], then the extra
    variable. */
 short __itarn1__ VLM_SETONLY
   = pair[0].dt_qual
   = pair[1].dt_qual
 = 3594;
#line 34 "decls.ec"
  intrvl_t gap;
#line 34 "decls.ec"
 short __itarn2__ VLM_SETONLY = gap.in_qual = 1642;
#line 35 "decls.ec"
  void * lvb;
#line 35 "decls.ec"
 void * __itarn3__ VLM_SETONLY = lvb = 0;
struct rec inner;
#line 36 "decls.ec"
 /* The other members of inner stay uninitialized. */
 short __itarn4__ VLM_SETONLY = (inner).when.dt_qual = 2052;
#line 37 "decls.ec"
int a, b;
/*
 *     EXEC SQL END DECLARE SECTION;
 */
#line 38 "decls.ec"

#line 39 "decls.ec"
    a = 1;
    b = 2;
    (void)sd; (void)local; (void)pair; (void)gap; (void)lvb; (void)inner;
    return a + b;
}

#line 43 "decls.ec"
