/* Statements and clauses of other editions of the server, passed on as text. */
void extensions(void)
{
    EXEC SQL create external table e sameas t using (datafiles ('disk:/tmp/e.unl'), format 'delimited');
    EXEC SQL create external table e2 (a int external char(4) not null, b char(8)) using (format 'fixed', maxerrors 5);
    EXEC SQL set environment optcompind '2';
    EXEC SQL create table t (c int) fragment by range (c min 1 max 100) in dbs1, dbs2;
    EXEC SQL create table t2 (c int) fragment by range (c Min 1 max 100) in dbs1 remainder in dbs3;
    EXEC SQL create table t3 (a int, b int) fragment by hash (a) in dbsl.1;
    EXEC SQL create index i on t (a) range by (a min 0 max 9) lock mode coarse;
    EXEC SQL insert into t select a from x union select a from y;
    EXEC SQL select a from t into scratch s;
    EXEC SQL set pload file to 'pload.log' with append;
}

int main(void)
{
    return 0;
}
