/* A stand-in for the previous runtime library: a shared object with exports of its own
   and without the compatibility library's marker. */
int sqli_connect_old(int how);
int sqli_connect_old(int how)
{
    return how + 1;
}
