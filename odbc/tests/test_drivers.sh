# Sourced by the end-to-end scripts of the drivers under the manager: the drivers a run
# covers, both or the one ODBC_TEST_DRIVER names (each script is registered once per driver:
# odbc.<name> on odbcdrvw, odbcdrv:odbc.<name> on odbcdrv), and the names each has there.
case ${ODBC_TEST_DRIVER:-} in
'') test_libs="odbcdrvw odbcdrv" ;;
odbcdrvw | odbcdrv) test_libs=$ODBC_TEST_DRIVER ;;
*)
    echo "ODBC_TEST_DRIVER is odbcdrvw, odbcdrv or unset, not $ODBC_TEST_DRIVER" >&2
    exit 2
    ;;
esac
# A driver's data source, its name in odbcinst.ini and its tag in the pyodbc scripts' arguments.
dsn_of() { case $1 in odbcdrvw) echo velm_wide ;; *) echo velm_narrow ;; esac; }
driver_name_of() { case $1 in odbcdrvw) echo "Velmorta ODBC 3.0 Driver" ;; *) echo "Velmorta ODBC 3.0 Driver (narrow)" ;; esac; }
tag_of() { case $1 in odbcdrvw) echo wide ;; *) echo narrow ;; esac; }
test_dsns=
for l in $test_libs; do test_dsns="$test_dsns $(dsn_of "$l")"; done
