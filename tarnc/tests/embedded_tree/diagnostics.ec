/* GET DIAGNOSTICS: the statement information and an exception's, by number and by variable. */
EXEC SQL BEGIN DECLARE SECTION;
long n;
long i;
char more[2];
char state[6];
char msg[256];
char origin[256];
EXEC SQL END DECLARE SECTION;

void diagnostics(void)
{
    EXEC SQL get diagnostics :n = number, :more = more;
    EXEC SQL get diagnostics exception 1 :state = returned_sqlstate, :msg = message_text;
    EXEC SQL get diagnostics exception :i :origin = class_origin;
}

int main(void)
{
    diagnostics();
    return 0;
}
