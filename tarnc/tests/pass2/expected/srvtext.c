#include <sqlhdr.h>
#include <sqliapi.h>
#line 1 "srvtext.ec"
void srvtext(void)
{
/*
 *     EXEC SQL BEGIN DECLARE SECTION;
 */
#line 3 "srvtext.ec"
#line 4 "srvtext.ec"
#line 4 "srvtext.ec"
  char *s = "a,b", t;
#line 5 "srvtext.ec"
int pair[2] = {1, 2};
struct point
  {
    int x;
    int y;
  }  p = {3, 4};
#define SIZE 8
#line 8 "srvtext.ec"
  char name[SIZE];
/*
 *     EXEC SQL END DECLARE SECTION;
 */
#line 9 "srvtext.ec"

/*
 *     EXEC SQL select a INTO :p from t;
 */
#line 10 "srvtext.ec"
/* statement: select a from t; */
/*
 *     EXEC SQL select a from t where b = :pair;
 */
#line 11 "srvtext.ec"
/* statement: select a from t where b = ?; */
/*
 *     EXEC SQL declare c1 cursor for select a from t;
 */
#line 12 "srvtext.ec"
/* statement: select a from t; */
/*
 *     EXEC SQL declare c2 cursor with hold for s1;
 */
#line 13 "srvtext.ec"
/* statement:; */
/*
 *     EXEC SQL prepare s1 from :s;
 */
#line 14 "srvtext.ec"
/* statement:; */
/*
 *     EXEC SQL execute s1 InTo :name;
 */
#line 15 "srvtext.ec"
/* statement: execute s1 */
/*
 *     EXEC SQL grant select on t to "Public";
 */
#line 16 "srvtext.ec"
/* statement: grant select on t to \"Public\"; */
/*
 *     $select a from db:tab;
 */
#line 17 "srvtext.ec"
/* statement: select a from db : tab; */
/*
 *     EXEC SQL update t set a = 1 where current of c1;
 */
#line 18 "srvtext.ec"
/* statement: update t set a = 1 where current of c1; */
/*
 *     EXEC SQL insert into t values (list {1, 2});
 */
#line 19 "srvtext.ec"
/* statement: insert into t values ( list {  1 , 2 } ); */
#line 20 "srvtext.ec"
    (void)s; (void)t; (void)pair; (void)p; (void)name;
}

#line 21 "srvtext.ec"
