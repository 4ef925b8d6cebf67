// QPSK31's move onto a station that a reader fixed near the click reads,
// where the spectrum places none.
#pragma once

class CRxSet;

namespace stg
{

// Once a block, after the click's keep: starts the readers about the click
// and moves the carrier to the nearest of them that has read text for a
// while, when the click reads no code and the carrier no code as near.
// True when it moved the carrier.
bool QpskProbePull(CRxSet &rx);

} // namespace stg
