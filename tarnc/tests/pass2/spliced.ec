int spliced_value(void)
{
	int	value = 1;	/* a comment that runs past twenty columns */
	value = value + 2 + 3 + 4 + 5 + 6;
    EXEC SQL select name, value from a_long_table_name;
	return value;
}
