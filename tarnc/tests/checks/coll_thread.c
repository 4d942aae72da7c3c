/*
 * Runs one fixed sequence of embedded SQL statements, each spelled out as the runtime calls that
 * carry it out. The handles c, u and r come from sqli_cl_alloc in the first blocks and are then
 * bound by value, so those blocks must stay ahead of the statements that use them. A typical block
 * allocates an input descriptor, binds host variables in the order of the ? marks, builds a table
 * of the literal values and hands both to the runtime. The fetch and the SELECT write x and s,
 * which later statements send back. No result is tested between steps, so a failing statement does
 * not stop the next.
 */
#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn2 = "ps";
/* The cursor is found again by this name in the open, fetch, close and WHERE CURRENT OF steps. The
   two WHERE CURRENT OF texts also spell cur out, so a new name has to go into both places. */
static const char *_Cn1 = "cur";
/* Statements on collection and row host variables: typed and untyped declarations with
   their description tables, ALLOCATE and DEALLOCATE, client-side INSERT (values, a
   constructor, AT positions), a cursor over a collection with UPDATE and DELETE WHERE
   CURRENT OF it, SELECT from a ROW variable, UPDATE of its fields, DELETE of all elements,
   a PREPARE of a collection statement, and ROW variables of a named type (with and without
   its owner) bound under their type's name. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
  vlm_collection_t * c = 0;
  /* Entry 0 stands for the collection itself and entry 1 for its element. Only a bare pointer goes
     to sqli_cl_alloc, with no count, so the all-zero last entry has to stay as the end mark. The
     leading 19 is the same code that opens the set constructor in the literal table further down. */
  struct vlm_typerow_struct vlm_c[]=
  {
    { 0, 0, 0, 0, {0}, 0,  19, 0, 0, 0, 0, {0}, 0, {0}, 0, 0 }, 
    { 1, 1, 0, 0, {0}, 0,  258, 4, 0, 0, 0, {0}, 0, {0}, 0, 0 }, 
    {0,0,0,0,{0},0,0,0,0,0,0,{0},0,{0},0,0}
  };
  vlm_collection_t * l = 0;
  struct vlm_typerow_struct vlm_l[]=
  {
    { 0, 0, 0, 0, {0}, 0,  21, 0, 0, 0, 0, {0}, 0, {0}, 0, 0 }, 
    { 1, 1, 0, 0, {0}, 0,  258, 4, 0, 0, 0, {0}, 0, {0}, 0, 0 }, 
    {0,0,0,0,{0},0,0,0,0,0,0,{0},0,{0},0,0}
  };
  vlm_collection_t * u;
  vlm_collection_t * r = 0;
  /* The fields follow the row entry in declaration order, with names padded by blanks to a fixed
     width. They must agree with the text bound alongside r: a is type 2 of length 4, b is type 13
     of length 20 for varchar ( 20 ), and n is type 17 of length 10 for int8. */
  struct vlm_typerow_struct vlm_r[]=
  {
    { 0, 0, 0, 0, {0}, 0,  22, 0, 0, 0, 0, {0}, 0, {0}, 0, 0 }, 
    { 1, 1, 0, 1, "a                                                                                                                               ", 1, 2, 4, 0, 0, 0, {0}, 0, {0}, 0, 0 }, 
    { 2, 1, 0, 1, "b                                                                                                                               ", 2, 13, 20, 0, 0, 0, {0}, 0, {0}, 0, 0 }, 
    { 3, 1, 0, 1, "n                                                                                                                               ", 3, 17, 10, 0, 0, 0, {0}, 0, {0}, 0, 0 }, 
    {0,0,0,0,{0},0,0,0,0,0,0,{0},0,{0},0,0}
  };
  vlm_collection_t * np;
  vlm_collection_t * bare;
int x;
short pos;
  /* One byte more than the varchar ( 20 ) field b, for the terminating null. The binds of s write
     21 as a number while the literal tables use sizeof(s), so a change of size must reach both. */
  char s[21];
  char sname[19];
/*
 * EXEC SQL END DECLARE SECTION;
 */


void collections(void)
{
/*
 *     EXEC SQL allocate collection :c;
 */
  {
  /* The address of the handle is passed here because the call has to store into c. The binds below
     pass the stored value instead. */
  sqli_cl_alloc(TARNINTVERSION,&c, vlm_c);
  }
/*
 *     EXEC SQL allocate collection :u;
 */
  {
  /* u is declared without an element type, so a null pointer stands where c and r pass their
     description tables. Its later bind carries no type text for the same reason. */
  sqli_cl_alloc(TARNINTVERSION, &u, (struct vlm_typerow_struct *) 0);
  }
/*
 *     EXEC SQL allocate row :r;
 */
  {
  sqli_cl_alloc(TARNINTVERSION, &r, vlm_r);
  }
/*
 *     EXEC SQL insert into table(:c) values (1, 'abc', :x);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " insert into table ( ? ) values ( 1 , 'abc' , ? )",
    0
    };
  vlm_literal_t *vlm_littab;
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  /* The bind calls take no descriptor argument, so they belong right after the allocation they
     fill, and the count must equal the number of binds: here 2, for the collection and x. */
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  /* The handle's value is bound, not its address. The length before the type text includes the
     null: " set ( integer not null )" has 25 characters, hence 26. */
  sqli_mt_ibind(118, (char *) c, sizeof(c), 0, 0, 0, 0, (char *)0, 0, (char *)0, 26, " set ( integer not null )", 0, 0);
  sqli_mt_ibind(102, (char *) &x, sizeof(x), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  /* _SQ0 is an automatic variable with indeterminate contents, so it is zeroed before the runtime
     sees it. */
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  /* The count covers values, separators and the closing zero entry: three values, two separators
     and one end mark make 6. */
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 6);
  /* A literal is passed as text with its type and its length including the null, so "1" has length
     2. The last argument is 1 for values written in the statement and 0 for host variables and
     separators. */
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0], "1", 2, 2, 0, 1);
  /* An entry with no data and -5 in both number fields stands between two neighbouring values of
     the list. */
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], 0, -5, -5, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[2], "abc", 0, 4, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[3], 0, -5, -5, 0, 0);
  /* x appears twice: as an input bind for its ? mark and here by address, so that the table keeps
     the full order of values. The collection's own ? gets no entry, since it is not one of the
     values. */
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[4],(char *) &(x),2, sizeof(x),0,0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[5], 0, 0, 0, 0, 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, vlm_littab, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 1);
  /* The table is released only after sqli_stmt, which receives a pointer to it. */
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL insert at :pos into table(:l) values (5);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " insert at ? into table ( ? ) values ( 5 )",
    0
    };
  vlm_literal_t *vlm_littab;
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  /* pos is bound before the list because its ? comes first in the text. Swapping the two binds
     would attach each variable to the wrong mark. */
  sqli_mt_ibind(101, (char *) &pos, sizeof(pos), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(118, (char *) l, sizeof(l), 0, 0, 0, 0, (char *)0, 0, (char *)0, 27, " list ( integer not null )", 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 2);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0], "5", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], 0, 0, 0, 0, 0);
  /* The position travels twice, as the first input bind and by value as the eleventh argument. The
     inserts without AT pass 0 there. */
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, vlm_littab, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, pos, 1);
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL insert at 3 into table(:l) values (6);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " insert at 3 into table ( ? ) values ( 6 )",
    0
    };
  vlm_literal_t *vlm_littab;
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  /* Only the list is bound, because the position 3 is written in the text. It is still repeated as
     the eleventh argument of sqli_stmt. */
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(118, (char *) l, sizeof(l), 0, 0, 0, 0, (char *)0, 0, (char *)0, 27, " list ( integer not null )", 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 2);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0], "6", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], 0, 0, 0, 0, 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, vlm_littab, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 3, 1);
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL insert into table(:u) values (1, -2.5, NULL, 'abc', set{1, 2});
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " insert into table ( ? ) values ( 1 , - 2.5 , NULL , 'abc' , set {  1 , 2 } )",
    0
    };
  vlm_literal_t *vlm_littab;
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(118, (char *) u, sizeof(u), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  /* The five values with their separators, and the set constructor expanded in place, fill entries
     0 to 12; the end mark makes 14. */
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 14);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0], "1", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], 0, -5, -5, 0, 0);
  /* The sign is joined to the digits as one literal although the statement text has "- 2.5" with a
     blank. Four characters and the null give length 5. */
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[2], "-2.5", 5, 5, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[3], 0, -5, -5, 0, 0);
  /* NULL has no text to point at, so the entry has a null pointer, -2 as its type and length 0. */
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[4], 0, -2, 0, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[5], 0, -5, -5, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[6], "abc", 0, 4, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[7], 0, -5, -5, 0, 0);
  /* The set constructor is written flat: this opening entry with type 19, then 1, a separator and
     2, then the -1 entry that closes it. Dropping the closing entry would leave nothing to mark
     where the nested values stop. */
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[8], 0, 19, 0, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[9], "1", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[10], 0, -5, -5, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[11], "2", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[12], 0, -1, -1, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[13], 0, 0, 0, 0, 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, vlm_littab, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 1);
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL insert into table(:r) values (row(1, :s, 7));
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " insert into table ( ? ) values ( row ( 1 , ? , 7 ) )",
    0
    };
  vlm_literal_t *vlm_littab;
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  /* Rows are bound with 123 where the set and list binds use 118. The type text has 46 characters,
     so its length is 47 with the null. */
  sqli_mt_ibind(123, (char *) r, sizeof(r), 0, 0, 0, 0, (char *)0, 0, (char *)0, 47, " row ( a integer , b varchar ( 20 ) , n int8 )", 0, 0);
  sqli_mt_ibind(100, s, 21, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 8);
  /* The row constructor opens with type 22, the code that heads vlm_r, and closes with -1. Its
     fields are separated by -4, where the members of the set constructor above are separated by
     -5. */
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0], 0, 22, 0, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], "1", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[2], 0, -4, -4, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[3],(s),0, sizeof(s),0,0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[4], 0, -4, -4, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[5], "7", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[6], 0, -1, -1, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[7], 0, 0, 0, 0, 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, vlm_littab, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 1);
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL declare cur cursor for select * from table(:c);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " select * from table ( ? )",
    0
    };
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(118, (char *) c, sizeof(c), 0, 0, 0, 0, (char *)0, 0, (char *)0, 26, " set ( integer not null )", 0, 0);
  /* The descriptor is not passed on; the call gets only the number of input binds, 1. That is why
     _SD0 is cast to void afterwards, which keeps it from being reported as unused. */
  sqli_mt_dclcur(TARNINTVERSION, (char *) _Cn1, (char **) sqlcmdtxt, 1, 0, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 2, 0, 1);
  (void) _SD0;
  }
/*
 *     EXEC SQL open cur;
 */
  {
  /* The cursor is looked up by name each time instead of being kept in a variable. Open, fetch and
     close pass 768 to the lookup, the two WHERE CURRENT OF statements 512. */
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, 0);
  }
/*
 *     EXEC SQL fetch cur into :x;
 */
  {
  vlm_sqlda_t *_SD0;
  static _FetchSpec _FS1 = { 0, 1, 0 };
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda(TARNINTVERSION,1);
  /* Output variables go through the obind call after an osqlda allocation. The value fetched into
     x is what the UPDATE below binds as the new e. */
  sqli_mt_obind(102, (char *) &x, sizeof(x), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), (vlm_sqlda_t *) 0, _SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL update table(:c) (e) set e = :x where current of cur;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " update table ( ? ) ( e ) set e = ? where current of cur",
    0
    };
  /* Names the columns being set, ended by a zero entry because no count is passed. */
  static vlm_namelist_t vlm_nmlist[]={
  {"e                                                                                                                               "},
  {{0}}};
  vlm_literal_t *vlm_littab;
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  sqli_mt_ibind(118, (char *) c, sizeof(c), 0, 0, 0, 0, (char *)0, 0, (char *)0, 26, " set ( integer not null )", 0, 0);
  sqli_mt_ibind(102, (char *) &x, sizeof(x), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 2);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0],(char *) &(x),2, sizeof(x),0,0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], 0, 0, 0, 0, 0);
  /* The located cursor ties the statement to the fetched row, so the cursor must still be open
     here. The tenth argument is 7 for this form and 33 for the UPDATE without a cursor. */
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, vlm_littab, vlm_nmlist, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 512), 7, 0, 1);
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL delete from table(:c) where current of cur;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " delete from table ( ? ) where current of cur",
    0
    };
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(118, (char *) c, sizeof(c), 0, 0, 0, 0, (char *)0, 0, (char *)0, 26, " set ( integer not null )", 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  /* No fetch lies between the UPDATE and this statement, so both refer to the same cursor
     position. With no values to send, the literal table and name list are null. */
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 512), 8, 0, 1);
  }
/*
 *     EXEC SQL close cur;
 */
  {
  sqli_curs_close(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768));
  }
/*
 *     EXEC SQL select a, b into :x, :s from table(:r);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " select a , b from table ( ? )",
    0
    };
  static vlm_namelist_t vlm_nmlist[]={
  {"a                                                                                                                               "},
  {"b                                                                                                                               "},
  {{0}}};
  /* A SELECT that returns straight into variables works on a cursor structure, where the other
     statements use vlm_statement_t. */
  vlm_cursor_t _SQ0;
  vlm_sqlda_t *_SD0;
  vlm_sqlda_t *_SD1;
  /* The output binds are finished before the input descriptor is allocated, so each group follows
     its own allocation. The output order matches the select list: a into x, b into s. */
  _SD1 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda(TARNINTVERSION,2);
  sqli_mt_obind(102, (char *) &x, sizeof(x), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_obind(100, s, 21, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(123, (char *) r, sizeof(r), 0, 0, 0, 0, (char *)0, 0, (char *)0, 47, " row ( a integer , b varchar ( 20 ) , n int8 )", 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_slct(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, 2, (vlm_sqlvar_t *) _SD1->sqlvar, 0, (vlm_literal_t *) 0, vlm_nmlist, 1);
  }
/*
 *     EXEC SQL update table(:r) set a = 3, b = :s;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " update table ( ? ) set a = 3 , b = ?",
    0
    };
  /* The names pair with the literal table by order: a with "3", b with s, and a -4 separator
     between the two values. Field n is not named and so not assigned. */
  static vlm_namelist_t vlm_nmlist[]={
  {"a                                                                                                                               "},
  {"b                                                                                                                               "},
  {{0}}};
  vlm_literal_t *vlm_littab;
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  sqli_mt_ibind(123, (char *) r, sizeof(r), 0, 0, 0, 0, (char *)0, 0, (char *)0, 47, " row ( a integer , b varchar ( 20 ) , n int8 )", 0, 0);
  sqli_mt_ibind(100, s, 21, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 4);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0], "3", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], 0, -4, -4, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[2],(s),0, sizeof(s),0,0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[3], 0, 0, 0, 0, 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, vlm_littab, vlm_nmlist, (vlm_cursor_t *) 0, 33, 0, 1);
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL delete from table(:c);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " delete from table ( ? )",
    0
    };
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(118, (char *) c, sizeof(c), 0, 0, 0, 0, (char *)0, 0, (char *)0, 26, " set ( integer not null )", 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  /* With no cursor the statement covers all elements; the tenth argument is 32 here against 8 for
     the DELETE at the cursor position. */
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 32, 0, 1);
  }
/*
 *     EXEC SQL prepare ps from 'insert into table(?) values (1, ?)';
 */
  {
  vlm_literal_t *vlm_littab;
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 4);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0], "1", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], 0, -5, -5, 0, 0);
  /* No variable is known yet for the second ? mark, so -3 holds its place among the values. The ?
     inside table(?) gets no entry, as in the direct inserts. */
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[2], 0, -3, -3, 0, 0);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[3], 0, 0, 0, 0, 0);
  sqli_prep(TARNINTVERSION, (char *) _Cn2, "insert into table(?) values (1, ?)",vlm_littab, (vlm_namelist_t *) 0, 6, 0,1 ); 
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL prepare :sname from 'insert into table(?) values (2)';
 */
  {
  vlm_literal_t *vlm_littab;
  vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal(TARNINTVERSION, 2);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[0], "2", 2, 2, 0, 1);
  sqli_mt_litbind(TARNINTVERSION, &vlm_littab[1], 0, 0, 0, 0, 0);
  /* The statement's name is whatever sname holds when this runs, not a fixed string such as _Cn2. */
  sqli_prep(TARNINTVERSION, (char *) sname, "insert into table(?) values (2)",vlm_littab, (vlm_namelist_t *) 0, 6, 0,1 ); 
  SqlFreeMem(vlm_littab, 2);
  }
/*
 *     EXEC SQL insert into pairs values (:np, :bare);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " insert into pairs values ( ? , ? )",
    0
    };
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  /* A named row type is bound by name in place of a field list, so the type text is null with
     length 0. Lengths again include the null: 6 for "tarnc" and 7 for "pair_t". The bind of bare
     passes 0 and a null owner. */
  sqli_mt_ibind(123, (char *) np, sizeof(np), 0, 0, 0, 6, "tarnc", 7, "pair_t", 0, (char *)0, 0, 0);
  sqli_mt_ibind(123, (char *) bare, sizeof(bare), 0, 0, 0, 0, (char *)0, 7, "pair_t", 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  /* The last argument is 0 because the target is the table pairs; the statements on table(?) pass
     1. */
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0);
  }
/*
 *     EXEC SQL deallocate collection :c;
 */
  {
  /* Takes the address of the handle, as the allocation did, and serves collections and rows alike.
     It has to follow the last statement that binds c. */
  vlm_cl_dealloc(&c);
  }
/*
 *     EXEC SQL deallocate row :r;
 */
  {
  vlm_cl_dealloc(&r);
  }
}

