/* Brisa64 / Brisa64x: FT8/FT4 codec, C interface. */
#ifndef BRISA64_H
#define BRISA64_H

#if defined(__GNUC__)
#define BRISA64_API __attribute__((visibility("default")))
#else
#define BRISA64_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
