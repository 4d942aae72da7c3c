EXEC
SQL select a -- c;
 from t; int c = 'x';
/* open
