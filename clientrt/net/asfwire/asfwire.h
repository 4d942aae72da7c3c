// The modes of asfwire: each takes the arguments after its name and returns the exit status.
#ifndef CLIENTRT_NET_ASFWIRE_ASFWIRE_H
#define CLIENTRT_NET_ASFWIRE_ASFWIRE_H

int asfwire_decode(int argc, char **argv);
int asfwire_connect(int argc, char **argv);
int asfwire_listen(int argc, char **argv);

struct asf_conninfo;
struct asf_connitem;
struct evlist;
// The fields of a decoded request or reply as name=value lines, headed by form=FORM.
void asfwire_print_fields(const char *form, const asf_conninfo *ci, const asf_connitem *item,
                          const evlist *env);

#endif
