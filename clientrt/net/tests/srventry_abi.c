/* A C program as the kit's other libraries are: linked against the shared runtime, it reads
   the server directory's entries through service1 as bytes at their fixed offsets.  The
   entries are written into a scratch registry through the registry library; the third one
   is given only through the per-user settings.  Exit status 0 when every byte is where it
   belongs. */
#define _POSIX_C_SOURCE 200809L

#include "cfgreg.h"
#include "vlmenv.h"
#include "srventry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>


static int failures;

static void expect_text(const unsigned char *bytes, size_t offset, const char *want, const char *what)
{
    const char *got = (const char *)bytes + offset;
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "%s at offset %zu: \"%s\", want \"%s\"\n", what, offset, got, want);
        ++failures;
    }
}

static int write_server(const char *name, const char *host, const char *service, const char *protocol)
{
    reg_server_entry e;
    memset(&e, 0, sizeof e);
    e.size = (int32_t)sizeof e;
    strcpy(e.name, name);
    strcpy(e.host, host);
    strcpy(e.service, service);
    strcpy(e.protocol, protocol);
    return VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e);
}

struct expected {
    const char *lookup; /* null: the default server */
    const char *name, *protocol, *family, *transport, *host, *service, *options;
};

static void check(const struct expected *x)
{
    /* The entry as raw bytes of its documented size, aligned for its pointer. */
    union {
        unsigned char bytes[816];
        void *align;
    } buf;
    int32_t rc;
    memset(buf.bytes, 0, sizeof buf.bytes);
    rc = service1(0, x->lookup, (srv_entry *)(void *)buf.bytes);
    if (rc != 0) {
        fprintf(stderr, "service1(%s): %d\n", x->lookup != NULL ? x->lookup : "(default)", (int)rc);
        ++failures;
        return;
    }
    expect_text(buf.bytes, 0, x->name, "name");
    expect_text(buf.bytes, 129, x->protocol, "protocol");
    expect_text(buf.bytes, 146, x->family, "family");
    expect_text(buf.bytes, 155, x->transport, "transport");
    expect_text(buf.bytes, 164, x->host, "host");
    expect_text(buf.bytes, 421, x->service, "service");
    expect_text(buf.bytes, 550, x->options, "options");
}

int main(void)
{
    static const struct expected rows[] = {
        {"tcpserver", "tcpserver", "vksoctcp", "vk", "soctcp", "127.0.0.1", "9088", ""},
        {"pipeserver", "pipeserver", "vzipcpip", "vz", "ipcpip", "localhost", "srvexec", ""},
        {NULL, "fromsettings", "vksoctcp", "vk", "soctcp", "127.0.0.2", "9090", "k=0"},
    };
    char dir[] = "/tmp/srventry_abi_XXXXXX";
    char path[sizeof dir + 64];
    size_t i;
    if (sizeof(srv_entry) != 816) {
        fprintf(stderr, "srv_entry is %zu bytes\n", sizeof(srv_entry));
        return 1;
    }
    if (mkdtemp(dir) == NULL || setenv("VELMKIT_REGISTRY_DIR", dir, 1) != 0) {
        perror("scratch registry");
        return 1;
    }
    if (write_server("tcpserver", "127.0.0.1", "9088", "vksoctcp") != 0 ||
        write_server("pipeserver", "localhost", "srvexec", "vzipcpip") != 0) {
        fprintf(stderr, "cannot write the registry fixtures\n");
        ++failures;
    }
    if (vlm_putenv("VELMORTASERVER=fromsettings") != 0 || vlm_putenv("WIN32HOST=127.0.0.2") != 0 ||
        vlm_putenv("WIN32SERVICE=9090") != 0 || vlm_putenv("WIN32PROTOCOL=vksoctcp") != 0 ||
        vlm_putenv("WIN32OPTIONS=k=0") != 0) {
        fprintf(stderr, "vlm_putenv refused a setting\n");
        ++failures;
    }
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        check(&rows[i]);

    snprintf(path, sizeof path, "%s/machine-registry.txt", dir);
    unlink(path);
    snprintf(path, sizeof path, "%s/machine-registry.txt.lock", dir);
    unlink(path);
    rmdir(dir);
    if (failures == 0)
        printf("srv_entry: every field at its offset\n");
    return failures == 0 ? 0 : 1;
}
