/* Kalvi64: keyboard digital-modes modem engine, C interface. */
#ifndef KALVI64_H
#define KALVI64_H

#if defined(__GNUC__)
#define KALVI64_API __attribute__((visibility("default")))
#else
#define KALVI64_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
