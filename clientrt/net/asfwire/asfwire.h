// The modes of asfwire: each takes the arguments after its name and returns the exit status.
#ifndef CLIENTRT_NET_ASFWIRE_ASFWIRE_H
#define CLIENTRT_NET_ASFWIRE_ASFWIRE_H

int asfwire_decode(int argc, char **argv);
int asfwire_connect(int argc, char **argv);
int asfwire_listen(int argc, char **argv);
int asfwire_open(int argc, char **argv);
int asfwire_csmcfg(int argc, char **argv);
// A mode's command-line error: that mode's usage on standard error; returns the usage
// status, 2.
int asfwire_mode_usage(const char *name);

#include <string>

// The first line of a file (the password of a login); false when it cannot be read.  The
// caller wipes it with asfwire_wipe once it is used.
bool asfwire_read_password(const char *path, std::string *out);
void asfwire_wipe(std::string *s);

struct asf_conninfo;
struct asf_connitem;
struct evlist;
// The fields of a decoded request or reply as name=value lines, headed by form=FORM.
void asfwire_print_fields(const char *form, const asf_conninfo *ci, const asf_connitem *item,
                          const evlist *env);

#endif
