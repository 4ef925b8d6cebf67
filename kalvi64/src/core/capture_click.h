// BPSK's click kept: while a signal reads where the channel was set, read
// there as a receiver with its frequency control off reads it, the carrier
// stays within the loop's own pull of it, whatever its neighbours do to
// the spectrum the capture reads (two stations read as one hump, an idle's
// line paired with a neighbour's) or to the loop's averaged correction.
// Only where nothing reads at the click may the capture take the carrier
// off it (a click 10-20 Hz off a station still goes onto the station).
#pragma once

class CRxSet;

namespace stg
{

// One block of a BPSK channel whose frequency control may move the
// carrier: reads the click, keeps the carrier by what it read, and brings
// a carrier any road took further off back onto it.
void KeepAtClick(CRxSet &rx);

// Whether the carrier may go to hz: no signal reads at the click, or hz
// lies within a slide of where it reads. Nor, while none reads yet, off a
// station coming on at the click whose line already stands out there.
bool ClickAllows(const CRxSet &rx, double hz);

// Where a move ClickAllows refused for a line rising at the click may go
// after all, hz being an idle named nearest the click: onto that idle's
// own line, within the keep of hz, where it stands as steady as the
// capture's place must. 0 for nowhere (or a signal reads at the click).
double IdleLineBesideRising(const CRxSet &rx, double hz);

} // namespace stg
