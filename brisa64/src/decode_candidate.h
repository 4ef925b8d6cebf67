// Decoding one candidate position: bit likelihoods from symbol-exact tone
// measurements of the slot's audio (or, without audio, from the byte
// spectrogram), LDPC decoding, CRC check, and the signal-to-noise estimate
// of a decoded signal.
#pragma once

#include <cstdint>

#include "candidates.h"
#include "message.h"
#include "monitor.h"

struct decode_status {
    int ldpc_errors = 0; // unsatisfied parity checks left by the LDPC decoder
    uint16_t crc_extracted = 0;
    uint16_t crc_calculated = 0;
    bool refined = false; // decoded at a refined position in the audio:
    float time = 0;       // its start, s from the first sample
    float freq = 0;       // its tone 0, Hz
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

// The same on the monitor: with the slot's audio held, the candidate is
// refined in time and frequency, aligned on the phase of the whole
// transmission, and decoded from symbol-exact tone measurements, with
// likelihoods read coherently against that phase (when it is steady
// enough to trust), then of one and of several symbols taken jointly in
// turn, and at last, for a clear candidate, by ordered statistics within a
// bound; a candidate that refines to a signal tried before in this pass
// (see baseband_begin_pass) is skipped. Without audio the spectrogram is
// used as above. An extra candidate (one taken beyond the Costas search's
// best) is passed over where its band holds a signal decoded already, and
// takes ordered statistics only with a trusted phase line: such candidates
// lie inside real transmissions a few tones or symbols off, where ordered
// statistics found codewords of no message sent for a fading one.
bool ftx_decode_candidate_at(monitor_state *mon, const sync_candidate *c, int max_iterations,
                             payload77 *message, decode_status *status, bool extra = false);
// Starts a pass of ftx_decode_candidate_at calls. A first pass forgets the
// positions tried before; a later pass over the same audio keeps them, as
// they would only decode (or fail) again.
void ftx_begin_decode_pass(monitor_state *mon, bool first);

// Signal-to-noise estimate of a decoded candidate, dB, -24 to +30.
float ftx_candidate_snr(const spectrogram *wf, const sync_candidate *c);

// The SNR of a decoded candidate as printed: with a refined position, the
// power of its sent tones measured on the audio against the noise power in
// the band around it, referred to 2500 Hz; otherwise ftx_candidate_snr.
float ftx_decoded_snr(monitor_state *mon, const sync_candidate *c, const decode_status &status,
                      const payload77 &message);

// Time offset of the candidate's first symbol in seconds from the first
// sample fed (the frame latency of the spectrogram rows taken off) and the
// audio frequency of its lowest tone in Hz, as printed in a decode line.
float ftx_candidate_time(const monitor_state *mon, const sync_candidate *c);
float ftx_candidate_freq(const monitor_state *mon, const sync_candidate *c);
// The same for a decoded candidate: the refined position when it has one.
float ftx_decoded_time(const monitor_state *mon, const sync_candidate *c, const decode_status &status);
float ftx_decoded_freq(const monitor_state *mon, const sync_candidate *c, const decode_status &status);
