// QPSK31's quarter turn off the click when the capture cannot say which way.
#pragma once

class CRxSet;

namespace stg
{

// A carrier still at the click whose decoder reads a signal a quarter of
// the symbol rate away, where the capture has no estimate within that
// turn's reach: it turns towards the side the fourth-power spectrum
// favours. True when it moved the carrier.
bool QpskBlindTurn(CRxSet &rx, double est);
// After such a turn, a decoder that reads the signal half the symbol rate
// off went the wrong way: the carrier goes across the click to the other
// side. True when it moved the carrier.
bool QpskBlindBack(CRxSet &rx);

} // namespace stg
