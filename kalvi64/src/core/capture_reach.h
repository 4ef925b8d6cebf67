// The reach of a click and the steps every mode's capture shares: how far
// from where the channel was set a signal may lie to be the clicked one,
// the centre of a narrow signal near the carrier, and what a move of the
// carrier restarts. The captures of each mode call in here; nothing here
// calls back into them.
#pragma once

#include "core/capture_rules.h"

class CRxSet;
struct StgFFTParams;

namespace stg
{

// Whether hz lies within the capture's reach of where the channel was set.
bool WithinReach(const CRxSet &rx, double hz);

// The centre of a signal near f: the power centroid of the band that
// stands out of the window f +- (capture width + the signal's half width
// + beyond), with sub-bin resolution; 0 when no signal stands out or what
// does is wider than the signal.
double CaptureFreq(const int *sp, const StgFFTParams &p, const CRxSet &rx, int f, double beyond = 0.0);

// How far (Hz) a BPSK or QPSK carrier may go from where the over the
// capture holds was held, while that over is on the air.
double HeldReach(const CRxSet &rx);

// Whether a BPSK or QPSK carrier at hz stays within its held over's reach
// (or no over is held).
bool WithinHeld(const CRxSet &rx, double hz);

// Whether a QPSK carrier moved off the click holds another mode's signal:
// its decoder has read it badly, and never well, for long enough.
bool ReadsAnotherMode(const CRxSet &rx);

// The carrier has been moved to f: the frequency control and the capture
// start again from there, and a QPSK decoder gets its symbols to pull in.
void CarrierMoved(CRxSet &rx, double f);

// The capture moved the carrier from `from` to `to`. Further than a slide
// off the click, a BPSK or QPSK31 carrier is tentative: until no signal
// nearer the click has shown beside it for a few seconds, what it decodes
// is held back. A jump while it is (not a slide) drops what was held.
// Other modes' carriers are placed for good.
void CarrierPlaced(CRxSet &rx, double from, double to);
// Jumps a BPSK carrier to `to` (not a slide under the loop): the bits of
// the loop's jump are let pass, and the capture and the frequency control
// start again from there. Returns where the carrier was.
double JumpBpskCarrier(CRxSet &rx, double to);
// Moves a BPSK carrier to `to`: slid under the loop within a slide of
// where it is, jumped further.
void MoveBpskCarrier(CRxSet &rx, double to);

} // namespace stg
