/* Common definitions of the kit's public headers. */
#ifndef VLMDEFS_H
#define VLMDEFS_H

#if defined(__GNUC__)
#define VLM_API __attribute__((visibility("default")))
#else
#define VLM_API
#endif

#ifdef __cplusplus
#define VLM_BEGIN_DECLS extern "C" {
#define VLM_END_DECLS }
#else
#define VLM_BEGIN_DECLS
#define VLM_END_DECLS
#endif

#endif
