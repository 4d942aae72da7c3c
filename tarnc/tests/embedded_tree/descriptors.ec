/* Descriptors, collection and row variables: ALLOCATE and DEALLOCATE, GET and SET DESCRIPTOR
   with their COUNT and VALUE forms, DATETIME and INTERVAL values converted as read. */
EXEC SQL BEGIN DECLARE SECTION;
char dname[19];
long n;
long i;
long t;
char a[41];
short ind;
collection coll;
row r;
EXEC SQL END DECLARE SECTION;

void allocations(void)
{
    EXEC SQL allocate descriptor 'd1';
    EXEC SQL allocate descriptor :dname with max 20;
    EXEC SQL allocate descriptor 'd2' with max :n;
    EXEC SQL allocate collection :coll;
    EXEC SQL allocate row :r;
}

void items(void)
{
    EXEC SQL get descriptor 'd1' :n = count;
    EXEC SQL get descriptor :dname value :i :a = data, :ind = indicator, :t = type;
    EXEC SQL set descriptor 'd1' count = 3;
    EXEC SQL set descriptor 'd1' value 1 data = -5, type = :t, name = 'c';
    EXEC SQL set descriptor 'd1' value 2 data = datetime(2020-01-02 03:04:05.678) year to fraction(3);
    EXEC SQL set descriptor 'd1' value 3 data = interval(3-06) year to month;
    EXEC SQL set descriptor 'd1' value :i length = +8;
}

void releases(void)
{
    EXEC SQL deallocate descriptor 'd1';
    EXEC SQL deallocate descriptor :dname;
    EXEC SQL deallocate collection :coll;
    EXEC SQL deallocate row :r;
}

int main(void)
{
    allocations();
    items();
    releases();
    return 0;
}
