/* SELECT, INSERT, UPDATE and DELETE: a singleton SELECT with indicators, INSERT of values and
   of a structure expanded to one marker and one bound row per member, every UPDATE and
   DELETE form, a cursor over a SELECT with input and output lists, an insert cursor, and a
   FOR UPDATE cursor used by WHERE CURRENT OF; routine calls with and without INTO. */
EXEC SQL BEGIN DECLARE SECTION;
int id;
varchar name[31];
short ni;
decimal(12,2) amount;
short ai;
date born;
int lo;
struct person {
    int id;
    varchar name[31];
    decimal(12,2) amount;
    date born;
} p;
EXEC SQL END DECLARE SECTION;

void singleton(void)
{
    EXEC SQL SELECT name, amount INTO :name:ni, :amount INDICATOR :ai FROM people
        WHERE id = :id AND born > :born;
    EXEC SQL SELECT count(*) INTO :lo FROM people WHERE amount > (SELECT avg(amount) FROM people);
}

void inserts(void)
{
    EXEC SQL INSERT INTO people (id, name, amount, born) VALUES (:id, :name:ni, :amount, TODAY);
    EXEC SQL INSERT INTO people VALUES (:p);
    EXEC SQL INSERT INTO people (id, name) SELECT id + 100, name FROM people WHERE id < :lo;
}

void changes(void)
{
    EXEC SQL UPDATE people SET amount = amount * 2;
    EXEC SQL UPDATE people SET name = :name:ni WHERE id = :id;
    EXEC SQL UPDATE people SET (name, amount) = (:name, :amount) WHERE id = :id;
    EXEC SQL UPDATE people SET amount = (SELECT max(amount) FROM people) WHERE id = :id;
    EXEC SQL DELETE FROM people;
    EXEC SQL DELETE FROM people WHERE born < :born AND amount IS NULL;
}

void cursors(void)
{
    EXEC SQL DECLARE c1 CURSOR FOR
        SELECT id, name, amount FROM people WHERE id > :lo AND name MATCHES 'A*' ORDER BY id;
    EXEC SQL OPEN c1;
    EXEC SQL FETCH c1 INTO :id, :name:ni, :amount;
    EXEC SQL CLOSE c1;
    EXEC SQL DECLARE c2 CURSOR FOR INSERT INTO people (id, name) VALUES (:id, :name);
    EXEC SQL OPEN c2;
    EXEC SQL PUT c2;
    EXEC SQL FLUSH c2;
    EXEC SQL CLOSE c2;
    EXEC SQL DECLARE c3 CURSOR WITH HOLD FOR SELECT id, amount INTO :id, :amount FROM people
        WHERE id >= :lo FOR UPDATE OF amount;
    EXEC SQL OPEN c3;
    EXEC SQL FETCH c3;
    EXEC SQL UPDATE people SET amount = :amount WHERE CURRENT OF c3;
    EXEC SQL DELETE FROM people WHERE CURRENT OF c3;
    EXEC SQL CLOSE c3;
}

void routines(void)
{
    EXEC SQL EXECUTE PROCEDURE raise_all(:amount, 2);
    EXEC SQL EXECUTE FUNCTION oldest(:lo) INTO :id, :name:ni;
    EXEC SQL DECLARE c4 CURSOR FOR EXECUTE FUNCTION people_after(:lo);
}
