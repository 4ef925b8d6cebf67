// Decode passes over one slot's spectrogram.
#include "decode_passes.h"

#include <cstring>

#include "call_cache.h"
#include "candidates.h"
#include "decode_candidate.h"
#include "subtract.h"

bool decoded_list::add(const payload77 &message)
{
    for (int i = 0; i < count; ++i)
        if (std::memcmp(payloads[i], message.payload, FTX_PAYLOAD_BYTES) == 0)
            return false;
    if (full())
        return false;
    std::memcpy(payloads[count++], message.payload, FTX_PAYLOAD_BYTES);
    return true;
}

decode_pass_result ftx_decode_pass(monitor_state *mon, const decode_pass_params &params,
                                   decoded_list &decoded, DecodeOutput &out)
{
    decode_pass_result result;
    sync_candidate candidates[FTX_MAX_CANDIDATES];
    const int max = params.max_candidates < FTX_MAX_CANDIDATES ? params.max_candidates : FTX_MAX_CANDIDATES;
    const int found = ftx_find_candidates(&mon->wf, max, candidates, params.min_score);
    ftx_begin_decode_pass(mon, decoded.count == 0);
    for (int i = 0; i < found && !decoded.full(); ++i) {
        const sync_candidate &c = candidates[i];
        payload77 message{};
        decode_status status{};
        if (!ftx_decode_candidate_at(mon, &c, params.max_iterations, &message, &status))
            continue;
        if (!decoded.add(message))
            continue;
        char text[FTX_MESSAGE_TEXT_SIZE];
        if (ftx_message_decode(&message, &kCallCacheHooks, text, sizeof text) != FTX_MESSAGE_RC_OK)
            continue;
        const float snr = ftx_candidate_snr(&mon->wf, &c);
        if (!out.add(snr, ftx_decoded_time(mon, &c, status), ftx_decoded_freq(mon, &c, status), text)) {
            result.output_full = true;
            break;
        }
        if (params.subtract && snr >= FTX_SUBTRACT_MIN_SNR) {
            ftx_subtract_signal(&mon->wf, &c, &message);
            result.subtracted = true;
        }
    }
    return result;
}

int32_t ftx_decode_passes(monitor_state *mon, DecodeOutput &out, bool deep, bool (*sic_enabled)())
{
    decoded_list decoded;
    if (deep) {
        ftx_decode_pass(mon, FTX_DEEP_PASS, decoded, out);
        return out.lines();
    }
    const decode_pass_result first = ftx_decode_pass(mon, FTX_PASS1, decoded, out);
    if (first.subtracted && sic_enabled && sic_enabled())
        ftx_decode_pass(mon, FTX_PASS2, decoded, out);
    return out.lines();
}
