// The folder half of the ownership test of trusted input files (file_checks.cpp), for the
// platform library's own files: the registry store checks the folders of a hive it keeps
// without opening the hive again.
#ifndef PLATFORM_FILE_TRUST_H
#define PLATFORM_FILE_TRUST_H

#include <sys/types.h>

// Whether every folder above the absolute, resolved path belongs to the user euid (the
// process's effective user) or root and neither its group nor others may write it (a
// sticky folder excepted).
bool plat_folders_owner_only(const char *full, uid_t euid);

#endif
