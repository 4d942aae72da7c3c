/* Descriptors and diagnostics: ALLOCATE and DEALLOCATE DESCRIPTOR, GET and SET DESCRIPTOR in
   their COUNT and VALUE forms with every kind of value, GET DIAGNOSTICS for the statement and
   for an exception. */
EXEC SQL BEGIN DECLARE SECTION;
char dname[19];
short mx;
int cnt;
int i;
int t;
char b[21];
short ind;
long l;
double d;
char msg[256];
char state[6];
char more[2];
EXEC SQL END DECLARE SECTION;

void descriptors(void)
{
    EXEC SQL allocate descriptor 'd1' with max :mx;
    EXEC SQL allocate descriptor :dname with max 20;
    EXEC SQL allocate descriptor 'd3';
    EXEC SQL get descriptor 'd1' :cnt = count;
    EXEC SQL get descriptor 'd1' value 3 :b = data, :ind = indicator, :t = type;
    EXEC SQL get descriptor :dname value :i :msg = name, :l = length;
    EXEC SQL set descriptor 'd1' count = 2;
    EXEC SQL set descriptor 'd1' value :i data = -12, type = :t, name = 'c';
    EXEC SQL set descriptor 'd1' value 1 data = :d, length = +8;
    EXEC SQL set descriptor 'd1' value 2 data = datetime(2020-01-02 03:04:05) year to second;
    EXEC SQL set descriptor 'd1' value 2 data = interval(3-06) year to month;
    EXEC SQL deallocate descriptor 'd1';
    EXEC SQL deallocate descriptor :dname;
}

void diagnostics(void)
{
    EXEC SQL get diagnostics :cnt = number, :more = more;
    EXEC SQL get diagnostics exception 1 :state = returned_sqlstate, :msg = message_text;
    EXEC SQL get diagnostics exception :i :msg = message_text;
}
