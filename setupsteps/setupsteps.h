/* The installer's custom actions of the kit's package.  Each takes the handle of the
   running installation and returns its result: 0, 1603 for a failed step (the installation
   is rolled back), or the error of a failed property read. */
#ifndef SETUPSTEPS_H
#define SETUPSTEPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 for root, and for any other user after a notice that the installation will be the
   user's own; 1603 when "AdminUser" cannot be read; 6, 87 or 234 when "Version9X" cannot. */
uint32_t CACheckAdminUser(uint32_t install);

/* Keeps a previous runtime library that this kit's compatibility library would replace:
   when lib/libclientrt07.so under the installation directory ("CustomActionData") is a
   shared object without the export ThisIsTMDll, it is copied to lib/libclientrt07.72x
   beside it.  Always 0. */
uint32_t CACheckInterfaceModuleDll(uint32_t install);

/* Renames demo/c++, incl/c++ and lib/c++ under the installation directory
   ("CustomActionData") to .../cpp, never over an existing one: 0, or 1603. */
uint32_t CARenameLibcppSubDir(uint32_t install);

/* Removes the files the installation leaves behind from the location of the product
   "ProductCode": 0, 1603, or 6, 87 or 234 when "ProductCode" cannot be read. */
uint32_t CARemoveRemainingFiles(uint32_t install);

#ifdef __cplusplus
}
#endif

#endif
