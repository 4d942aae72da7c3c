void srvtext(void)
{
    EXEC SQL BEGIN DECLARE SECTION;
    char *s = "a,b", t;
    int pair[2] = {1, 2};
    struct point { int x; int y; } p = {3, 4};
#define SIZE 8
    char name[SIZE];
    EXEC SQL END DECLARE SECTION;
    EXEC SQL select a INTO :p from t;
    EXEC SQL select a from t where b = :pair;
    EXEC SQL declare c1 cursor for select a from t;
    EXEC SQL declare c2 cursor with hold for s1;
    EXEC SQL prepare s1 from :s;
    EXEC SQL execute s1 InTo :name;
    EXEC SQL grant select on t to "Public";
    $select a from db:tab;
    EXEC SQL update t set a = 1 where current of c1;
    EXEC SQL insert into t values (list {1, 2});
    (void)s; (void)t; (void)pair; (void)p; (void)name;
}
