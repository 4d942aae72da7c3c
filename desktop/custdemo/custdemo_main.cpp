// custdemo: the demonstration program of the kit, a main window whose Customer menu opens a
// dialog on the customer table of the salesdb7 database.
#include "custdemo_app.h"

int main() { return custdemo::run(); }
