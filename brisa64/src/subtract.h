// Interference cancellation: taking a decoded signal out so that weaker
// signals under or beside it can be found by later candidates.
#pragma once

#include <cstdint>

#include "candidates.h"
#include "message.h"
#include "monitor.h"

// Byte-spectrogram form, for a spectrogram without its audio: rebuilds the
// tone sequence of the payload and lowers, in every sub-step row of each of
// its blocks, the byte of the sent tone to 1/32 of its excess over the tone
// range's minimum and its neighbours to 1/2, 1/4 and 1/8.
void ftx_subtract_signal(spectrogram *wf, const sync_candidate *c, const payload77 *message);

// Where a signal was found in the audio by ftx_subtract_waveform.
struct waveform_fit {
    double start = 0; // first sample of the transmission, fractional samples from audio[0]
    double freq = 0;  // tone 0, Hz
    double power = 0; // mean power of the subtracted waveform, in audio units squared
};

// Waveform form: renders the payload's transmission again (protocol 1 FT8,
// 0 FT4), aligns it in time (within half a symbol of start_s, seconds from
// audio[0]) and frequency (within a bin of freq_hz, tone 0) to the audio,
// follows its complex amplitude over a few symbols so that fading signals
// go too, and subtracts it from audio[0..count). Parts of the transmission
// outside the audio are skipped. Returns false (audio untouched) when the
// transmission does not overlap the audio or memory runs out. refined says
// that start_s and freq_hz were refined on the audio already (to a few
// milliseconds and a fraction of a hertz): the alignment then searches only
// close around them.
bool ftx_subtract_waveform(float *audio, int32_t count, int protocol, const payload77 *message, float start_s,
                           float freq_hz, waveform_fit *fit = nullptr, bool refined = false);
