// The C interface: argument checks, then straight to the C++ side. No
// exception leaves here.
#include "brisa64.h"

#include "build_config.h"
#include "call_cache.h"
#include "decoder.h"
#include "gfsk.h"
#include "message.h"

namespace
{

// Runs body and turns any exception into fallback, so a C caller sees a failure as an ordinary
// return value. It is noexcept because an exception must not unwind into foreign frames.
template <typename R, typename F> R guarded(R fallback, F &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// The variant for calls with no result: an exception is swallowed and the caller is not told.
template <typename F> void guarded_void(F &&body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

// Packs with the given packer, then renders; -1 when either refuses.
template <typename Pack>
int32_t encode_audio(Pack &&pack, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                     int32_t freq) noexcept
{
    return guarded<int32_t>(-1, [&] {
        // The packer runs inside the guard too, so a throw while packing also gives -1. When
        // packing is refused, rendering is never reached and outbuf stays as it was.
        payload77 payload{};
        if (pack(&payload) != FTX_MESSAGE_RC_OK)
            return -1;
        return render_tones_gfsk(&payload, protocol, outbuf, maxsamples, freq);
    });
}

} // namespace

extern "C" {

BRISA64_API int32_t ft8d_sample_rate(void)
{
    return FTX_SAMPLE_RATE;
}

BRISA64_API ft8d_decoder *ft8d_create(int32_t protocol)
{
    // Null covers both ways to fail, a failed setup inside decoder_create and an exception, so
    // callers need one check.
    return guarded<ft8d_decoder *>(nullptr, [&] { return decoder_create(protocol); });
}

BRISA64_API void ft8d_destroy(ft8d_decoder *h)
{
    if (h)
        guarded_void([&] { decoder_destroy(h); });
}

BRISA64_API void ft8d_reset(ft8d_decoder *h)
{
    if (h)
        guarded_void([&] { decoder_reset(h); });
}

BRISA64_API int32_t ft8d_process(ft8d_decoder *h, const int16_t *samples, int32_t count)
{
    // Zero here does not mean that no blocks are held: a call with count 0 cannot be used to ask
    // for the number.
    if (!h || !samples || count < 1)
        return 0;
    return guarded<int32_t>(0, [&] { return decoder_process(h, samples, count); });
}

BRISA64_API int32_t ft8d_decode(ft8d_decoder *h, char *outbuf, int32_t outsize)
{
    if (!h || !outbuf || outsize <= 0)
        return 0;
    return guarded<int32_t>(0, [&] { return decoder_decode(h, outbuf, outsize); });
}

BRISA64_API int32_t ft8d_encode(const char *msg, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                                int32_t freq)
{
    if (!msg || !outbuf || maxsamples <= 0)
        return -1;
    return encode_audio([&](payload77 *p) { return ftx_message_encode(p, &kCallCacheHooks, msg); }, protocol,
                        outbuf, maxsamples, freq);
}

BRISA64_API int32_t ft8d_encode_free(const char *msg, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                                     int32_t freq)
{
    if (!msg || !outbuf || maxsamples <= 0)
        return -1;
    // This packer is given no callsign hooks, unlike the other two encoders.
    return encode_audio([&](payload77 *p) { return ftx_message_encode_free(p, msg); }, protocol, outbuf,
                        maxsamples, freq);
}

#if !BRISA64_DEEP
BRISA64_API int32_t ft8d_encode_nonstd(const char *call_to, const char *call_de, const char *extra,
                                       int32_t protocol, int16_t *outbuf, int32_t maxsamples, int32_t freq)
{
    if (!call_to || !call_de || !extra || !outbuf || maxsamples <= 0)
        return -1;
    return encode_audio(
        [&](payload77 *p) { return ftx_message_encode_nonstd(p, &kCallCacheHooks, call_to, call_de, extra); },
        protocol, outbuf, maxsamples, freq);
}

BRISA64_API int32_t ft8d_set_sic(int32_t enabled)
{
    // Stored as exactly 0 or 1 because sic_enabled() compares with 1: an argument of 5 is stored
    // and returned as 1.
    const int32_t value = enabled != 0 ? 1 : 0;
    // The flag is shared by every handle and may be read while a decode is under way, hence the
    // atomic store.
    g_ft8d_sic_enabled.store(value);
    return value;
}
#endif

BRISA64_API const char *ft8d_version(void)
{
    return BRISA64_VERSION;
}

} // extern "C"
