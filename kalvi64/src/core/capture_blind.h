// QPSK31's quarter turn off the click when the capture cannot say which way.
#pragma once

class CRxSet;

namespace stg
{

// The state of QPSK31's turn off the click that the capture could not place.
struct BlindTurn {
    int run = 0;       // blocks in a row the decoder at the click asked for it
    double up = 0.0;   // the fourth-power line a quarter turn above the carrier, over that run
    double down = 0.0; // and below it
    double here = 0.0; // and at it
    double at = 0.0;   // where the turn took the carrier (0: none on trial)
    int trial = 0;     // blocks since
    int side = 0;      // its side: +1 up, -1 down
    int tries = 0;     // turns taken
    // A new run weighs the line afresh.
    void ForgetLine() { up = down = here = 0.0; }
};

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
