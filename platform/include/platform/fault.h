/* Fault injection for tests: makes chosen platform services fail on demand. */
#ifndef PLATFORM_FAULT_H
#define PLATFORM_FAULT_H

#ifdef __cplusplus
extern "C" {
#endif

enum plat_fault_point {
    PLAT_FAULT_TLS_ALLOC,
    PLAT_FAULT_MUTEX_CREATE,
    PLAT_FAULT_MUTEX_WAIT,
    PLAT_FAULT_MUTEX_RELEASE,
    PLAT_FAULT_REG_OPEN,       /* opening or creating a registry key: ERROR_NOT_ENOUGH_MEMORY */
    PLAT_FAULT_FILE_OPEN,      /* opening or creating a file (plat_create_file, plat_crt_open,
                                  plat_crt_creat, plat_crt_fopen): too many open files */
    PLAT_FAULT_SOCKET_OPEN,    /* making a socket (plat_socket): WSAEMFILE */
    PLAT_FAULT_OBJECT_ALLOC,   /* allocating an object where a library asks (the C++
                                  interface's implementation objects): no memory */
    PLAT_FAULT_COUNT
};

/* The point lets `skip` more calls succeed, then fails the next `fail` calls (a negative
   `fail` fails every later call).  plat_fault_arm(p, 0, 0) disarms the point. */
void plat_fault_arm(enum plat_fault_point p, int skip, int fail);
void plat_fault_clear_all(void);
/* Used by the platform services: 1 when this call must fail. */
int plat_fault_hit(enum plat_fault_point p);
/* The number of failures the point has given since it was last armed. */
int plat_fault_fired(enum plat_fault_point p);

#ifdef __cplusplus
}
#endif

#endif
