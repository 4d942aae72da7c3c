/* Connections: CONNECT to a named and to the default server, SET CONNECTION with DORMANT,
   every target of DISCONNECT, dormant connections and the SQLCONTEXT brackets. */
EXEC SQL BEGIN DECLARE SECTION;
char db[64];
char cn[19];
char usr[33];
char pw[33];
EXEC SQL END DECLARE SECTION;

void connecting(void)
{
    EXEC SQL connect to 'db@srv' as 'c1' user :usr using :pw with concurrent transaction;
    EXEC SQL connect to default;
    EXEC SQL connect to :db as :cn user 'joe';
    EXEC SQL set connection 'c1' dormant;
    EXEC SQL set connection default;
    EXEC SQL set connection current;
    EXEC SQL set connection :cn;
    EXEC SQL set dormant enabled;
    EXEC SQL set dormant disabled;
    EXEC SQL begin sqlcontext optimization;
    EXEC SQL end sqlcontext optimization;
}

void disconnecting(void)
{
    EXEC SQL disconnect 'c1';
    EXEC SQL disconnect :cn;
    EXEC SQL disconnect current;
    EXEC SQL disconnect default;
    EXEC SQL disconnect all;
}

int main(void)
{
    connecting();
    disconnecting();
    return 0;
}
