// The decode passes behind ft8d_decode: candidates from the spectrogram,
// LDPC decoding, duplicate removal, unpacking, SNR, output lines and
// interference cancellation: decoded signals are taken out of the audio and
// the search runs again over what is left.
#pragma once

#include <cstdint>
#include <vector>

#include "decode_output.h"
#include "message.h"
#include "monitor.h"

struct decode_pass_params {
    int max_candidates;
    int min_score;
    int max_iterations;
    bool subtract; // without the audio: lower decoded signals of at least -18 dB SNR in the spectrogram
};

// Payloads that passed the CRC during one decode call, decoded or not.
struct decoded_list {
    static constexpr int kCapacity = 256;
    int count = 0;
    uint8_t payloads[kCapacity][FTX_PAYLOAD_BYTES];

    bool full() const { return count >= kCapacity; }
    // False when the payload was listed already.
    bool add(const payload77 &message);
};

struct decode_pass_result {
    bool subtracted = false;  // at least one signal was subtracted
    bool output_full = false; // a line did not fit and ended the pass
};

// A signal decoded in a pass, where it was found.
struct found_signal {
    payload77 message;
    float time;   // seconds from the first sample
    float freq;   // tone 0, Hz
    float snr;    // dB
    bool refined; // time and frequency refined on the audio, not a spectrogram grid point
};

// Without the audio, decoded signals below this SNR (dB) stay in the
// spectrogram.
constexpr float FTX_SUBTRACT_MIN_SNR = -18.0f;

// Brisa64: first pass, and the second pass over the reduced spectrogram.
constexpr decode_pass_params FTX_PASS1 = {128, 6, 50, true};
constexpr decode_pass_params FTX_PASS2 = {96, 9, 50, false};
// Brisa64x: the single deeper pass.
constexpr decode_pass_params FTX_DEEP_PASS = {256, 5, 30, false};
// Over the audio with the decoded signals taken out: what is left is
// sparse, a few candidates a round cover it (positions tried before where
// nothing changed are passed over). Both builds try as many: in a crowded
// slot half as many lose about three signals in a hundred, most of them
// far from any signal taken out, where the cleaner spectrogram ranks a
// weak station higher than the first look did.
constexpr decode_pass_params FTX_CLEAN_PASS = {32, 5, 30, false};

// Positions already tried on audio that has not changed since: the same
// attempt there would only fail (or decode) again.
struct tried_positions {
    struct position {
        float time; // coarse start, s
        float freq; // coarse tone 0, Hz
    };
    std::vector<position> list;

    bool contains(float time, float freq) const;
    // Forgets the positions whose band reaches a signal at freq (tone 0,
    // Hz) taken out of the audio.
    void forget_near(float freq, float spacing);
};

// One pass over the monitor's spectrogram, writing a line per new message.
// With found, each decoded signal is listed there and the spectrogram is
// left as it is; without, params.subtract lowers decoded signals in it.
// With tried, candidates at a position listed there are passed over
// without counting against params.max_candidates (taken then from the best
// FTX_MAX_CANDIDATES), and every position attempted is added to it.
decode_pass_result ftx_decode_pass(monitor_state *mon, const decode_pass_params &params,
                                   decoded_list &decoded, DecodeOutput &out,
                                   std::vector<found_signal> *found = nullptr,
                                   tried_positions *tried = nullptr);

// Every pass of one decode call over a spectrogram without its audio. deep
// selects the single deep pass; otherwise pass 2 runs when pass 1
// subtracted a signal and sic_enabled() says yes at that moment. Returns the
// lines written. The callsign table is not aged here.
int32_t ftx_decode_passes(monitor_state *mon, DecodeOutput &out, bool deep, bool (*sic_enabled)());
// The same with the slot's audio held by the monitor (what the receive
// handle does): every decoded signal, not only strong ones, is subtracted
// from a copy of the audio, and the search runs again over the spectrogram
// of what is left (built in scratch, a spectrogram-only monitor of the same
// setup), with refinement and demodulation reading the cleaned audio too;
// up to three rounds while something new turns up. Brisa64 does so as its
// pass 2 (after any decode of pass 1, when sic_enabled() says yes), the deep
// pass of Brisa64x always. The monitor's audio and spectrogram are left as
// they are.
int32_t ftx_decode_passes(monitor_state *mon, monitor_state *scratch, DecodeOutput &out, bool deep,
                          bool (*sic_enabled)());
