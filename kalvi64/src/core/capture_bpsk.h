// BPSK's side of the carrier capture: where the clicked signal is, from the
// idle's two lines or the spread of data in the spectrum averaged over a
// few blocks, whether another signal stands beside it, and a station
// sweeping across the band that the carrier must not follow.
#pragma once

class CRxSet;
struct StgFFTParams;

namespace stg
{

struct BpskEstimate {
    double hz = 0.0; // 0: none
    bool idle = false;
    bool strong = false;    // the idle's weaker line stands well over the noise
    bool confirmed = false; // this block alone shows the idle where the average does
    bool alone = true;      // no other signal stands out near enough to be taken for it
    bool others = false;    // another signal stands out in the window
    bool nearest = false;   // the signal nearest the click, of several in the window
    double other = 0.0;     // Hz of the strongest other signal beside data, 0 for none
    double held = 0.0;      // power over the noise on the weaker side of the held over (or the carrier)
    bool heldClear = false; // and that side stands clearly out of the noise
};

// The estimate of this block (the channel keeps the spectra of the blocks
// before it for the next ones).
BpskEstimate BpskCaptureFreq(CRxSet &rx, const int *sp, const StgFFTParams &p, int f);

// Of several signals in the capture's window the one nearest the click,
// when the others lie far enough from the click to tell them apart, from
// the spectrum averaged over a few blocks (kept in the channel as BPSK's
// estimate keeps it); Hz, 0 for none. QPSK's data spreads as BPSK's does;
// from 62.5 Bd its width reaches as far as the neighbours lie, and the
// signal is read by its centre of power near the click instead. `beyond`:
// where such a search found a signal further off than the capture's reach
// (another station), 0 for none.
double NearestCaptureFreq(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, double &beyond);

// What shows of a PSK over held at hz in the spectra the capture keeps
// (this block's and the ones before it): the power over the noise on the
// weaker side of its middle (`held`), and whether that stands clearly out
// of the noise.
void HeldSide(const CRxSet &rx, const StgFFTParams &p, double hz, double &held, bool &clear);

// Follows the estimates block by block (c, 0 for none; others: the window
// showed another signal beside it) and keeps the carrier off a station
// moving steadily across the band.
void TrackDrift(CRxSet &rx, double c, bool others, const StgFFTParams &p);

} // namespace stg
