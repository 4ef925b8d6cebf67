// The decode passes behind ft8d_decode: candidates from the spectrogram,
// LDPC decoding, duplicate removal, unpacking, SNR, output lines and, in the
// full build, interference cancellation with a second pass.
#pragma once

#include <cstdint>

#include "decode_output.h"
#include "message.h"
#include "monitor.h"

struct decode_pass_params {
    int max_candidates;
    int min_score;
    int max_iterations;
    bool subtract; // subtract decoded signals of at least -18 dB SNR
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

// Decoded signals below this SNR (dB) stay in the spectrogram.
constexpr float FTX_SUBTRACT_MIN_SNR = -18.0f;

// Brisa64: first pass, and the second pass over the reduced spectrogram.
constexpr decode_pass_params FTX_PASS1 = {256, 6, 50, true};
constexpr decode_pass_params FTX_PASS2 = {96, 9, 50, false};
// Brisa64x: the single deeper pass.
constexpr decode_pass_params FTX_DEEP_PASS = {256, 5, 30, false};

// One pass over the monitor's spectrogram, writing a line per new message.
decode_pass_result ftx_decode_pass(monitor_state *mon, const decode_pass_params &params,
                                   decoded_list &decoded, DecodeOutput &out);

// Every pass of one decode call. deep selects the single deep pass;
// otherwise pass 2 runs when pass 1 subtracted a signal and sic_enabled()
// says yes at that moment. Returns the lines written. The callsign table is
// not aged here.
int32_t ftx_decode_passes(monitor_state *mon, DecodeOutput &out, bool deep, bool (*sic_enabled)());
