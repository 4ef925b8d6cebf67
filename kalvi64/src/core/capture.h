// The carrier capture: what a click means.
//
// The click names the signal nearest to it, within the mode's pull range,
// that the mode's own detector confirms: for BPSK and QPSK the two lines
// of its idle or the hump of its data at the symbol rate, for RTTY both
// tones at the shift, for MFSK the tone set. Nearer wins over stronger: a
// stronger station further from the click than the pull is another
// station, and the signal nearer the click is sought without it. Once the
// carrier holds an over, the capture does not move it to another signal
// before that over ends. For BPSK and QPSK an over is held once the loop
// (QPSK: its decoder, reading it well) has held it for a few blocks; it
// ends when for two seconds neither holds it nor does its own power show
// on both sides of where it was held; another signal is one whose middle
// lies beyond the over's idle line, unless it is nearer the click. A QPSK
// carrier's smaller steps (its decoder's tracking and turns, the band's
// centre) keep it within the decoder's own pull of where the over was
// held: a station coming on inside the over's width cannot be read
// through, and then nothing, not that station, is printed. Where the rule cannot tell which
// signal the click names (two signals alike near it, or one that no
// detector confirms), the carrier stays where it is. A BPSK or QPSK31
// carrier the capture moves further than a slide off the click (QPSK31:
// onto an idle too) is only tentative: the
// signal it took may have been the nearest only until the clicked station
// came on. For a few seconds what it decodes is held back; a signal nearer
// the click showing beside it meanwhile takes the carrier and what was held
// is dropped, else it is printed; the station so left is not taken again
// for that click, nor does QPSK's band-centre step go towards it. (From
// 62.5 Bd a QPSK signal's own width reaches its neighbours: the image beside
// it does not part them.) A QPSK carrier the capture moved off the click onto a
// signal its decoder then reads as no QPSK code holds another mode's
// signal (BPSK's idle is QPSK's, its data is not): the mode's detector
// does not confirm it, and the signal beside it nearer the click is sought
// the same way. Where the capture cannot tell, it prints nothing rather
// than another station's text.
//
// Each mode follows it through its own capture: BPSK (capture_bpsk) and
// QPSK (capture_qpsk, idle_pair) move the carrier here once blocks in a
// row agree on where the named signal is; RTTY (capture_rtty) once three
// blocks agree on a tone pair; MFSK (mfsk_catch) onto its own idle tone or
// a tone of its own data. GMSK and FSK take the band's centre of power in
// the first seconds of an over. The pull ranges and the thresholds are in
// capture_rules, the steps the modes share in capture_reach.
#pragma once

#include "core/capture_reach.h"

class CRxSet;
struct StgFFTParams;

namespace stg
{

// One block of the capture of a PSK, GMSK or FSK channel whose carrier is
// f (whole Hz), open 1 while its squelch is open; true when BPSK's idle
// shows off the carrier and the carrier has not been moved onto it yet.
bool CaptureCarrier(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, int open);

} // namespace stg
