// Host-name services of the operating-system layer.
#ifndef CLIENTRT_OSLIB_HOST_NAMES_H
#define CLIENTRT_OSLIB_HOST_NAMES_H

// Whether the socket library was started for a host or service lookup.
bool sock_lib_started();
// Releases the socket library when it was started and marks it not started.
void sock_lib_release();

#endif
