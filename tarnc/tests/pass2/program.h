/* Declarations the program shares with its plain twin. */
#include <stdio.h>
#define GREETING "counted"
static int counter = 0;
