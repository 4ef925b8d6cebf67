// BPSK's side of the carrier capture: where the clicked signal is, from the
// idle's two lines or the spread of data in the spectrum averaged over a
// few blocks, whether another signal stands beside it, and a station
// sweeping across the band that the carrier must not follow.
#pragma once

class CRxSet;
struct StgFFTParams;

namespace stg
{

// BPSK moves the carrier only this far or further: nearer, the
// phase-locked loop pulls in by itself (a signal 3 Hz off at -7 dB it
// keeps too loosely to read the first word well). The idle's two lines
// place the signal within a fraction of a hertz; the spread spectrum of
// data, whose power balance noise tilts, only within several.
constexpr double kBpskIdleMinStep = 2.0;
constexpr double kBpskDataMinStep = 10.0;
// Bits BPSK's decoder lets pass after the capture has moved the carrier
// before it frames a word again: the loop's jump reads as a stray bit, in
// noise a few bits after the move.
constexpr int kBpskSettleBits = 8;
// Blocks the BPSK carrier loop is locked on a signal (counted up by one a
// block it is, down by one a block it is not) that say it reads one: they
// open the squelch whatever the level, and a neighbour the capture sees
// meanwhile is remembered. A single block says nothing: noise alone locks
// it one block in hundreds, and so does the onset of an unmodulated line at
// the carrier (clicked 15 Hz below a station, on its idle's lower line, as
// the idle began) while the lock measure's mean along the axis lags.
constexpr int kBpskLockedOpen = 3;
// BPSK moves up to this far slide the carrier under the loop.
constexpr double kBpskSlideHz = 6.0;
// Hz around where such a station is now that the capture keeps away from.
constexpr double kBpskDriftKeep = 8.0;

struct BpskEstimate {
    double hz = 0.0; // 0: none
    bool idle = false;
    bool strong = false;    // the idle's weaker line stands well over the noise
    bool confirmed = false; // this block alone shows the idle where the average does
    bool alone = true;      // no other signal stands out near enough to be taken for it
    bool others = false;    // another signal stands out in the window
    bool nearest = false;   // the signal nearest the click, of several in the window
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

// Follows the estimates block by block (c, 0 for none; others: the window
// showed another signal beside it) and keeps the carrier off a station
// moving steadily across the band.
void TrackDrift(CRxSet &rx, double c, bool others, const StgFFTParams &p);

} // namespace stg
