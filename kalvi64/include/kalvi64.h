/* Kalvi64: keyboard digital-modes modem engine, C interface.
 *
 * One object type, the modem engine, behind an opaque handle. Every call
 * accepts a null handle and then does nothing (results 0, SendText -1).
 * Integer arguments are kept as 16-bit values: a value outside
 * -32768..32767 wraps before any range test, and channel indexes are
 * compared unsigned, so a negative index is out of range.
 *
 * There is no engine thread: every callback runs inside Kalvi64_Dispatch on
 * the thread that calls it. Wait for Kalvi64_GetEventFd to become readable,
 * then call Kalvi64_Dispatch.
 *
 * Keying: Kalvi64_Destroy, or Kalvi64_SetActive (p, 0), while transmitting
 * reports no ptt (0). The host must release its transmitter itself.
 */
#ifndef KALVI64_H
#define KALVI64_H

#include <stdint.h>

#if defined(__GNUC__)
#define KALVI64_API __attribute__((visibility("default")))
#else
#define KALVI64_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Mode of a channel. */
enum KalviMode {
    KALVI_MODE_GMSK = 0,
    KALVI_MODE_FSK = 1,
    KALVI_MODE_FSKW = 2,
    KALVI_MODE_BPSK = 3,
    KALVI_MODE_bpsk = 4,
    KALVI_MODE_RTTYL = 5,
    KALVI_MODE_RTTYU = 6,
    KALVI_MODE_MFSKL = 7,
    KALVI_MODE_MFSKU = 8,
    KALVI_MODE_QPSKL = 9,
    KALVI_MODE_QPSKU = 10
};

/* Transmit state. */
enum KalviTxState {
    KALVI_TX_RECEIVING = 0,
    KALVI_TX_SENDING = 1,
    KALVI_TX_SENDING_REQRX = 2,
    KALVI_TX_DRAINING = 3,
    KALVI_TX_TONE = 4
};

/* Codes of the error callback. 4 (keying port) is never produced. */
enum KalviError { KALVI_ERROR_SOUND_LOST = 1, KALVI_ERROR_SOUND_OPEN = 3, KALVI_ERROR_PORT = 4 };

/* Character sets. */
enum {
    KALVI_CHARSET_ANSI = 0,
    KALVI_CHARSET_SHIFTJIS = 128,
    KALVI_CHARSET_HANGUL = 129,
    KALVI_CHARSET_JOHAB = 130,
    KALVI_CHARSET_GB2312 = 134,
    KALVI_CHARSET_BIG5 = 136
};

/* Callbacks: the first argument is always the record's ctx. Pointers handed
 * to a callback are valid only during the call. */
typedef void (*TKalviRxCharCb)(void *ctx, int channel, const char *text, int code);
typedef void (*TKalviTxStateCb)(void *ctx, int state);
typedef void (*TKalviPTTCb)(void *ctx, int on);
typedef void (*TKalviRxCarrierCb)(void *ctx, int channel, int freq);
typedef void (*TKalviDrawFFTCb)(void *ctx, int count, const int *values);
typedef void (*TKalviDrawWaveCb)(void *ctx, int count, const int *first, const int *second);
typedef void (*TKalviGetTxCharCb)(void *ctx, int16_t *code);
typedef void (*TKalviErrorCb)(void *ctx, int code);
typedef void (*TKalviModeCb)(void *ctx, int channel, int mode, const char *name);
typedef void (*TKalviSpeedCb)(void *ctx, int channel, double speed);
typedef void (*TKalviTxCarrierCb)(void *ctx, int freq);
typedef void (*TKalviNETCb)(void *ctx, int on);
typedef void (*TKalviTimingCb)(void *ctx, int channel, int value, int unit);
typedef void (*TKalviPlayBackCb)(void *ctx, int state);
typedef void (*TKalviClockAdjustCb)(void *ctx, const void *frame);

/* 16 pointer-sized slots; a null slot is skipped. playback and clockadjust
 * never fire. */
typedef struct TKalviCallbacks {
    TKalviRxCharCb rxchar;
    TKalviTxStateCb txstate;
    TKalviPTTCb ptt;
    TKalviRxCarrierCb rxcarrier;
    TKalviDrawFFTCb drawfft;
    TKalviDrawWaveCb drawwave;
    TKalviGetTxCharCb gettxchar;
    TKalviErrorCb error;
    TKalviModeCb mode;
    TKalviSpeedCb speed;
    TKalviTxCarrierCb txcarrier;
    TKalviNETCb net;
    TKalviTimingCb timing;
    TKalviPlayBackCb playback;
    TKalviClockAdjustCb clockadjust;
    void *ctx;
} TKalviCallbacks;

KALVI64_API void *Kalvi64_Create(void);
KALVI64_API void Kalvi64_Destroy(void *p);
KALVI64_API void Kalvi64_SetCallbacks(void *p, const TKalviCallbacks *cb);
KALVI64_API void Kalvi64_SetActive(void *p, int active);
KALVI64_API void Kalvi64_SetMode(void *p, int index, int mode);
KALVI64_API void Kalvi64_SetSpeed(void *p, int index, double speed);
KALVI64_API void Kalvi64_SetRxCarrier(void *p, int index, int freq);
KALVI64_API void Kalvi64_SetAFC(void *p, int index, int on);
KALVI64_API void Kalvi64_SetNET(void *p, int on);
KALVI64_API void Kalvi64_SetReqRX(void *p, int on);
KALVI64_API void Kalvi64_SetCharset(void *p, int index, int charset);
KALVI64_API void Kalvi64_SetAFCLevel(void *p, int level);
KALVI64_API void Kalvi64_SetAFCWidth(void *p, int width);
KALVI64_API void Kalvi64_SetCollectType(void *p, int ctype);
KALVI64_API void Kalvi64_SetRXEnabled(void *p, int index, int on);
KALVI64_API void Kalvi64_SetSQLevel(void *p, int index, int level);
KALVI64_API void Kalvi64_SetTX(void *p, int on);
KALVI64_API int Kalvi64_SendText(void *p, const char *text);
KALVI64_API void Kalvi64_AddNotch(void *p, int freq);
KALVI64_API void Kalvi64_DeleteNotch(void *p, int index);
KALVI64_API int Kalvi64_GetNumNotches(void *p);
KALVI64_API int Kalvi64_GetNotchFreq(void *p, int index);
KALVI64_API int Kalvi64_SetSendSingleTone(void *p, int on);
KALVI64_API void Kalvi64_SetModGain(void *p, int gain);
KALVI64_API int Kalvi64_GetModGain(void *p);
KALVI64_API int Kalvi64_GetDefaultCharset(void *p);
KALVI64_API void Kalvi64_SendTone(void *p);
KALVI64_API int Kalvi64_GetSN(void *p, int index);
KALVI64_API int Kalvi64_GetSQ(void *p, int index);
KALVI64_API int Kalvi64_GetTX(void *p);
KALVI64_API int Kalvi64_GetTxState(void *p);
KALVI64_API int Kalvi64_GetFFT(void *p, int *outData, int max);

/* Event loop of the engine: readable while posted work or due timers wait. */
KALVI64_API int Kalvi64_GetEventFd(void *p);
/* Runs what was pending when called; callbacks run from here. */
KALVI64_API void Kalvi64_Dispatch(void *p);
/* inWav: 16-bit 11025 Hz WAV to record from ("" = silence), one block per
 * dispatch, then silence after its end; outWav: file the transmitted audio
 * goes to ("" = dropped); both null: the sound card. A file that cannot be
 * read or written behaves as a missing device (drawfft 0, then error 3).
 * Called from inside a callback it takes effect when the callback returns. */
KALVI64_API void Kalvi64_SetSoundFiles(void *p, const char *inWav, const char *outWav);

#ifdef __cplusplus
}
#endif

#endif
