// Decoding one candidate position: bit likelihoods from the byte
// spectrogram, LDPC decoding, CRC check, and the signal-to-noise estimate of
// a decoded signal.
#pragma once

#include <cstdint>

#include "candidates.h"
#include "message.h"
#include "monitor.h"

struct decode_status {
    int ldpc_errors; // unsatisfied parity checks left by the LDPC decoder
    uint16_t crc_extracted;
    uint16_t crc_calculated;
};

// Log-likelihood ratios of the 174 codeword bits at the candidate's position
// (positive for a 1), from the linear tone amplitudes in units of the
// candidate's noise amplitude; symbols outside the filled rows give 0.
void ft8_extract_likelihood(const spectrogram *wf, const sync_candidate *c, float llr[FTX_LDPC_N]);
void ft4_extract_likelihood(const spectrogram *wf, const sync_candidate *c, float llr[FTX_LDPC_N]);
// Scales likelihoods to a variance of 24; a set without spread (all values
// equal, e.g. all zero) is left as it is.
void ftx_normalize_likelihood(float llr[FTX_LDPC_N]);

// True when a codeword with a matching CRC was found at the candidate; the
// payload (unscrambled for FT4) and its hash (the CRC) are then set.
bool ftx_decode_candidate(const spectrogram *wf, const sync_candidate *c, int max_iterations,
                          payload77 *message, decode_status *status);

// Signal-to-noise estimate of a decoded candidate, dB, -24 to +30.
float ftx_candidate_snr(const spectrogram *wf, const sync_candidate *c);

// Time offset of the candidate's first symbol in seconds from the first
// sample fed (the frame latency of the spectrogram rows taken off) and the
// audio frequency of its lowest tone in Hz, as printed in a decode line.
float ftx_candidate_time(const monitor_state *mon, const sync_candidate *c);
float ftx_candidate_freq(const monitor_state *mon, const sync_candidate *c);
