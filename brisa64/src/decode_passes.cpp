// Decode passes over one slot's spectrogram.
#include "decode_passes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "build_config.h"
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

bool tried_positions::contains(float time, float freq) const
{
    // Positions of one grid match to rounding.
    constexpr float kSame = 1e-3f;
    for (const position &p : list)
        if (std::fabs(p.time - time) < kSame && std::fabs(p.freq - freq) < kSame)
            return true;
    return false;
}

void tried_positions::forget_near(float freq, float spacing)
{
    // A candidate's refinement and demodulation read its tones and two
    // spacings on either side (a little more as it moves); a transmission
    // holds its tones and their skirts.
    const float reach = 9.0f * spacing;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const position &p) { return std::fabs(p.freq - freq) < reach; }),
               list.end());
}

decode_pass_result ftx_decode_pass(monitor_state *mon, const decode_pass_params &params,
                                   decoded_list &decoded, DecodeOutput &out, std::vector<found_signal> *found,
                                   tried_positions *tried)
{
    decode_pass_result result;
    sync_candidate candidates[(FTX_MAX_CANDIDATES + FTX_MAX_CANDIDATES / 2) * FTX_CANDIDATE_POOL];
    const int attempts = std::min(params.max_candidates, FTX_MAX_CANDIDATES);
    // Nothing to pass over yet: the best alone.
    const int max = tried && !tried->list.empty() ? FTX_MAX_CANDIDATES : attempts;
    int attempted = 0;
    // Before anything was tried, a weak signal can have all its Costas
    // symbols among the noise's best and still show in its data symbols:
    // half as many more candidates are taken by both together. (They cost
    // little where the band is busy: an extra is passed over in a band
    // heard already.)
    const int extra = max == attempts ? attempts / 2 : 0;
    const int count = ftx_rank_candidates(
        &mon->wf, candidates,
        ftx_find_candidates(&mon->wf, extra > 0 ? (max + extra) * FTX_CANDIDATE_POOL : max, candidates,
                            params.min_score),
        max, extra);
    ftx_begin_decode_pass(mon, decoded.count == 0);
    for (int i = 0; i < count && attempted < attempts + extra && !decoded.full(); ++i) {
        const sync_candidate &c = candidates[i];
        if (tried) {
            const float at_time = ftx_candidate_time(mon, &c);
            const float at_freq = ftx_candidate_freq(mon, &c);
            // A pass lists a grid position once, so what this pass adds is
            // never met again in it.
            if (tried->contains(at_time, at_freq))
                continue;
            tried->list.push_back({at_time, at_freq});
        }
        ++attempted;
        payload77 message{};
        decode_status status{};
        if (!ftx_decode_candidate_at(mon, &c, params.max_iterations, &message, &status, i >= max))
            continue;
        if (!decoded.add(message))
            continue;
        char text[FTX_MESSAGE_TEXT_SIZE];
        if (ftx_message_decode(&message, &kCallCacheHooks, text, sizeof text) != FTX_MESSAGE_RC_OK)
            continue;
        const float snr = ftx_decoded_snr(mon, &c, status, message);
        const float time = ftx_decoded_time(mon, &c, status);
        const float freq = ftx_decoded_freq(mon, &c, status);
        if (!out.add(snr, time, freq, text)) {
            result.output_full = true;
            break;
        }
        if (found) {
            found->push_back({message, time, freq, snr, status.refined});
        } else if (params.subtract && snr >= FTX_SUBTRACT_MIN_SNR) {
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

namespace
{

// Searches of the cleaned audio after the first look, while something new
// turns up: each round finds what the decodes of the one before hid.
// Brisa64 stops a round earlier: each round rebuilds and searches the
// spectrogram again, and the third finds about one signal in forty of a
// crowded slot.
constexpr int kCleanRounds = BRISA64_DEEP ? 3 : 2;

// The spectrogram of the audio, from an empty frame, into the scratch
// monitor.
void rebuild_spectrogram(monitor_state *scratch, const float *samples, int32_t count)
{
    monitor_reset(scratch);
    std::fill(scratch->last_frame, scratch->last_frame + scratch->nfft, 0.0f);
    for (int32_t at = 0; at + scratch->block_size <= count; at += scratch->block_size)
        monitor_process(scratch, samples + at);
}

} // namespace

int32_t ftx_decode_passes(monitor_state *mon, monitor_state *scratch, DecodeOutput &out, bool deep,
                          bool (*sic_enabled)())
{
    baseband_state *bb = mon->bb;
    const int32_t blocks = mon->wf.num_blocks;
    if (!bb || !scratch || scratch->bb || blocks == 0 || baseband_blocks(bb) < blocks)
        return ftx_decode_passes(mon, out, deep, sic_enabled);
    baseband_use_fed(bb);
    decoded_list decoded;
    std::vector<found_signal> found;
    tried_positions tried;
    if (ftx_decode_pass(mon, deep ? FTX_DEEP_PASS : FTX_PASS1, decoded, out, &found, &tried).output_full)
        return out.lines();
    if (!deep && !(sic_enabled && sic_enabled()))
        return out.lines();

    // Only samples that reached the spectrogram: a partly filled block is
    // not searched either.
    const int32_t count = blocks * mon->block_size;
    float *work = baseband_begin_cleaning(bb);
    // The scratch spectrogram borrows the monitor's audio store for the
    // rounds, reading the cleaned copy; it never owns it.
    struct Borrow {
        monitor_state *scratch;
        baseband_state *bb;
        ~Borrow()
        {
            scratch->bb = nullptr;
            baseband_use_fed(bb);
        }
    } borrow{scratch, bb};
    size_t done = 0;
    for (int round = 0; round < kCleanRounds && found.size() > done; ++round) {
        // Strongest first: each fit then sees less of the others.
        std::sort(found.begin() + static_cast<long>(done), found.end(),
                  [](const found_signal &a, const found_signal &b) { return a.snr > b.snr; });
        for (size_t i = done; i < found.size(); ++i) {
            ftx_subtract_waveform(work, count, mon->wf.protocol, &found[i].message, found[i].time,
                                  found[i].freq, nullptr, found[i].refined);
            // Only the audio around the signal changed: elsewhere the
            // positions tried before would fare as they did.
            tried.forget_near(found[i].freq, 1.0f / mon->symbol_period);
        }
        done = found.size();
        scratch->bb = nullptr;
        rebuild_spectrogram(scratch, work, count);
        // The audio changed: positions tried or decoded on the audio of the
        // round before may decode now.
        baseband_use_cleaned(bb);
        scratch->bb = bb;
        if (ftx_decode_pass(scratch, FTX_CLEAN_PASS, decoded, out, &found, &tried).output_full)
            break;
    }
    return out.lines();
}
