// MFSK frequency control from the block spectrum: the decoder's measured
// error or a peak beside the tone set moves the carrier, and the idle that
// leads an over places the tone set before the squelch opens.
#pragma once

class CRxSet;
struct StgFFTParams;

// MFSK frequency control of a channel whose carrier is f (whole Hz): the
// decoder's measured frequency error, or else the strongest spectrum peak
// outside the tone set, gives the carrier; correcting 1 moves it there, 0
// only tracks it. The measurement moves it only once the decoder reads a
// stream, and within a fraction of a tone spacing of where it first read
// it well; the peak only up to the usual pull, only while that side of the
// set is not taken by something steady (another station) and, before the
// decoder reads, only while the set holds a signal.
void DoAFCMFSK(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, int correcting);
// MFSK with the AFC on: a lone steady tone near where the channel's tone
// set puts its idle tone (the over's lead-in), now or as it was clicked,
// moves the carrier so that it is the idle tone; true when it moved.
bool CatchMfskIdle(CRxSet &rx, const int *sp, const StgFFTParams &p, int f);
