// BPSK stations told apart by their carriers.
#include "core/bpsk_carriers.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/capture_reach.h"
#include "core/capture_rules.h"
#include "core/idle_pair.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

using stg::FineLine;
using stg::kBpsk;
using stg::kQpsk;

// Whether the band itself shows a signal's data about a carrier at hz
// (Hz from its middle): a BPSK signal's spectrum is the same either side
// of its carrier, so its data lights the stretches from a tenth to
// two-fifths of the symbol rate either side alike. A line of the squared
// band half a symbol rate from a neighbour's carrier, or where a
// neighbour's skirt beats with another signal, has that neighbour's data
// on one side only.
bool Balanced(const std::vector<double> &plain, double binHz, double hz, double rate)
{
    const double mid = (static_cast<double>(plain.size()) - 1.0) / 2.0;
    double side[2] = {0.0, 0.0};
    for (size_t i = 0; i < plain.size(); i++) {
        const double x = (static_cast<double>(i) - mid) * binHz - hz;
        if (std::fabs(x) >= stg::kBpsk.carrierInner * rate && std::fabs(x) <= stg::kBpsk.carrierOuter * rate)
            side[x > 0.0 ? 1 : 0] += plain[i];
    }
    return std::max(side[0], side[1]) <= stg::kBpsk.carrierBalance * std::min(side[0], side[1]);
}

// The carriers `band` squared shows now, Hz from the click (its idles'
// middles among them); false while it is not filled yet. `products`: not
// those midway between two lines of the band itself either.
bool CarriersShown(const CRxSet &rx, const CFineBand &band, std::vector<double> &carriers, bool products)
{
    std::vector<double> power, plain;
    double binHz = 0.0;
    if (!band.SquaredSpectrum(power, binHz) || !band.Spectrum(plain, binHz))
        return false;
    // Offsets from the click (half the squared band's). An idle's lines
    // stand in the squared band too, half a symbol rate either side of its
    // carrier's and a quarter as strong (its envelope squared beats at the
    // symbol rate), and as lines in the band itself, where a carrier's data
    // puts none; two stations idling at once put a line between their
    // carriers (their product is steady too).
    std::vector<FineLine> lines = stg::FineLines(power, binHz);
    for (FineLine &k : lines)
        k.hz /= 2.0;
    const std::vector<FineLine> idle = stg::FineLines(plain, binHz);
    const double tolerance = kBpsk.carrierAgreeHz;
    const auto at = [&](const std::vector<FineLine> &in, double hz) {
        return std::any_of(in.begin(), in.end(),
                           [&](const FineLine &k) { return std::fabs(k.hz - hz) <= tolerance; });
    };
    // The idles the band itself shows: two lines a symbol rate apart, as
    // alike as an idle's stand. Their carriers' lines may sink into a
    // neighbour's spread in the squared band while the product of the two
    // stations' idles stands there.
    std::vector<FineLine> idles;
    for (const FineLine &a : idle)
        for (const FineLine &b : idle)
            if (std::fabs(b.hz - a.hz - rx.m_Speed) <= tolerance &&
                std::max(a.power, b.power) <= kQpsk.pairAlike * std::min(a.power, b.power))
                idles.push_back({(a.hz + b.hz) / 2.0, std::max(a.power, b.power)});
    std::vector<FineLine> known = lines;
    known.insert(known.end(), idles.begin(), idles.end());
    // Two stations idling at once put a line midway between a line of
    // each (one 31 and one 36 Hz from the click put one 18 Hz from it,
    // nearer than either).
    if (products)
        known.insert(known.end(), idle.begin(), idle.end());
    // A line midway between two others (not its own idle's two lines) is
    // their product.
    const auto between = [&](const FineLine &m) {
        for (const FineLine &a : known)
            for (const FineLine &b : known)
                if (a.hz < m.hz - tolerance && b.hz > m.hz + tolerance &&
                    std::fabs((a.hz + b.hz) / 2.0 - m.hz) <= tolerance &&
                    std::fabs(m.hz - a.hz - rx.m_Speed / 2.0) > tolerance)
                    return true;
        return false;
    };
    // Strongest first: a line half a symbol rate from a carrier found
    // before and well under it is that carrier's idle.
    std::sort(lines.begin(), lines.end(),
              [](const FineLine &a, const FineLine &b) { return a.power > b.power; });
    std::vector<FineLine> found;
    carriers.clear();
    for (const FineLine &k : lines) {
        const bool side = std::any_of(found.begin(), found.end(), [&](const FineLine &c) {
            return std::fabs(std::fabs(c.hz - k.hz) - rx.m_Speed / 2.0) <= tolerance &&
                   c.power >= kBpsk.carrierSideShare * k.power;
        });
        if (side || at(idle, k.hz) || between(k) || !Balanced(plain, binHz, k.hz, rx.m_Speed))
            continue;
        found.push_back(k);
        carriers.push_back(k.hz);
    }
    for (const FineLine &k : idles)
        if (!at(found, k.hz))
            carriers.push_back(k.hz);
    return true;
}

} // namespace

namespace stg
{

void BpskCarriersFeed(CRxSet &rx, const StgFFTParams &p)
{
    CFineBand &band = rx.m_BpskCarriers.band;
    if (p.samples == nullptr || p.tx == 1)
        return;
    if (!band.Running() || band.Centre() != rx.m_SetFreq)
        band.Start(rx.m_SetFreq, p.fftRate);
    band.Feed(p.samples, p.sampleCount);
    CFineBand &longer = rx.m_BpskCarriers.longBand;
    if (!longer.Running() || longer.Centre() != rx.m_SetFreq)
        longer.Start(rx.m_SetFreq, p.fftRate, kNearestCarrier.windowSeconds);
    longer.Feed(p.samples, p.sampleCount);
}

bool BpskCarrierLines(const CRxSet &rx, std::vector<double> &carriers)
{
    return CarriersShown(rx, rx.m_BpskCarriers.band, carriers, false);
}

bool BpskCarrierNearest(CRxSet &rx, double &hz)
{
    BpskCarriers &seen = rx.m_BpskCarriers;
    // Only for a carrier still at the click: once moved or held, the
    // capture's own rules keep it.
    if (std::fabs(rx.m_pDem->m_Carrier - rx.m_SetFreq) > kBpsk.slideHz)
        return false;
    std::vector<double> carriers;
    if (!CarriersShown(rx, seen.band, carriers, false))
        return false;
    // A carrier stands where it stood blocks before: a station sweeping
    // across the band does not (one coming down through the click at 2.5
    // Hz/s, named as it passed the station, took the carrier), and the
    // capture's own drift tracking keeps the carrier off it.
    seen.before.push_back(carriers);
    if (seen.before.size() > static_cast<size_t>(kBpsk.carrierSteadyBlocks) + 1)
        seen.before.erase(seen.before.begin());
    if (seen.before.size() <= static_cast<size_t>(kBpsk.carrierSteadyBlocks)) {
        carriers.clear();
    } else {
        const std::vector<double> &then = seen.before.front();
        std::erase_if(carriers, [&](double c) {
            return std::none_of(then.begin(), then.end(),
                                [&](double t) { return std::fabs(t - c) <= kBpsk.carrierSteadyHz; });
        });
    }
    const double reach = kReach.pullHz + kReach.agreeHz;
    // Only a carrier on the side of the click the window read the signal
    // on, nearer the click than it (or as near): between the two is where
    // the nearest station of a merged hump lies; one on the other side is
    // no part of what was read (two stations beyond it, idling at once,
    // put a line there).
    const double read = hz - rx.m_SetFreq;
    const auto named = [&](double c) {
        return c * read > 0.0 && std::fabs(c) <= std::fabs(read) + kBpsk.carrierScatterHz;
    };
    const auto nearest = std::min_element(carriers.begin(), carriers.end(),
                                          [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    if (nearest == carriers.end() || std::fabs(*nearest) > reach) {
        // A carrier seen a block or two before stands for it while its line
        // sinks into a neighbour's spread.
        if (seen.last == 0.0 || ++seen.missed > kBpsk.carrierMissBlocks) {
            seen.last = 0.0;
            return false;
        }
        if (named(seen.last))
            hz = rx.m_SetFreq + seen.last;
        return false;
    }
    seen.last = *nearest;
    seen.missed = 0;
    // One at the click is the clicked station's, or may be: what the
    // window read decides.
    if (std::fabs(*nearest) <= kBpsk.slideHz)
        return false;
    // Further from the click than what the window read (by more than a
    // hump's centre scatters), it is not that signal's: a weak station's
    // carrier may not stand out of a strong neighbour's spread there.
    if (!named(*nearest))
        return false;
    hz = rx.m_SetFreq + *nearest;
    return carriers.size() >= 2;
}

bool BpskTakeNearest(CRxSet &rx)
{
    BpskCarriers &seen = rx.m_BpskCarriers;
    std::vector<double> now;
    if (!CarriersShown(rx, seen.longBand, now, true))
        now.clear();
    seen.shown.push_back(now);
    if (seen.shown.size() > static_cast<size_t>(kNearestCarrier.blocks))
        seen.shown.erase(seen.shown.begin());
    CDEMFSK &dem = *rx.m_pDem;
    // An over held (the loop locked on it) keeps its carrier by the
    // capture's own rules, and after it the click's station has been read:
    // what stands nearest then is a neighbour.
    seen.overHeld = seen.overHeld || rx.m_HeldBlocks > 0;
    if (seen.overHeld || dem.BpskLocked() || rx.m_LockedBlocks > 0 || rx.m_DriftFreq != 0.0 ||
        seen.shown.size() < static_cast<size_t>(kNearestCarrier.blocks))
        return false;
    // The carriers that stood in enough of the blocks, each where it
    // stood on average.
    std::vector<double> standing;
    std::vector<double> all;
    for (const std::vector<double> &block : seen.shown)
        all.insert(all.end(), block.begin(), block.end());
    std::sort(all.begin(), all.end());
    for (size_t i = 0; i < all.size();) {
        size_t j = i + 1;
        while (j < all.size() && all[j] - all[j - 1] <= kBpsk.carrierAgreeHz)
            j++;
        const double lo = all[i], hi = all[j - 1];
        const auto in =
            std::count_if(seen.shown.begin(), seen.shown.end(), [&](const std::vector<double> &b) {
                return std::any_of(b.begin(), b.end(), [&](double c) { return c >= lo && c <= hi; });
            });
        if (in >= kNearestCarrier.standBlocks)
            standing.push_back(std::accumulate(all.begin() + static_cast<std::ptrdiff_t>(i),
                                               all.begin() + static_cast<std::ptrdiff_t>(j), 0.0) /
                               static_cast<double>(j - i));
        i = j;
    }
    if (standing.size() < 2)
        return false;
    std::sort(standing.begin(), standing.end(),
              [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    const double to = rx.m_SetFreq + standing[0];
    if (std::fabs(standing[1]) - std::fabs(standing[0]) < kNearestCarrier.nearerHz ||
        std::fabs(standing[0]) > kNearestCarrier.reachHz ||
        std::fabs(dem.m_Carrier - to) <= kNearestCarrier.offHz ||
        (rx.m_OtherStation != 0.0 && std::fabs(to - rx.m_OtherStation) <= rx.m_Speed / 2.0))
        return false;
    JumpBpskCarrier(rx, to);
    // The others stand beside it: the capture does not take the carrier
    // further than a slide off it for one of them.
    rx.m_NeighbourBlocks = kReach.neighbourBlocks;
    return true;
}

} // namespace stg
