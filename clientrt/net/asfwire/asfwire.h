// The modes of asfwire: each takes the arguments after its name and returns the exit status.
#ifndef CLIENTRT_NET_ASFWIRE_ASFWIRE_H
#define CLIENTRT_NET_ASFWIRE_ASFWIRE_H

int asfwire_decode(int argc, char **argv);

#endif
