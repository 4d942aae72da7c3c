/* The SQL part of the demonstration program (rtdemo_sql.c). */
#ifndef RTDEMO_SQL_H
#define RTDEMO_SQL_H

/* "rtdemo sql HOST PORT USER PASSWORD_FILE": argv[0] is "sql".  0 when every step worked,
   1 when one failed, 2 for a usage error. */
int rtdemo_sql(int argc, char **argv);

#endif
