/* Brisa64 / Brisa64x: FT8/FT4 codec, C interface.
 *
 * Brisa64 is the full build, Brisa64x the deep single-pass build. Both export
 * these functions under their plain names; Brisa64x lacks ft8d_encode_nonstd
 * and ft8d_set_sic. Nothing but scalars, 16-bit samples, 8-bit text and one
 * opaque handle crosses this interface, and every failure is a result value
 * (0, -1 or a null handle): no exception ever leaves the library.
 *
 * protocol: non-zero selects FT8, 0 selects FT4. Audio is mono 16-bit PCM at
 * 12000 samples per second.
 *
 * A decoded message is one line "%+05.1f\t%+5.2f\t%5.0f\t%s\n": SNR in dB,
 * time offset in seconds from the first sample fed, audio frequency of the
 * lowest tone in Hz, message text.
 */
#ifndef BRISA64_H
#define BRISA64_H

#include <stdint.h>

#if defined(__GNUC__)
#define BRISA64_API __attribute__((visibility("default")))
#else
#define BRISA64_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque receive handle: one slot of audio in, decoded lines out. */
typedef struct ft8d_decoder ft8d_decoder;

/* 12000: the only sample rate the codec works at. */
BRISA64_API int32_t ft8d_sample_rate(void);

/* A new, empty receive handle; null when memory runs out. */
BRISA64_API ft8d_decoder *ft8d_create(int32_t protocol);
/* Frees the handle and all it owns; null is ignored. */
BRISA64_API void ft8d_destroy(ft8d_decoder *h);
/* Empties the handle for a new slot without freeing it; null is ignored. */
BRISA64_API void ft8d_reset(ft8d_decoder *h);
/* Feeds count samples; returns the spectrogram blocks held so far (0 when an
 * argument is null or count < 1). */
BRISA64_API int32_t ft8d_process(ft8d_decoder *h, const int16_t *samples, int32_t count);
/* Decodes what was fed into outbuf (always NUL-terminated, lines never cut);
 * returns the number of lines written. */
BRISA64_API int32_t ft8d_decode(ft8d_decoder *h, char *outbuf, int32_t outsize);

/* Transmit audio for a message text, starting with the first sample of the
 * first symbol; freq is the audio frequency of tone 0 in Hz. Returns the
 * number of samples (151680 FT8, 60480 FT4) or -1. */
BRISA64_API int32_t ft8d_encode(const char *msg, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                                int32_t freq);
/* As ft8d_encode, but the text is sent as free text only (at most 13
 * characters of blank, 0-9, A-Z and + - . / ?). */
BRISA64_API int32_t ft8d_encode_free(const char *msg, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                                     int32_t freq);
/* Brisa64 only: as ft8d_encode, packed as a message with one nonstandard
 * callsign (call_to hashed, call_de in full; extra "RRR", "RR73", "73" or ""). */
BRISA64_API int32_t ft8d_encode_nonstd(const char *call_to, const char *call_de, const char *extra,
                                       int32_t protocol, int16_t *outbuf, int32_t maxsamples, int32_t freq);
/* Brisa64 only: switches interference cancellation on (non-zero) or off;
 * returns the new setting, 1 or 0. */
BRISA64_API int32_t ft8d_set_sic(int32_t enabled);
/* The static version banner; never freed by the caller. */
BRISA64_API const char *ft8d_version(void);

/* Pointer types for binding the exports by name at run time. */
typedef int32_t (*ft8d_sample_rate_fn)(void);
typedef ft8d_decoder *(*ft8d_create_fn)(int32_t protocol);
typedef void (*ft8d_destroy_fn)(ft8d_decoder *h);
typedef void (*ft8d_reset_fn)(ft8d_decoder *h);
typedef int32_t (*ft8d_process_fn)(ft8d_decoder *h, const int16_t *samples, int32_t count);
typedef int32_t (*ft8d_decode_fn)(ft8d_decoder *h, char *outbuf, int32_t outsize);
typedef int32_t (*ft8d_encode_fn)(const char *msg, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                                  int32_t freq);
typedef int32_t (*ft8d_encode_nonstd_fn)(const char *call_to, const char *call_de, const char *extra,
                                         int32_t protocol, int16_t *outbuf, int32_t maxsamples, int32_t freq);
typedef int32_t (*ft8d_set_sic_fn)(int32_t enabled);
typedef const char *(*ft8d_version_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
