/* The installer services a custom action calls, in the shape of the Windows Installer's:
   properties of the running installation read by name, and the state and information of an
   installed product.  The running installation is a session made from NAME=VALUE pairs (the
   program a package's maintainer scripts call makes one); the installed products come from
   the product table, a text file with one product a line:

       CODE STATE LOCATION

   (a code without blanks, a state number, and the rest of the line the install location;
   blank lines and lines starting with '#' are passed over).  VELMKIT_PRODUCT_TABLE names
   the file, default /var/lib/velmkit/products.txt.  The table decides what an action run as
   root removes, so it is read only when its owner alone may change it (see file_checks.h). */
#ifndef PLATFORM_INSTALLER_H
#define PLATFORM_INSTALLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t plat_msi_handle;

#define PLAT_MSI_SUCCESS 0u
#define PLAT_MSI_INVALID_HANDLE 6u
#define PLAT_MSI_INVALID_PARAMETER 87u
#define PLAT_MSI_MORE_DATA 234u
#define PLAT_MSI_INSTALL_FAILURE 1603u
#define PLAT_MSI_UNKNOWN_PRODUCT 1605u
#define PLAT_MSI_UNKNOWN_PROPERTY 1608u
#define PLAT_MSI_BAD_CONFIGURATION 1610u

#define PLAT_MSI_STATE_INVALIDARG (-2)
#define PLAT_MSI_STATE_UNKNOWN (-1)
#define PLAT_MSI_STATE_ADVERTISED 1
#define PLAT_MSI_STATE_ABSENT 2
#define PLAT_MSI_STATE_DEFAULT 5

/* The product table's setting and its default. */
#define PLAT_MSI_PRODUCT_TABLE_ENV "VELMKIT_PRODUCT_TABLE"
#define PLAT_MSI_PRODUCT_TABLE_DEFAULT "/var/lib/velmkit/products.txt"

/* Makes a session of `count` pairs NAME=VALUE (a later pair of a name replaces an earlier
   one): its handle, or 0 when a pair has no '=' or an empty name.  Two properties are the
   system's own and no pair sets them: "AdminUser" is "1" when the effective user is root
   and empty otherwise, "Version9X" is always empty. */
plat_msi_handle plat_msi_open_session(int count, const char *const *pairs);

/* Ends a session: PLAT_MSI_SUCCESS, or PLAT_MSI_INVALID_HANDLE for a handle that is none. */
uint32_t plat_msi_close_handle(plat_msi_handle h);

/* Reads property `name` of the session into buf of *size bytes (NUL included).  On success
   *size is the value's length without the NUL; an unknown name reads as empty.  With a
   buffer too small the value is cut to fit, *size is its full length and the result is
   PLAT_MSI_MORE_DATA.  PLAT_MSI_INVALID_HANDLE for a handle that is no session,
   PLAT_MSI_INVALID_PARAMETER for a null name or size (buf may be null with *size 0, to ask
   for the length). */
uint32_t plat_msi_get_property(plat_msi_handle h, const char *name, char *buf, uint32_t *size);

/* The installed state of product `code` from the product table: its STATE, or
   PLAT_MSI_STATE_UNKNOWN when the table has no such product or cannot be read, or
   PLAT_MSI_STATE_INVALIDARG for a null or empty code. */
int32_t plat_msi_query_product_state(const char *code);

/* Reads item `property` of installed product `code` into buf, with *size as for
   plat_msi_get_property.  The one item known is "InstallLocation" (PLAT_MSI_UNKNOWN_PROPERTY
   for any other).  PLAT_MSI_INVALID_PARAMETER for a null or empty code, property or size;
   PLAT_MSI_UNKNOWN_PRODUCT when the table has no such product or does not exist;
   PLAT_MSI_BAD_CONFIGURATION when the table holds a line it cannot read, is too large, or
   may be changed by others. */
uint32_t plat_msi_get_product_info(const char *code, const char *property, char *buf,
                                   uint32_t *size);

/* Test seams.  The effective user the session's "AdminUser" asks for: fn, or the process's
   own with null. */
void plat_msi_set_euid_source(int32_t (*fn)(void));
/* Makes every later read of property `name` of session h fail with `error` (0 lifts it):
   PLAT_MSI_SUCCESS, or PLAT_MSI_INVALID_HANDLE. */
uint32_t plat_msi_fail_property(plat_msi_handle h, const char *name, uint32_t error);

#ifdef __cplusplus
}
#endif

#endif
