// The fatal error of the bind-list interface: the one call of the library that ends the
// process, for a caller that asks for exactly that.
#include "oslib/crt_vector.h"
#include "sqlimt.h"

extern "C" VLM_API void sqli_mt_rerror(const char *text)
{
    if (FILE *err = crtv_stdstreams(2); err != nullptr) {
        crtv_fprintf(err, "\nTARN RUNTIME ERROR\n");
        crtv_fprintf(err, "TARN: %s\n", text != nullptr ? text : "");
        crtv_fflush(err);
    }
    crtv_exit(1);
}
