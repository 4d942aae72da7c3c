/* The traced client of the large-object, client-file and routine messages' end-to-end test.
   With SQLIDEBUG set it connects to SERVER (a server entry name) as USER (the password from
   TRACE_CLIENT_PASSWORD), inserts a TEXT and a BYTE value of SIZE bytes from memory and fetches
   them back into runtime buffers, copies the client file FILES/src to FILES/dst through the
   server (COPY CLIENT FILE, which the server runs with --client-files FILES), calls the
   server routine fp_add through the fast path, and writes a smart large object of 10,000
   bytes, then reads 1,000 of them back from offset 0x1000.  It prints each step. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "locator.h"
#include "sqlca.h"
#include "sqldesc.h"
#include "sqlhdr.h"
#include "sqltypes.h"
#include "int8.h"
#include "vlmfparam.h"
#include "vlmlo.h"
#include "traced_client.h"

enum { BYTES_TYPE = 11, TEXT_TYPE = 12 }; /* SQLBYTES and SQLTEXT */

/* Zeroes the item first, so fields not named here are 0. Only the pointers to the data and the
   indicator are stored; what they point to must live until the call that uses the item has
   returned. */
static sqlvar_struct item(int16_t type, int32_t len, void *data, int16_t *ind)
{
    sqlvar_struct v;
    memset(&v, 0, sizeof v);
    v.sqltype = type;
    v.sqllen = len;
    v.sqldata = (char *)data;
    v.sqlind = ind;
    return v;
}

/* Runs one statement on a new statement record and returns 0 on success. The text goes in as a
   list of pieces ended by NULL. A statement without parameters passes NULL and 0. */
static int32_t statement(const char *text, sqlvar_struct *inputs, int16_t count)
{
    struct _vlm_statement rec = {0, -1};
    const char *pieces[2] = {text, NULL};
    return sqli_stmt(1, &rec, pieces, count, inputs, NULL, NULL, NULL, NULL, NULL, NULL, 0);
}

/* Writes two patterned values and compares them after the round trip. The size is narrowed to
   int32_t for the locators, so it must fit in one. */
static void large_objects(size_t size)
{
    char *bytes = malloc(size), *text = malloc(size);
    loc_t vb, vt, ob, ot;
    sqlvar_struct in[2], out[2];
    sqlda outputs;
    const char *select_text[2] = {"select b, t from lo", NULL};
    vlm_cursor_t *c;
    _FetchSpec next = {0, 1, 0};
    int16_t ib = 5, it = 5;
    size_t i;
    int ok;
    for (i = 0; i < size; ++i) {
        /* 131 is odd, so the pattern runs through all 256 byte values before it repeats, zero
           included. A BYTE value cut at a NUL would not compare equal. */
        bytes[i] = (char)((i * 131 + 7) & 0xff);
        text[i] = (char)('a' + i % 26);
    }
    memset(&vb, 0, sizeof vb);
    vb.loc_loctype = VLM_LOC_MEMORY;
    vb.loc_type = BYTES_TYPE;
    vb.lc_union.lc_mem.lc_buffer = bytes;
    vb.lc_union.lc_mem.lc_bufsize = (int32_t)size;
    vb.loc_size = (int32_t)size;
    /* The copy takes over the location kind and sizes, so only the type and the buffer have to be
       changed. It must come after vb is filled in. */
    vt = vb;
    vt.loc_type = TEXT_TYPE;
    vt.lc_union.lc_mem.lc_buffer = text;
    in[0] = item(CLOCTYPE, (int32_t)sizeof(loc_t), &vb, NULL);
    in[1] = item(CLOCTYPE, (int32_t)sizeof(loc_t), &vt, NULL);
    step(statement("create table lo (b byte, t text)", NULL, 0) == 0 &&
             statement("insert into lo values (?, ?)", in, 2) == 0,
         "a BYTE and a TEXT value inserted");

    memset(&ob, 0, sizeof ob);
    ob.loc_loctype = VLM_LOC_MEMORY;
    ob.loc_type = BYTES_TYPE;
    /* A buffer size of -1 asks the runtime to allocate the buffer on fetch, sized to the value.
       The flag tested before free below tells whether it did. */
    ob.lc_union.lc_mem.lc_bufsize = -1;
    ot = ob;
    ot.loc_type = TEXT_TYPE;
    out[0] = item(CLOCTYPE, (int32_t)sizeof(loc_t), &ob, &ib);
    out[1] = item(CLOCTYPE, (int32_t)sizeof(loc_t), &ot, &it);
    memset(&outputs, 0, sizeof outputs);
    outputs.sqld = 2;
    outputs.sqlvar = out;
    c = sqli_curs_locate(1, "blobs", 0);
    /* Each call needs the one before it, and && stops at the first that fails. */
    ok = c != NULL && sqli_curs_decl_stat(1, c, "blobs", select_text, NULL, NULL, 0, NULL, NULL, 0, 0, 0) == 0 &&
         sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) == 0 && sqli_curs_fetch(1, c, NULL, &outputs, NULL, &next) == 0;
    /* The sizes are compared first, so memcmp does not run past a fetched value that is shorter. */
    ok = ok && ob.loc_size == (int32_t)size && ot.loc_size == (int32_t)size &&
         memcmp(ob.lc_union.lc_mem.lc_buffer, bytes, size) == 0 && memcmp(ot.lc_union.lc_mem.lc_buffer, text, size) == 0;
    step(ok && sqli_curs_close(1, c) == 0 && sqli_curs_free(1, c) == 0, "both fetched back");
    if ((ob.lc_union.lc_mem.lc_mflags & 0x1) != 0)
        free(ob.lc_union.lc_mem.lc_buffer);
    if ((ot.lc_union.lc_mem.lc_mflags & 0x1) != 0)
        free(ot.lc_union.lc_mem.lc_buffer);
    free(bytes);
    free(text);
}

/* Looks the routine up by signature to get its handle, then calls it by that handle without an SQL
   statement. */
static void fast_path(void)
{
    int32_t handle = -1, a = 40, b = 2, sum = 0;
    sqlvar_struct in[2], out[1];
    sqlda args, results;
    tq_fparam description;
    memset(&description, 0, sizeof description);
    step(_sqgetroutine("function fp_add(integer,integer)", &description, &handle, NULL) == 0 && description.nargs == 2,
         "fp_add looked up with its description");
    /* These arrays are the caller's to free after the lookup. The description was zeroed
       beforehand, so an array that was not filled in is NULL, which free accepts. */
    free(description.argType);
    free(description.argNull);
    free(description.retType);
    free(description.retNull);
    in[0] = item(CINTTYPE, 4, &a, NULL);
    in[1] = item(CINTTYPE, 4, &b, NULL);
    out[0] = item(CINTTYPE, 4, &sum, NULL);
    memset(&args, 0, sizeof args);
    args.sqld = 2;
    args.sqlvar = in;
    memset(&results, 0, sizeof results);
    results.sqld = 1;
    results.sqlvar = out;
    /* The result is written through the output item into sum, which starts at 0 and so cannot be
       42 by itself. */
    step(_sqfastpath(handle, &args, &results, NULL, NULL) == 0 && sum == 42, "fp_add(40, 2) is 42");
}

static void smart_large_object(void)
{
    vlm_lo_create_spec_t *spec = NULL;
    vlm_lo_ts handle;
    vlm_int8_t offset;
    char data[10000], back[1000];
    int32_t err = 0, fd, i;
    /* The period 23 does not divide 4096: 4096 = 178 * 23 + 2, so the bytes at 0x1000 start with
       'C', not 'A'. Reading from the start of the object instead would fail the comparison. */
    for (i = 0; i < (int32_t)sizeof data; ++i)
        data[i] = (char)('A' + i % 23);
    memset(&handle, 0, sizeof handle);
    step(vlm_lo_def_create_spec(&spec) == 0, "a create specification");
    fd = vlm_lo_create(spec, 8, &handle, &err);
    step(fd >= 0 && err == 0, "a smart large object created");
    step(vlm_lo_write(fd, data, (int32_t)sizeof data, &err) == (int32_t)sizeof data, "10,000 bytes written");
    /* Offsets are passed as 8-byte integers in the library's own structure, so the number is
       converted first. 4096 + 1000 is below 10,000, so a full read is expected. */
    vlm_int8cvint(0x1000, &offset);
    step(vlm_lo_readwithseek(fd, back, (int32_t)sizeof back, &offset, 0, &err) == (int32_t)sizeof back &&
             memcmp(back, data + 0x1000, sizeof back) == 0,
         "1,000 bytes read back from 0x1000");
    step(vlm_lo_close(fd) == 0, "the object closed");
    vlm_lo_spec_free(spec);
}

/* Exits with 2 on wrong usage, 1 if a step failed and 0 otherwise. A failed step does not end the
   run; the later steps are still tried. */
int main(int argc, char **argv)
{
    const char *password = getenv("TRACE_CLIENT_PASSWORD");
    char target[256];
    if (argc != 4 || password == NULL) {
        fputs("usage: TRACE_CLIENT_PASSWORD=... lo_client SERVER USER SIZE\n", stderr);
        return 2;
    }
    /* The database "lo" on the given server entry. */
    snprintf(target, sizeof target, "lo@%s", argv[1]);
    step(connect_user(target, NULL, argv[2], password) == 0, "connect");
    large_objects((size_t)atol(argv[3]));
    step(statement("copy client file src to dst", NULL, 0) == 0, "COPY CLIENT FILE src TO dst");
    fast_path();
    smart_large_object();
    step(sqli_connect_close(3, NULL, 0, 0) == 0, "disconnect");
    return failures != 0 ? 1 : 0;
}
