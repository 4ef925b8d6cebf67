// The carrier capture: a signal found in the block spectrum near the
// carrier, too far off for the demodulator's own loops, is brought onto
// the carrier when blocks in a row agree on where it is. BPSK reads the
// idle's two lines and the spread of data (capture_bpsk), QPSK adds its
// decoder's reading (capture_qpsk), GMSK and FSK take the band's centre of
// power in the first seconds of an over.
#pragma once

class CRxSet;
struct StgFFTParams;

namespace stg
{

// The usual pull: a signal within this many Hz of where the channel was
// set is brought onto the carrier; one further off is another station.
constexpr int kCaptureHz = 25;
constexpr double kCaptureAgree = 2.0; // Hz between two blocks' estimates

// Whether hz lies within the capture's reach of where the channel was set.
bool WithinReach(const CRxSet &rx, double hz);
// Blocks (ten seconds) the capture remembers a neighbour it saw beside the
// clicked station: meanwhile it moves the carrier no further than the loop
// would pull by itself (BPSK), or never towards that side (QPSK).
constexpr int kNeighbourBlocks = 54;

// The centre of a signal near f: the power centroid of the band that
// stands out of the window f +- (capture width + the signal's half width
// + beyond), with sub-bin resolution; 0 when no signal stands out or what
// does is wider than the signal.
double CaptureFreq(const int *sp, const StgFFTParams &p, const CRxSet &rx, int f, double beyond = 0.0);

// The carrier has been moved to f: the frequency control and the capture
// start again from there, and a QPSK decoder gets its symbols to pull in.
void CarrierMoved(CRxSet &rx, double f);

// One block of the capture of a PSK, GMSK or FSK channel whose carrier is
// f (whole Hz), open 1 while its squelch is open; true when BPSK's idle
// shows off the carrier and the carrier has not been moved onto it yet.
bool CaptureCarrier(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, int open);

} // namespace stg
