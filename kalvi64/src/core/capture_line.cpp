// BPSK's carrier placed by its line.
#include "core/capture_line.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/bpsk_carriers.h"
#include "core/capture_reach.h"
#include "core/capture_rules.h"
#include "core/idle_pair.h"
#include "core/rx_set.h"

namespace stg
{

void PlaceOnCarrierLine(CRxSet &rx)
{
    std::vector<std::vector<double>> &seen = rx.m_BpskCarriers.lines;
    std::vector<double> now, plain;
    double binHz = 0.0;
    if (!BpskCarrierLines(rx, now) || !rx.m_BpskCarriers.band.Spectrum(plain, binHz)) {
        seen.clear();
        return;
    }
    // Two idles' lines beat into the squared band midway between them: an
    // idle's line and a neighbour's idle line a few hertz from the click
    // put a steady line there while both idled, where no station was.
    // Midway between an idle's own two lines is its carrier.
    const std::vector<FineLine> lines = FineLines(plain, binHz);
    std::erase_if(now, [&](double c) {
        for (const FineLine &a : lines)
            for (const FineLine &b : lines)
                if (a.hz < b.hz && std::fabs((a.hz + b.hz) / 2.0 - c) <= kBpsk.carrierAgreeHz &&
                    std::fabs(b.hz - a.hz - rx.m_Speed) > kBpsk.carrierAgreeHz)
                    return true;
        return false;
    });
    seen.push_back(now);
    if (seen.size() > static_cast<size_t>(kLine.steadyBlocks))
        seen.erase(seen.begin());
    // A carrier stands where it stood in blocks before, within a fraction
    // of a hertz: a station sweeping across the band does not, nor do
    // noise's tops and the neighbours' beats. A weak station's line beside
    // a strong neighbour's spread misses a block now and then.
    const auto blocks = [&](double c) {
        int count = 0;
        for (const std::vector<double> &block : seen)
            count += std::any_of(block.begin(), block.end(),
                                 [&](double x) { return std::fabs(x - c) <= kBpsk.carrierSteadyHz; });
        return count;
    };
    // A line that stood and went is no carrier now: only the last two
    // blocks' are taken (this block's first), once the blocks before have
    // filled (the first ones, while the stations' idles came on, showed
    // their beats a block or two and then no more).
    if (seen.size() < static_cast<size_t>(kLine.steadyBlocks))
        return;
    double line = 0.0;
    for (size_t b = seen.size(); b-- > seen.size() - 2;)
        for (double c : seen[b])
            if (std::fabs(c) <= kLine.reachHz && blocks(c) >= kLine.seenBlocks &&
                (line == 0.0 || std::fabs(c) < std::fabs(line) - kBpsk.carrierSteadyHz))
                line = c;
    CDEMFSK &dem = *rx.m_pDem;
    if (line == 0.0 || dem.m_AtClick.m_ReadAt != 0.0 || rx.m_DriftFreq != 0.0)
        return;
    const double to = rx.m_SetFreq + line;
    const double from = dem.m_Carrier;
    if (std::fabs(to - from) < kLine.placeHz)
        return;
    if (rx.m_OtherStation != 0.0 && std::fabs(to - rx.m_OtherStation) <= rx.m_Speed / 2.0)
        return;
    const bool tentative = rx.m_TentativeBlocks > 0;
    const bool locked = dem.BpskLocked() || rx.m_LockedBlocks >= kBpsk.lockedOpen;
    // A loop that holds a signal keeps it, unless it was taken off the
    // click before the nearer line stood.
    if (locked && (!tentative || std::fabs(line) > std::fabs(from - rx.m_SetFreq) - kLine.nearerHz))
        return;
    // An over held keeps its carrier near where it was held.
    if (!tentative && rx.m_HeldBlocks > 0 && std::fabs(to - rx.m_HeldFreq) > kBpsk.slideHz)
        return;
    MoveBpskCarrier(rx, to);
}

} // namespace stg
