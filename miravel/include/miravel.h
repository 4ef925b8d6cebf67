/* Miravel: reception-report client, C interface.
 *
 * One reporter per process. Each accepted report goes out at once as one
 * IPFIX datagram over UDP to the collector given at initialisation; the same
 * station on the same band is held back for 30 minutes after a report that
 * went out. Every function returns 0 or -1 and leaves a status text behind
 * (read it with ReporterGetInformation); nothing else leaves the library.
 *
 * Texts of the plain forms are UTF-16 (char16_t code units, NUL-terminated).
 * The forms with the suffix STD take 8-bit texts, each byte standing for the
 * UTF-16 unit of the same value.
 *
 * Key/value lists: key, NUL, value, NUL, key, NUL, value, NUL, ... and one
 * more NUL where the next key would start (an empty key ends the list).
 * Keys are matched on their letters, digits and underscores only, without
 * regard to letter case ("call", "CALL" and "Call," are one key).
 *   heard station:     CALL (required), GRIDSQUARE, MODE, FREQ (MHz, kHz or
 *                      Hz by magnitude), QSO_DATE (YYYYMMDD), TIME_ON
 *                      (HHMMSS, UTC), SNR (dB)
 *   receiving station: STATION_CALLSIGN (required), MY_GRIDSQUARE,
 *                      PROGRAMID, PROGRAMVERSION, MY_ANTENNA
 *
 * The functions serialise on one process-wide lock; call them from any
 * thread.
 */
#ifndef MIRAVEL_H
#define MIRAVEL_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define MIRAVEL_API __attribute__((visibility("default")))
#else
#define MIRAVEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by ReporterGetStatistics; texts end with a NUL and are cut to fit. */
typedef struct ReporterStatistics {
    char16_t host[256];        /* host of the last initialisation (or the built-in one) */
    char16_t port[32];         /* its port text */
    int32_t initialized;       /* 1 while initialised, else 0 */
    uint32_t sent;             /* datagrams sent */
    uint32_t heldBack;         /* reports held back */
    uint32_t errors;           /* reports refused for a missing callsign, plus failed sends */
    int32_t now;               /* current time at the call, seconds since 1970-01-01 UTC */
    int32_t reserved;          /* always 0 */
    char16_t lastCallsign[24]; /* heard station of the last datagram sent */
    uint32_t lastSize;         /* bytes of the last datagram sent */
    uint32_t totalBytes;       /* bytes of all datagrams sent */
    uint32_t sent2;            /* same count as sent */
    uint32_t sent3;            /* same count as sent */
} ReporterStatistics;

/* Opens the reporter towards host:port (UDP, IPv4). A null or empty host
 * means the public collector, a null or empty port "4739". Starts afresh
 * each time: new socket, new ids, empty hold-back table. */
MIRAVEL_API int32_t ReporterInitialize(const char16_t *host, const char16_t *port);
/* Reports one heard station (remote list) as received by the local station
 * (local list). The low three bits of flags go into the report. Returns 0
 * when the report was sent or held back, -1 when refused or not sent. */
MIRAVEL_API int32_t ReporterSeenCallsign(const char16_t *remote, const char16_t *local, uint32_t flags);
/* Nothing waits to be sent; returns 0. */
MIRAVEL_API int32_t ReporterTickle(void);
/* Copies the status text into buffer (size in units, NUL included). */
MIRAVEL_API int32_t ReporterGetInformation(char16_t *buffer, uint32_t size);
/* Fills the record; a null pointer is ignored. */
MIRAVEL_API int32_t ReporterGetStatistics(ReporterStatistics *statistics);
/* Closes the socket. The hold-back table and the counters stay. */
MIRAVEL_API int32_t ReporterUninitialize(void);

MIRAVEL_API int32_t ReporterInitializeSTD(const char *host, const char *port);
MIRAVEL_API int32_t ReporterSeenCallsignSTD(const char *remote, const char *local, uint32_t flags);
MIRAVEL_API int32_t ReporterTickleSTD(void);
/* Writes the low byte of each unit of the status text (size in bytes). */
MIRAVEL_API int32_t ReporterGetInformationSTD(char *buffer, uint32_t size);
MIRAVEL_API int32_t ReporterGetStatisticsSTD(ReporterStatistics *statistics);
MIRAVEL_API int32_t ReporterUninitializeSTD(void);

#ifdef __cplusplus
}
#endif

#endif
