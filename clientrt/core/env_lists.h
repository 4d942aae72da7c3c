// The environment lists that a connect request carries.
#ifndef CLIENTRT_CORE_ENV_LISTS_H
#define CLIENTRT_CORE_ENV_LISTS_H

// Frees the library's cached environment lists (process detach).
void env_lists_free();

#endif
