// BPSK stations told apart by their carriers. A BPSK signal's phase turns
// by half turns only: the band around the click squared shows each BPSK
// station as one steady line at twice its offset, whatever it sends, a
// fraction of a hertz wide. Two stations whose data humps merge into one
// in the block spectrum (an equal station 30 Hz beyond the clicked one)
// stand there as two lines, and no line stands between them.
#pragma once

#include <vector>

#include "core/fine_band.h"

class CRxSet;
struct StgFFTParams;

namespace stg
{

// What the search keeps from block to block: the fine band around where
// the channel was set.
struct BpskCarriers {
    CFineBand band;
    double last = 0.0; // the carrier last named, Hz from the click, 0 for none
    int missed = 0;    // blocks since
    // The carriers the last blocks showed, Hz from the click, oldest first.
    std::vector<std::vector<double>> before;
    // The same band read over a longer window, the carriers it showed in
    // each of the last blocks, for the carrier nearest the click among
    // others (BpskTakeNearest), and whether an over has been held since
    // the click.
    CFineBand longBand;
    std::vector<std::vector<double>> shown;
    bool overHeld = false;
    // The carriers of the last blocks the line step read, oldest first.
    std::vector<std::vector<double>> lines;
    void Reset()
    {
        band.Stop();
        longBand.Stop();
        last = 0.0;
        missed = 0;
        before.clear();
        shown.clear();
        overHeld = false;
        lines.clear();
    }
};

// Follows the block's samples around where the channel was set.
void BpskCarriersFeed(CRxSet &rx, const StgFFTParams &p);

// The carriers the band shows now, Hz from the click: the squared band's
// lines that are no idle's side line, no product of two others and have
// the data of a signal on both sides, and the middles of the idles the
// band itself shows. False while the band is not filled yet.
bool BpskCarrierLines(const CRxSet &rx, std::vector<double> &carriers);

// Where the BPSK capture moves a carrier still at the click, `hz` (what
// the window read, off the click), as the carriers show it: the carrier
// nearest the click within the capture's reach, off the click, on the
// side `hz` lies and no further from the click than it, that stood where
// it is a block before (the hump the block spectrum read may be two
// stations, its middle between them). `hz` as it was where the band shows
// none (a weak station's carrier may not stand out of a strong
// neighbour's spread; a carrier missed a block or two stands for itself)
// or is not filled yet. True when it named that carrier among others the
// band shows apart from it.
bool BpskCarrierNearest(CRxSet &rx, double &hz);

// Puts a carrier that no over holds yet onto the carrier the squared band
// has shown nearest the click these last blocks, among others it shows
// further off: the click names the nearer station, whatever the block
// spectrum makes of their humps. True when it moved the carrier.
bool BpskTakeNearest(CRxSet &rx);

} // namespace stg
