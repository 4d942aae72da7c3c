EXEC SQL include f.ec;
