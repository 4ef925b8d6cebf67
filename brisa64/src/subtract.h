// Interference cancellation on the byte spectrogram: a decoded signal's
// tones are pressed down towards the floor of its tone range, so that weaker
// signals under it can be found by later candidates.
#pragma once

#include "candidates.h"
#include "message.h"
#include "monitor.h"

// Rebuilds the tone sequence of the payload and lowers, in every sub-step
// row of each of its blocks, the byte of the sent tone to 1/32 of its excess
// over the tone range's minimum and its neighbours to 1/2, 1/4 and 1/8.
void ftx_subtract_signal(spectrogram *wf, const sync_candidate *c, const payload77 *message);
