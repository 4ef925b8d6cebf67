// BPSK's carrier placed by its line: a station that sends its text from its
// first bit shows no idle, and its data's hump places it only within
// several hertz, where the loop never pulls in; squared, the band shows its
// carrier as a steady line a fraction of a hertz wide, data or not.
#pragma once

class CRxSet;

namespace stg
{

// One block of a BPSK channel whose frequency control may move the
// carrier, after the capture's own step: while the loop holds no signal
// (or holds one only tentatively, off the click) and nothing reads at the
// click, the carrier goes onto the steady line nearest the click within the
// capture's reach, where one stands apart from it.
void PlaceOnCarrierLine(CRxSet &rx);

} // namespace stg
