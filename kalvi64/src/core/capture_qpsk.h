// QPSK's side of the carrier capture: its estimate of where a signal is,
// the moves its decoder's reading asks for (an eighth or a quarter of the
// symbol rate, where the decoder's frequency measurement folds over), and
// the station beyond the capture's reach it keeps away from.
#pragma once

#include "core/capture_reach.h"

class CRxSet;
struct StgFFTParams;

namespace stg
{

double QpskCaptureFreq(const int *sp, const StgFFTParams &p, CRxSet &rx, int f);
double QpskCaptureStep(CRxSet &rx, double est);
bool QpskTurn(CRxSet &rx, double est);
bool QpskEighth(CRxSet &rx, double est);
bool QpskHalfTurn(CRxSet &rx, double est);
void QpskNoteOther(CRxSet &rx, double c);
// The carrier moves to f (Hz) by one of the decoder's own turns, or by a
// turn tried for it. The idle search goes on from the click while only
// such turns have taken the carrier off it.
void MoveByTurn(CRxSet &rx, double f);
// The carrier is still where the channel was set (the decoder's own
// tracking aside).
bool CarrierAtClick(const CRxSet &rx);
// The decoder has read a signal at the click for longer than the capture
// has seen one half the symbol rate off it there: the station was clicked on.
bool ClickedOnStation(const CRxSet &rx);
// QPSK31's click kept: once the decoder has read the station with the
// carrier still where the channel was set, or the channel read with its
// carrier fixed there has read it better than the carrier's own decoder
// reads where the carrier went, it stays there (one block's part).
void KeepQpskAtClick(CRxSet &rx);
// QPSK31: whether the block spectrum shows another station beside the
// click, remembered for a while (one block's part).
void NoteQpskCrowd(CRxSet &rx, const int *sp, const StgFFTParams &p);
// The carrier back onto the click and kept there: the station is there.
void ReturnQpskToClick(CRxSet &rx);
// Whether the carrier may go to hz: not off a station so kept.
bool QpskKeepAllows(const CRxSet &rx, double hz);
// Where a carrier taken off the click goes back to when a signal nearer
// the click shows at hz (Hz): QPSK31's click, when hz lies within the
// decoder's own pull of it; else hz.
double QpskBackTo(const CRxSet &rx, double hz);
// QPSK31: the carrier (Hz) is on the station an idle named, while that
// station is remembered.
bool OnNamedStation(const CRxSet &rx, double carrier);
// Whether the band around the click, as the idle search's fine spectrum
// reads it now, is as strong either side of hz (Hz) as a signal's data is
// about its carrier; true while that spectrum is not read.
bool QpskHumpAbout(const CRxSet &rx, double hz);

} // namespace stg
