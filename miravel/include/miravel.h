/* Miravel: reception-report client, C interface. */
#ifndef MIRAVEL_H
#define MIRAVEL_H

#if defined(__GNUC__)
#define MIRAVEL_API __attribute__((visibility("default")))
#else
#define MIRAVEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
