// RTTY's side of the carrier capture: the tone pair nearest the click.
#pragma once

class CRxSet;
struct StgFFTParams;

namespace stg
{

// The middle of the tone pair nearest the click, within RTTY's pull, whose
// two tones (the shift apart) both stand out of the noise in the block
// spectrum averaged with the blocks before it; 0 for none. A station
// beside the pair fills one tone's place at most, never both. `held`: such
// a pair lies at the carrier.
double RttyPairFreq(CRxSet &rx, const int *sp, const StgFFTParams &p, bool &held);

// One block of RTTY's capture: the carrier moves onto that pair once two
// blocks agree on it. A carrier on a pair stays: the pair nearest the click
// is the one it holds.
void CaptureRtty(CRxSet &rx, const int *sp, const StgFFTParams &p);

} // namespace stg
