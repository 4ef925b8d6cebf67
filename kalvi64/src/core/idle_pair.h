// A QPSK station's idle told by its two lines in a fine spectrum of the
// band around the click: its lines stand exactly its symbol rate apart
// (half the rate either side of its carrier), where a BPSK31 neighbour's
// idle beside a QPSK63 station stands half as far apart, and beside a
// QPSK31 one is centred beyond the capture's reach. Among neighbours 50-60
// Hz from the station its lines lie a few hertz from theirs, closer than
// the block spectrum's bins tell apart.
#pragma once

#include <vector>

#include "core/fine_band.h"

class CRxSet;
struct StgFFTParams;

namespace stg
{

// A narrow line of a fine spectrum: where (Hz from its centre) and its power.
struct FineLine {
    double hz = 0.0;
    double power = 0.0;
};

// The lines that stand out of a fine spectrum (bin i at (i - (size - 1) / 2)
// * binHz Hz): tops far above the spectrum around them.
std::vector<FineLine> FineLines(const std::vector<double> &power, double binHz);

// Of those lines, the one pair `spacing` Hz apart, as alike in strength as
// an idle's two lines stand, with its centre within `reach` Hz of 0 and
// neither line in a chain of lines at half or the whole spacing (a
// neighbour's idle, or two neighbours' lines that happen to lie that far
// apart); its centre, or 0 (none, or more than one) as `found` false.
double IdlePair(const std::vector<FineLine> &lines, double spacing, double reach, bool &found);

// An idle with one line standing: its partner `spacing` Hz away on one side
// would have stood out of the quiet spectrum there, and on the other side
// lies under a neighbour's data, which hides it. Only a line nearer 0 (the
// click) than the idle's centre, within `reach` Hz of 0: the click lies
// beside the station on the side of the line it sees. Its centre, or 0
// (none, or more than one) as `found` false.
double LoneIdleLine(const std::vector<FineLine> &lines, const std::vector<double> &power, double binHz,
                    double spacing, double reach, bool &found);

// What the search for that idle keeps from block to block.
struct IdleSearch {
    CFineBand band;            // around the click, while the carrier is there
    std::vector<double> lines; // where the last block's lines stood, Hz from the click
    bool paired = false;       // the last block found a pair
    double pair = 0.0;         // and its centre, Hz from the click
    // The carrier has left the click by the decoder's own quarter or eighth
    // turns alone, and the decoder does not read a signal where they took it.
    bool turned = false;
    // Where the last idle found moved the carrier (Hz): the station it
    // named (kept through Reset; remembered while m_NearestBlocks lasts).
    double named = 0.0;
    void Reset()
    {
        lines.clear();
        paired = false;
        turned = false;
    }
};

// One block of a QPSK31 or QPSK63 channel whose carrier is still where it
// was clicked, or was turned from there by the decoder's own reading while
// the decoder reads no signal where the turns took it: the fine spectrum
// around the click follows the block's samples, and a station's idle found
// in it moves the carrier to the middle of its lines once one of them stood
// in the block before or stands in the next at the same place (a line a few
// hertz from a neighbour's is told from it only while their phases let the
// two tops stand apart). True when it moved.
bool QpskIdlePull(CRxSet &rx, const StgFFTParams &p);

} // namespace stg
