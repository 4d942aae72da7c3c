/* A header with a fault on its third line. */
int linemap_header(void);
int linemap_header_fault = header_undeclared;
