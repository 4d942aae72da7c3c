/* Database, session and administration statements between C functions. */
EXEC SQL BEGIN DECLARE SECTION;
char dbvar[20];
char usr[20];
EXEC SQL END DECLARE SECTION;

void databases(void)
{
    EXEC SQL create database d with buffered log;
    EXEC SQL create database d in dbs1 with log mode ansi;
    EXEC SQL create database d with log in '/x' mode ansi;
    EXEC SQL database :dbvar exclusive;
    EXEC SQL database d@srv using dbpassword 'pw';
    EXEC SQL start database d with log in '/y';
    EXEC SQL drop database d;
    EXEC SQL close database;
    EXEC SQL rollforward database d;
    EXEC SQL rename database a to b;
}

void sessions(void)
{
    EXEC SQL create role r;
    EXEC SQL set role none;
    EXEC SQL set dbpassword for :usr to '12345678901234567890123456789012';
    EXEC SQL create serveruuid G;
    EXEC SQL alter serveruuid 'g' @ SRV;
    EXEC SQL begin work without replication;
    EXEC SQL rollback work to 3;
    EXEC SQL begin work;
    EXEC SQL commit;
    EXEC SQL set lock mode to wait 30;
    EXEC SQL set buffered log;
    EXEC SQL set isolation to dirty read with warning retain update locks;
    EXEC SQL set isolation committed read retain update locks;
    EXEC SQL set explain on avoid_execute;
    EXEC SQL set optimization first_rows;
    EXEC SQL set pdqpriority -1;
    EXEC SQL set pdqpriority high;
    EXEC SQL set transaction isolation level read uncommitted;
    EXEC SQL set transaction read write;
    EXEC SQL set transaction read only, isolation level serializable;
    EXEC SQL set constraints, indexes for c1 disabled;
    EXEC SQL set triggers t1, t2 enabled;
    EXEC SQL set dataskip on dbs1, dbs2;
    EXEC SQL set table t memory_resident;
    EXEC SQL set debug file to '/tmp/trace' with append;
    EXEC SQL set session authorization to 'u';
    EXEC SQL set extent size 16 next size 32 for t at 'x';
}

void administration(void)
{
    EXEC SQL lock table t in share mode;
    EXEC SQL unlock table t;
    EXEC SQL create audit for t in 'audit.file';
    EXEC SQL update statistics for table only(t) (a);
    EXEC SQL update statistics medium;
    EXEC SQL update statistics high for table t resolution 2 -1 distributions only;
    EXEC SQL update statistics for procedure p (int, char);
    EXEC SQL update statistics for specific function s1;
    EXEC SQL debug 7;
    EXEC SQL create optical cluster oc for t (a) on (b, c) clustersize 5;
    EXEC SQL alter optical cluster oc clustersize 9;
    EXEC SQL reserve 'fam' 3;
    EXEC SQL set mounting timeout to not wait;
    EXEC SQL start violations table for t using v, d max rows 10;
    EXEC SQL stop violations table for t;
}

int main(void)
{
    return 0;
}
