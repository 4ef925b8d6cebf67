// BPSK's side of the carrier capture.
#include "core/capture_bpsk.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "core/capture.h"
#include "core/capture_qpsk.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

using stg::Bin;
using stg::SpectrumPower;

// BPSK's estimate reads the power spectrum averaged over this many blocks
// (the last one and those before it): noise spreads less, the idle's two
// lines stay where they are, so a weak signal is found in its preamble and
// noise alone does not stand out of the window.
constexpr int kBpskCaptureBlocks = 3;
// Power of the strongest averaged bin over the channel's noise level, level
// units: a signal at -12 dB in 2500 Hz still shows its idle lines this
// high, noise alone practically never.
constexpr int kBpskCaptureLevel = 900;
// The idle's weaker line: at least this share of the stronger one's power
// and this many times the noise.
constexpr double kBpskLineShare = 0.1;
constexpr double kBpskLineOverNoise = 4.0;
// An idle whose weaker line stands this many times over the noise in one
// block (17 dB) is placed well enough by that block, and one before it that
// agrees, so a short preamble is caught before the first word.
constexpr double kBpskStrongLine = 50.0;
// Share of the power standing out of the noise in the window that the
// idle's two lines (with their neighbour bins) hold.
constexpr double kBpskIdleShare = 0.7;
// A peak beside the signal found that holds this share of its strongest
// bin's power (and stands out of the noise) is another signal's. At a tenth,
// a lone signal 10 Hz off coming out of the noise showed one in a block and
// was caught a block too late for its first character.
constexpr double kBpskOtherShare = 0.2;
// One block's noise spreads more than the average's: there a bin counts from
// this many times the noise (one in 20 000 of noise alone reaches it).
constexpr double kBpskOtherOverNoiseNow = 10.0;
// Share of the power standing out of the noise that must lie within the
// signal's width around the centre of data: one signal, not two or a wide one.
constexpr double kBpskCaptureShare = 0.6;
// An idle the averaged spectrum shows and this block alone shows within
// this many hertz of it is placed well enough to slide onto at once: noise
// practically never puts two lines a symbol rate apart into the average,
// and the block's own lines agreeing says it is no leftover of blocks past.
// Our own preamble is over in three blocks and a half; a slide a block
// later leaves the loop pulling in during the first character.
constexpr double kBpskConfirmHz = 1.0;
// A BPSK signal whose estimate moves steadily block after block is a
// station sweeping across the band, not the clicked one (a clicked station
// a clock's error off stays put): blocks (six seconds) of estimates, the
// rate (Hz/s) and how far (RMS) they may stray from a straight line that
// tell it; the rate must also stand this many times its own uncertainty
// (a weak signal's estimates scatter). One drifting through the click,
// already on the air before the wanted one, had its idle taken for the
// clicked signal, and the carrier followed it across the band printing its
// text.
constexpr int kBpskDriftBlocks = 32;
constexpr double kBpskDriftRate = 0.5;
constexpr double kBpskDriftRest = 2.5; // Hz, RMS about the fit
constexpr double kBpskDriftSure = 4.0;
// Of several signals in the capture's window the one nearest the click is
// taken when every other lies this far or further from the click: the
// click then tells them apart.
constexpr double kNeighbourClearHz = 35.0;
// Two tops of the summed power are two signals only where it dips between
// them below this share of the lower top.
constexpr double kHumpDip = 0.7;
// The weaker line of an idle among others: at least this share of the
// stronger one's power.
constexpr double kBpskIdleLineShare = 0.25;
// A neighbour that makes the window a crowd stands out at least this share
// of the signal's own power; a lone signal is the plain estimate's.
constexpr double kNeighbourShare = 0.3;
// A wide signal's data spreads its power unevenly over the bins of one
// block: its estimate among neighbours reads the spectrum averaged over
// this many.
constexpr int kWideCaptureBlocks = 4;
// Of a wide signal's symbol rate: the half width of its core (where its
// spectrum stands highest and its neighbours' has fallen away), the half
// width of the window its centre of power is read within, and the least
// spread (RMS) of that power: an idle's line is narrower.
constexpr double kWideCore = 0.25;
constexpr double kWideReach = 0.4;
constexpr double kWideSpread = 0.125;
// Share of a wide signal's power that its strongest bin and the two beside
// it hold at most: more is an idle's line, its own or a neighbour's.
constexpr double kWideLineShare = 0.5;
// A line a symbol rate beyond an idle's line is taken for that line's
// partner in another idle only when it lies as near a symbol rate from it
// as the idle's own two lines lie from each other, to within this many
// bins: the lines of idles side by side are placed alike, while the near
// hump of a neighbour's data, which noise and its text move, came within
// half a bin of a symbol rate from the idle's line now and then.
constexpr double kIdleRowBins = 0.1;
// Bins from the middle of a hump of data within which its strongest bin lies.
constexpr int kDataPeakBins = 2;

// Position of a spectral line whose strongest bin is i, in bins, from the
// ratio of its larger neighbour to it as the block's Hann window shapes a
// line (noise taken off first).
double LinePosition(const std::vector<double> &power, int i, double noise)
{
    const auto amp = [&](int k) { return std::sqrt(std::max(0.0, power[static_cast<size_t>(k)] - noise)); };
    const double a0 = amp(i), below = amp(i - 1), above = amp(i + 1);
    if (a0 <= 0.0)
        return i;
    const double alpha = std::min(1.0, std::max(below, above) / a0);
    const double delta = std::max(0.0, (2.0 * alpha - 1.0) / (alpha + 1.0));
    return above >= below ? i + delta : i - delta;
}

struct IdleLines {
    bool found = false;
    double centre = 0.0; // bins
    double weaker = 0.0; // power of the weaker line
};

// BPSK's idle in a window of bin powers: the strongest line and a partner a
// symbol rate ('sep' bins) away, holding nearly all the power that stands
// out of the noise (data spreads it around them); the centre midway between
// their measured positions, whatever noise does to their powers.
IdleLines FindIdle(const std::vector<double> &power, double noise, double sep)
{
    const int count = static_cast<int>(power.size());
    const int strongest = static_cast<int>(std::max_element(power.begin(), power.end()) - power.begin());
    if (strongest <= 0 || strongest >= count - 1 ||
        power[static_cast<size_t>(strongest)] < noise * std::pow(10.0, kBpskCaptureLevel / 1090.0))
        return {};
    int partner = -1;
    for (int side : {-1, 1}) {
        const int mid = strongest + side * static_cast<int>(std::lround(sep));
        for (int i = mid - 1; i <= mid + 1; i++) {
            if (i < 1 || i > count - 2)
                continue;
            const double v = power[static_cast<size_t>(i)];
            if (v < power[static_cast<size_t>(i - 1)] || v < power[static_cast<size_t>(i + 1)])
                continue;
            if (partner < 0 || v > power[static_cast<size_t>(partner)])
                partner = i;
        }
    }
    if (partner < 0)
        return {};
    const double v = power[static_cast<size_t>(partner)];
    const double x1 = LinePosition(power, strongest, noise);
    const double x2 = LinePosition(power, partner, noise);
    double lines = 0.0, total = 0.0;
    for (int i = 0; i < count; i++) {
        const double x = std::max(0.0, power[static_cast<size_t>(i)] - noise);
        total += x;
        if (std::abs(i - strongest) <= 1 || std::abs(i - partner) <= 1)
            lines += x;
    }
    if (v < kBpskLineShare * power[static_cast<size_t>(strongest)] || v < kBpskLineOverNoise * noise ||
        std::fabs(std::fabs(x2 - x1) - sep) > 0.5 || lines < kBpskIdleShare * total)
        return {};
    return {true, (x1 + x2) / 2.0, v};
}

// Whether a second signal stands out of the window of bin powers beside one
// centred at `centre` (bins): a peak beyond the signal's half width
// standing `over` times the noise and not far under the signal's own
// strongest bin. A lone signal's skirt falls away from it without a peak;
// a station beside it shows its own there (at the window's edge, its near
// side), and a weak wanted signal beside a stronger one its own.
bool AnotherSignal(const std::vector<double> &power, double centre, double noise, double over, double sep)
{
    const int count = static_cast<int>(power.size());
    const double half = sep / 2.0 + 1.0;
    double peak = 0.0;
    for (int i = 0; i < count; i++)
        if (std::fabs(i - centre) <= half)
            peak = std::max(peak, power[static_cast<size_t>(i)]);
    for (int i = 0; i < count; i++) {
        const double v = power[static_cast<size_t>(i)];
        const bool top = (i == 0 || v >= power[static_cast<size_t>(i - 1)]) &&
                         (i == count - 1 || v >= power[static_cast<size_t>(i + 1)]);
        if (top && std::fabs(i - centre) > half && v > over * noise && v > kBpskOtherShare * peak)
            return true;
    }
    return false;
}

// The power standing out of the noise within `reach` bins of `centre`,
// whose centre of power `centre` becomes (the window follows it with
// sub-bin resolution; its edges weigh their bins by how much of them it
// covers).
double Centroid(const std::vector<double> &power, double noise, double reach, double &centre)
{
    const int count = static_cast<int>(power.size());
    double within = 0.0;
    for (int pass = 0; pass < 4; pass++) {
        double weight = 0.0, moment = 0.0;
        for (int i = 0; i < count; i++) {
            const double w = std::clamp(reach + 0.5 - std::fabs(i - centre), 0.0, 1.0) *
                             std::max(0.0, power[static_cast<size_t>(i)] - noise);
            weight += w;
            moment += w * i;
        }
        if (weight <= 0.0)
            return 0.0;
        centre = moment / weight;
        within = weight;
    }
    return within;
}

// The idle nearest the click among the lines of the window of bin powers:
// two lines a symbol rate ('sep' bins) apart, the weaker not far under the
// stronger; taken when it lies within the capture's reach of the click
// (bin `click`) and no other line as strong lies nearer the click than a
// neighbour 35 Hz or more from it shows one. `power` reaches beyond the
// window on both sides: the window is its bins from `from` up to `to`
// (excluded), `click` and the centre counted in its bins. Centre in bins,
// not found when there is none or the choice is not clear.
IdleLines NearestIdle(const std::vector<double> &power, int from, int to, double noise, double sep,
                      double click, double binHz, double level)
{
    const int count = static_cast<int>(power.size());
    std::vector<int> lines;
    std::vector<double> at;
    for (int i = 1; i < count - 1; i++) {
        const double v = power[static_cast<size_t>(i)];
        if (v >= level && v >= power[static_cast<size_t>(i - 1)] && v > power[static_cast<size_t>(i + 1)]) {
            lines.push_back(i);
            at.push_back(LinePosition(power, i, noise));
        }
    }
    const auto inside = [&](int i) { return i >= from && i < to; };
    // Lines in a row a symbol rate apart beyond line number `n` on `side`
    // (the first as near a symbol rate from it as `fit` bins, the others
    // half a bin): an even number are idles of their own (a neighbour's two
    // lines), an odd one leaves a line that may belong to this idle or to
    // the one beyond, and the pair decides nothing. A neighbour's near line
    // lies a symbol rate from this idle's line when the two stations are
    // twice that apart: its far line, beyond the window, tells the two
    // idles apart.
    const auto chained = [&](size_t n, int side, double fit) {
        int row = 0;
        for (bool more = true; more;) {
            more = false;
            for (size_t k = 0; k < lines.size(); k++)
                if ((lines[k] - lines[n]) * side > 0 &&
                    std::fabs(std::fabs(at[k] - at[n]) - sep) <= (row == 0 ? fit : 0.5)) {
                    n = k;
                    row++;
                    more = true;
                    break;
                }
        }
        return row;
    };
    IdleLines best;
    int pair[2] = {-1, -1};
    double strongest = 0.0;
    for (size_t a = 0; a < lines.size(); a++)
        for (size_t b = a + 1; b < lines.size(); b++) {
            const int la = lines[a], lb = lines[b];
            if (!inside(la) || !inside(lb) || std::fabs(at[b] - at[a] - sep) > 0.5)
                continue;
            const double va = power[static_cast<size_t>(la)], vb = power[static_cast<size_t>(lb)];
            const double weaker = std::min(va, vb);
            if (weaker < kBpskIdleLineShare * std::max(va, vb) || weaker < kBpskLineOverNoise * noise)
                continue;
            const double fit = std::min(0.5, std::fabs(at[b] - at[a] - sep) + kIdleRowBins);
            if (chained(a, -1, fit) % 2 != 0 || chained(b, 1, fit) % 2 != 0)
                continue;
            const double centre = (at[a] + at[b]) / 2.0;
            if (!best.found || std::fabs(centre - click) < std::fabs(best.centre - click)) {
                best = {true, centre, weaker};
                pair[0] = la;
                pair[1] = lb;
                strongest = std::max(va, vb);
            }
        }
    if (!best.found || std::fabs(best.centre - click) * binHz > stg::kCaptureHz + stg::kCaptureAgree)
        return {};
    // A neighbour's idle, and its data's strongest bins, lie half a symbol
    // rate from its middle, a bin either way.
    const double clear = kNeighbourClearHz / binHz - sep / 2.0 - 1.0;
    bool others = false;
    for (int i : lines) {
        if (!inside(i) || std::abs(i - pair[0]) <= 1 || std::abs(i - pair[1]) <= 1 ||
            power[static_cast<size_t>(i)] <= kBpskOtherShare * strongest)
            continue;
        if (std::fabs(i - click) < clear)
            return {};
        others = others || power[static_cast<size_t>(i)] >= kNeighbourShare * strongest;
    }
    return others ? best : IdleLines{};
}

// The signal nearest the click (bin `click`) among several in the window
// of bin powers: an idle's two lines (NearestIdle), else the humps of
// data, each standing out as the power over the noise summed over a
// signal's width (`reach` bins either side) with its strongest bin clearly
// over the noise and near its middle. The nearest is taken when it lies
// within the capture's reach of the click and every other lies
// kNeighbourClearHz or more from the click (a hump rising to the window's
// edge is one). The idle's lines are told from the neighbours' in `wide`
// and `wideNow`, the same powers reaching `below` bins under the window and
// as far over it. Centre in bins, 0 when there is none or the choice is
// not clear.
stg::BpskEstimate NearestSignal(const std::vector<double> &power, const std::vector<double> &wide,
                                const std::vector<double> &wideNow, int below, double noise, double sep,
                                double reach, double click, double binHz)
{
    const int count = static_cast<int>(power.size());
    const int r = static_cast<int>(reach);
    const double level = noise * std::pow(10.0, kBpskCaptureLevel / 1090.0);
    const auto nearestIdle = [&](const std::vector<double> &w) {
        IdleLines idle = NearestIdle(w, below, below + count, noise, sep, click + below, binHz, level);
        if (idle.found)
            idle.centre -= below;
        return idle;
    };
    const IdleLines idle = nearestIdle(wide);
    if (idle.found) {
        const IdleLines now = nearestIdle(wideNow);
        return {idle.centre,
                true,
                idle.weaker >= kBpskStrongLine * noise,
                now.found && std::fabs(now.centre - idle.centre) * binHz <= kBpskConfirmHz,
                true,
                true};
    }
    std::vector<double> hump(static_cast<size_t>(count), 0.0);
    for (int i = 0; i < count; i++)
        for (int j = std::max(0, i - r); j <= std::min(count - 1, i + r); j++)
            hump[static_cast<size_t>(i)] += std::max(0.0, power[static_cast<size_t>(j)] - noise);
    std::vector<int> tops;
    for (int i = 0; i < count; i++) {
        const double v = hump[static_cast<size_t>(i)];
        if ((i > 0 && v < hump[static_cast<size_t>(i - 1)]) ||
            (i < count - 1 && v <= hump[static_cast<size_t>(i + 1)]))
            continue;
        double peak = 0.0;
        for (int j = std::max(0, i - r); j <= std::min(count - 1, i + r); j++)
            peak = std::max(peak, power[static_cast<size_t>(j)]);
        if (peak >= level)
            tops.push_back(i);
    }
    // A hump that dips little between two tops is one signal: the stronger
    // top stands for it.
    for (size_t k = 1; k < tops.size();) {
        const int a = tops[k - 1], b = tops[k];
        const double valley = *std::min_element(hump.begin() + a, hump.begin() + b + 1);
        const double lower = std::min(hump[static_cast<size_t>(a)], hump[static_cast<size_t>(b)]);
        if (valley >= kHumpDip * lower) {
            tops.erase(tops.begin() +
                       static_cast<std::ptrdiff_t>(
                           hump[static_cast<size_t>(a)] < hump[static_cast<size_t>(b)] ? k - 1 : k));
        } else {
            k++;
        }
    }
    if (tops.size() < 2)
        return {};
    const auto away = [&](int i) { return std::fabs(i - click) * binHz; };
    const int best =
        *std::min_element(tops.begin(), tops.end(), [&](int a, int b) { return away(a) < away(b); });
    if (std::none_of(tops.begin(), tops.end(), [&](int i) {
            return i != best &&
                   hump[static_cast<size_t>(i)] >= kNeighbourShare * hump[static_cast<size_t>(best)];
        }))
        return {};
    if (away(best) > stg::kCaptureHz + stg::kCaptureAgree)
        return {};
    for (int i : tops)
        if (i != best && away(i) < kNeighbourClearHz)
            return {};
    // One signal's hump falls away on both sides within the clear distance;
    // two signals nearer each other merge into one that does not.
    const int clearBins = static_cast<int>(kNeighbourClearHz / binHz);
    const double dip = kHumpDip * hump[static_cast<size_t>(best)];
    const auto falls = [&](int side) {
        for (int i = best + side; i >= 0 && i < count && std::abs(i - best) <= clearBins; i += side)
            if (hump[static_cast<size_t>(i)] <= dip)
                return true;
        return false;
    };
    if (!falls(-1) || !falls(1))
        return {};
    // Data's strongest bins lie near its middle; a top between two signals'
    // near sides has them at its edges.
    const int from = std::max(0, best - r), to = std::min(count - 1, best + r);
    const int peak =
        static_cast<int>(std::max_element(power.begin() + from, power.begin() + to + 1) - power.begin());
    double centre = best;
    if (std::abs(peak - best) > kDataPeakBins || Centroid(power, noise, reach, centre) <= 0.0 ||
        std::fabs(centre - best) > 1.0)
        return {};
    return {centre, false, false, false, true, true};
}

// The signal nearest the click (bin `click`) among several in the window
// of bin powers, for a signal whose own width reaches as far from its
// middle as its neighbours lie from the click (QPSK63 beside BPSK31
// stations 50-60 Hz away: the humps merge, and the search by humps finds
// no single one). `rate` is its symbol rate in bins. Its centre is the
// centre of power within kWideReach of the symbol rate, the window
// following the centre from the click: the neighbours' power lies mostly
// beyond. What it found must be data (spread over the signal's core, not
// an idle's line, its own or a neighbour's), and the window must show
// neighbours: tops of the power summed over the signal's core, standing
// out near as much as it does, 35 Hz or more from the click and clear of
// its own width (one on its flank means what was found is that neighbour's
// skirt or line), and no other top nearer the click. Centre in bins, 0 for
// none; `beyond` the centre of a signal found further than the capture's
// reach from the click (another station), else untouched.
double NearestWideSignal(const std::vector<double> &power, double noise, double rate, double click,
                         double binHz, double &beyond)
{
    const int count = static_cast<int>(power.size());
    const int r = std::max(1, static_cast<int>(std::lround(kWideCore * rate)));
    const double reach = kWideReach * rate, half = rate / 2.0;
    const double level = noise * std::pow(10.0, kBpskCaptureLevel / 1090.0);
    double centre = click;
    if (Centroid(power, noise, reach, centre) <= 0.0 || Centroid(power, noise, reach, centre) <= 0.0)
        return 0.0;
    const int mid = static_cast<int>(std::lround(centre));
    if (mid < 0 || mid >= count)
        return 0.0;
    double peak = 0.0;
    for (int j = std::max(0, mid - r); j <= std::min(count - 1, mid + r); j++)
        peak = std::max(peak, power[static_cast<size_t>(j)]);
    if (peak < level)
        return 0.0;
    double weight = 0.0, moment = 0.0, strongest = 0.0;
    int top = mid;
    const auto within = [&](int i) {
        return std::clamp(reach + 0.5 - std::fabs(i - centre), 0.0, 1.0) *
               std::max(0.0, power[static_cast<size_t>(i)] - noise);
    };
    for (int i = 0; i < count; i++) {
        const double w = within(i);
        weight += w;
        moment += w * (i - centre) * (i - centre);
        if (w > strongest) {
            strongest = w;
            top = i;
        }
    }
    if (weight <= 0.0 || std::sqrt(moment / weight) < kWideSpread * rate)
        return 0.0;
    double line = 0.0;
    for (int i = std::max(0, top - 1); i <= std::min(count - 1, top + 1); i++)
        line += within(i);
    if (line > kWideLineShare * weight)
        return 0.0;
    if (std::fabs(centre - click) * binHz > stg::kCaptureHz + stg::kCaptureAgree) {
        beyond = centre;
        return 0.0;
    }
    std::vector<double> hump(static_cast<size_t>(count), 0.0);
    for (int i = 0; i < count; i++)
        for (int j = std::max(0, i - r); j <= std::min(count - 1, i + r); j++)
            hump[static_cast<size_t>(i)] += std::max(0.0, power[static_cast<size_t>(j)] - noise);
    const double own = hump[static_cast<size_t>(mid)];
    bool crowd = false;
    for (int i = 0; i < count; i++) {
        const double v = hump[static_cast<size_t>(i)];
        if ((i > 0 && v < hump[static_cast<size_t>(i - 1)]) ||
            (i < count - 1 && v <= hump[static_cast<size_t>(i + 1)]) || v < kNeighbourShare * own)
            continue;
        double height = 0.0;
        for (int j = std::max(0, i - r); j <= std::min(count - 1, i + r); j++)
            height = std::max(height, power[static_cast<size_t>(j)]);
        if (height < level)
            continue;
        // The top's place within its bin, from the curvature about it.
        double at = i;
        if (i > 0 && i < count - 1) {
            const double l = hump[static_cast<size_t>(i - 1)], u = hump[static_cast<size_t>(i + 1)];
            const double den = l - 2.0 * v + u;
            if (den < 0.0)
                at += std::clamp(0.5 * (l - u) / den, -0.5, 0.5);
        }
        const bool neighbour = std::fabs(at - click) * binHz >= kNeighbourClearHz - binHz / 2.0;
        if (neighbour == (std::fabs(at - centre) < half))
            return 0.0;
        crowd = crowd || neighbour;
    }
    return crowd ? centre : 0.0;
}

} // namespace

namespace stg
{

// The window of the capture around f: bin powers of this block and of the
// blocks before it averaged, `depth` in all (the channel keeps their
// spectra for the next blocks), from bin `lo` on; false while the first
// blocks of a channel have not settled its noise level yet. `wide` and
// `wideNow` hold the same powers from `below` bins under the window to as
// far over it: a symbol rate and two bins, where the far line of a
// neighbour's idle the window cuts off lies.
bool CaptureWindow(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, int &lo,
                   std::vector<double> &power, std::vector<double> &current, std::vector<double> &wide,
                   std::vector<double> &wideNow, int &below, int depth)
{
    std::vector<int> &past = rx.m_CaptureSpectra;
    const size_t n = static_cast<size_t>(p.bins);
    if (past.size() % n != 0)
        past.clear();
    const size_t blocks = past.size() / n;
    const double half = rx.m_Speed * 0.5;
    // Room for the far line of a signal kCaptureHz off and its neighbours.
    lo = std::max(Bin(kLowestHz, p), Bin(f - kCaptureHz - half, p) - 3);
    const int hi = std::min(p.bins - 1, Bin(f + kCaptureHz + half, p) + 3);
    const int margin = static_cast<int>(std::ceil(rx.m_Speed * p.fftSize / p.fftRate)) + 2;
    const int from = std::max(Bin(kLowestHz, p), lo - margin), to = std::min(p.bins - 1, hi + margin);
    below = lo - from;
    if (hi - lo >= 8) {
        for (int k = from; k <= to; k++) {
            const double now = SpectrumPower(sp[k], p.logScale);
            double sum = now;
            for (size_t b = 0; b < blocks; b++)
                sum += SpectrumPower(past[b * n + static_cast<size_t>(k)], p.logScale);
            wideNow.push_back(now);
            wide.push_back(sum / static_cast<double>(blocks + 1));
            if (k >= lo && k <= hi) {
                current.push_back(now);
                power.push_back(wide.back());
            }
        }
    }
    if (blocks + 1 >= static_cast<size_t>(depth))
        past.erase(past.begin(), past.begin() + static_cast<std::ptrdiff_t>(n * (blocks + 2 - depth)));
    past.insert(past.end(), sp, sp + n);
    return !power.empty() && blocks + 1 >= static_cast<size_t>(depth);
}

// The centre of a BPSK signal near f from the power spectrum averaged over
// this block and the ones before it (kept in the channel for the next
// blocks). The idle shows two lines a symbol rate apart: the centre is
// midway between their measured positions, whatever noise does to their
// powers. Data shows a spread lobe: the power standing out of the noise is
// weighed within the signal's width around the strongest stretch, the
// weighing window following the centre it finds with sub-bin resolution.
// None when nothing stands out clearly or what does is not one signal of
// the channel's width.
BpskEstimate BpskCaptureFreq(CRxSet &rx, const int *sp, const StgFFTParams &p, int f)
{
    int lo = 0, below = 0;
    std::vector<double> power, current, wide, wideNow;
    if (!CaptureWindow(rx, sp, p, f, lo, power, current, wide, wideNow, below, kBpskCaptureBlocks))
        return {};
    const double half = rx.m_Speed * 0.5;
    const double noise = std::pow(10.0, rx.m_NoiseLevel / 1090.0);
    const double sep = rx.m_Speed * p.fftSize / p.fftRate;
    const auto hz = [&](double bin) { return (lo + bin) * p.fftRate / p.fftSize; };
    const double reach = half * p.fftSize / p.fftRate + 2.0;
    const double click = (rx.m_SetFreq - lo * p.fftRate / p.fftSize) * p.fftSize / p.fftRate;
    // Of several signals in the window the one nearest the click, when it
    // is unmistakable; else what the window showed.
    // Only while the carrier is still where the channel was set: once the
    // capture has moved it, the plain estimate follows what it moved onto
    // (a station drifting through the click, taken before the clicked one
    // came on, was followed while its neighbour read as the crowd).
    const bool atClick = std::fabs(rx.m_pDem->m_Carrier - rx.m_SetFreq) <= kBpskSlideHz;
    const auto nearest = [&](BpskEstimate e) {
        if ((e.hz != 0.0 && e.alone) || !atClick)
            return e;
        const BpskEstimate n =
            NearestSignal(power, wide, wideNow, below, noise, sep, reach, click, p.fftRate / p.fftSize);
        if (n.hz == 0.0)
            return e;
        return BpskEstimate{hz(n.hz), n.idle, n.strong, n.confirmed, true, true, true};
    };
    // A strong idle is placed by this block alone, a block or two sooner.
    const IdleLines now = FindIdle(current, noise, sep);
    if (now.found && now.weaker >= kBpskStrongLine * noise) {
        const bool alone = !AnotherSignal(current, now.centre, noise, kBpskOtherOverNoiseNow, sep);
        return nearest({hz(now.centre), true, true, false, alone, !alone});
    }

    const int count = static_cast<int>(power.size());
    const int strongest = static_cast<int>(std::max_element(power.begin(), power.end()) - power.begin());
    if (power[static_cast<size_t>(strongest)] < noise * std::pow(10.0, kBpskCaptureLevel / 1090.0))
        return {};

    const IdleLines idle = FindIdle(power, noise, sep);
    if (idle.found) {
        const bool alone = !AnotherSignal(power, idle.centre, noise, kBpskLineOverNoise, sep);
        return nearest(
            {hz(idle.centre), true, idle.weaker >= kBpskStrongLine * noise,
             now.found && std::fabs(now.centre - idle.centre) * p.fftRate / p.fftSize <= kBpskConfirmHz,
             alone, !alone});
    }

    // Data.
    const auto excess = [&](int i) { return std::max(0.0, power[static_cast<size_t>(i)] - noise); };
    const int r = static_cast<int>(reach);
    double best = -1.0, centre = 0.0;
    for (int i = 0; i < count; i++) {
        double sum = 0.0;
        for (int j = std::max(0, i - r); j <= std::min(count - 1, i + r); j++)
            sum += excess(j);
        if (sum > best) {
            best = sum;
            centre = i;
        }
    }
    double total = 0.0;
    for (int i = 0; i < count; i++)
        total += excess(i);
    const double within = Centroid(power, noise, reach, centre);
    if (within <= 0.0)
        return {};
    if (within < kBpskCaptureShare * total)
        return nearest({});
    const bool alone = !AnotherSignal(power, centre, noise, kBpskLineOverNoise, sep);
    return nearest({hz(centre), false, false, false, alone, !alone});
}

double NearestCaptureFreq(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, double &beyond)
{
    beyond = 0.0;
    int lo = 0, below = 0;
    std::vector<double> power, current, beside, besideNow;
    const bool wide = rx.m_Speed >= kQpskEarlyTrackBaud;
    if (!CaptureWindow(rx, sp, p, f, lo, power, current, beside, besideNow, below,
                       wide ? kWideCaptureBlocks : kBpskCaptureBlocks))
        return 0.0;
    const double binHz = p.fftRate / p.fftSize;
    const double noise = std::pow(10.0, rx.m_NoiseLevel / 1090.0);
    const double click = rx.m_SetFreq / binHz - lo;
    if (wide) {
        // From 125 Bd the signal's core alone reaches as far as its
        // neighbours lie from the click.
        if (rx.m_Speed / 2.0 > kNeighbourClearHz)
            return 0.0;
        double far = 0.0;
        const double c = NearestWideSignal(power, noise, rx.m_Speed / binHz, click, binHz, far);
        if (far != 0.0)
            beyond = (lo + far) * binHz;
        return c != 0.0 ? (lo + c) * binHz : 0.0;
    }
    const double reach = rx.m_Speed * 0.5 / binHz + 2.0;
    const BpskEstimate e =
        NearestSignal(power, beside, besideNow, below, noise, rx.m_Speed / binHz, reach, click, binHz);
    return e.hz != 0.0 ? (lo + e.hz) * binHz : 0.0;
}

// Follows the BPSK capture's estimates block by block and tells a station
// moving steadily from their straight-line fit, where the window showed
// another signal meanwhile and the loop is locked on none. While such a station is
// within the capture's reach the carrier moves no further than a slide and
// never towards it, the AFC makes no averaged steps after it, and a carrier
// the capture took off the click (the moving station's idle was all there
// was) goes back to where the channel was set.
void TrackDrift(CRxSet &rx, double c, bool others, const StgFFTParams &p)
{
    const double block = p.blockSize / p.sampleRate;
    std::vector<double> &track = rx.m_CaptureTrack;
    if (c != 0.0 && others)
        rx.m_TwoSignalBlocks = kBpskDriftBlocks;
    else if (rx.m_TwoSignalBlocks > 0)
        rx.m_TwoSignalBlocks--;
    if (c == 0.0) {
        track.clear();
    } else {
        track.push_back(c);
        if (track.size() > static_cast<size_t>(kBpskDriftBlocks))
            track.erase(track.begin());
    }
    if (rx.m_DriftFreq != 0.0) {
        rx.m_DriftFreq += rx.m_DriftRate;
        if (std::fabs(rx.m_DriftFreq - rx.m_SetFreq) > kCaptureHz + kBpskDriftKeep + rx.m_Speed)
            rx.m_DriftFreq = rx.m_DriftRate = 0.0;
    }
    rx.m_pDem->m_BpskStill = rx.m_DriftFreq != 0.0;
    if (track.size() < static_cast<size_t>(kBpskDriftBlocks))
        return;
    const double n = static_cast<double>(track.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < track.size(); i++) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += track[i];
        sxx += x * x;
        sxy += x * track[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // Hz per block
    const double mean = sy / n, xm = sx / n;
    double rest = 0.0;
    for (size_t i = 0; i < track.size(); i++) {
        const double r = track[i] - mean - slope * (static_cast<double>(i) - xm);
        rest += r * r;
    }
    const double spread = std::sqrt(rest / (n - 2.0) / (sxx - sx * sx / n)); // the rate's uncertainty
    if (std::fabs(slope) < kBpskDriftRate * block || std::sqrt(rest / n) > kBpskDriftRest ||
        std::fabs(slope) < kBpskDriftSure * spread)
        return;
    // A lone signal drifting is the clicked one, and the loop locked on it
    // takes the carrier along.
    if (rx.m_TwoSignalBlocks == 0 || rx.m_pDem->BpskLocked())
        return;
    rx.m_DriftFreq = mean + slope * (n - 1.0 - xm);
    rx.m_DriftRate = slope;
    CDEMFSK &dem = *rx.m_pDem;
    if (std::fabs(dem.m_Carrier - rx.m_SetFreq) > kBpskSlideHz) {
        dem.SetCarrierFreq(rx.m_SetFreq);
        dem.m_Dec.SkipFraming(kBpskSettleBits + CBpskSequence::kDepth);
        CarrierMoved(rx, rx.m_SetFreq);
    }
    track.clear();
}

} // namespace stg
