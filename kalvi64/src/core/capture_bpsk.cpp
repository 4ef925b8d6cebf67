// BPSK's side of the carrier capture.
#include "core/capture_bpsk.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "core/capture_nearer.h"
#include "core/capture_qpsk.h"
#include "core/capture_reach.h"
#include "core/capture_rules.h"
#include "core/modes.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

using stg::Bin;
using stg::kBpsk;
using stg::kQpsk;
using stg::kReach;
using stg::NearerTopReading;
using stg::SpectrumPower;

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
        power[static_cast<size_t>(strongest)] < noise * std::pow(10.0, kBpsk.captureLevel / 1090.0))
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
    if (v < kBpsk.lineShare * power[static_cast<size_t>(strongest)] || v < kBpsk.lineOverNoise * noise ||
        std::fabs(std::fabs(x2 - x1) - sep) > 0.5 || lines < kBpsk.idleShare * total)
        return {};
    return {true, (x1 + x2) / 2.0, v};
}

// Whether a second signal stands out of the window of bin powers beside one
// centred at `centre` (bins): a peak beyond the signal's half width
// standing `over` times the noise and not far under the signal's own
// strongest bin. A lone signal's skirt falls away from it without a peak;
// a station beside it shows its own there (at the window's edge, its near
// side), and a weak wanted signal beside a stronger one its own.
bool AnotherSignal(const std::vector<double> &power, double centre, double noise, double over, double sep,
                   double *where = nullptr)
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
        if (top && std::fabs(i - centre) > half && v > over * noise && v > kBpsk.otherShare * peak) {
            if (!where)
                return true;
            if (*where < 0.0 || v > power[static_cast<size_t>(*where)])
                *where = i;
        }
    }
    return where && *where >= 0.0;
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

// What shows of a signal centred at `centre` (bins) in the window of bin
// powers: the power over the noise on the weaker of its two sides, within
// its half width and a bin, where its idle's lines and the bulk of its data
// lie. A station beside it lights one side more
// than the other; its own signal lights both.
double WeakerSide(const std::vector<double> &power, double noise, double centre, double sep)
{
    const int count = static_cast<int>(power.size());
    const double half = sep / 2.0 + 1.0;
    double side[2] = {0.0, 0.0};
    for (int i = 0; i < count; i++) {
        const double x = i - centre;
        if (std::fabs(x) < 0.5 || std::fabs(x) > half + 0.5)
            continue;
        side[x > 0.0 ? 1 : 0] += std::max(0.0, power[static_cast<size_t>(i)] - noise);
    }
    return std::min(side[0], side[1]);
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
            if (weaker < kBpsk.idleLineShare * std::max(va, vb) || weaker < kBpsk.lineOverNoise * noise)
                continue;
            const double fit = std::min(0.5, std::fabs(at[b] - at[a] - sep) + kBpsk.idleRowBins);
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
    if (!best.found || std::fabs(best.centre - click) * binHz > stg::kReach.pullHz + stg::kReach.agreeHz)
        return {};
    // A neighbour's idle, and its data's strongest bins, lie half a symbol
    // rate from its middle, a bin either way.
    const double clear = kBpsk.neighbourClearHz / binHz - sep / 2.0 - 1.0;
    bool others = false;
    for (int i : lines) {
        if (!inside(i) || std::abs(i - pair[0]) <= 1 || std::abs(i - pair[1]) <= 1 ||
            power[static_cast<size_t>(i)] <= kBpsk.otherShare * strongest)
            continue;
        if (std::fabs(i - click) < clear)
            return {};
        others = others || power[static_cast<size_t>(i)] >= kBpsk.neighbourShare * strongest;
    }
    return others ? best : IdleLines{};
}

// The signal nearest the click (bin `click`) among several in the window
// of bin powers: an idle's two lines (NearestIdle), else the humps of
// data, each standing out as the power over the noise summed over a
// signal's width (`reach` bins either side) with its strongest bin clearly
// over the noise and near its middle. The nearest is taken when it lies
// within the capture's reach of the click and every other lies
// kBpsk.neighbourClearHz or more from the click (a hump rising to the window's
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
    const double level = noise * std::pow(10.0, kBpsk.captureLevel / 1090.0);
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
                idle.weaker >= kBpsk.strongLine * noise,
                now.found && std::fabs(now.centre - idle.centre) * binHz <= kBpsk.confirmHz,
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
        if (valley >= kBpsk.humpDip * lower) {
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
                   hump[static_cast<size_t>(i)] >= kBpsk.neighbourShare * hump[static_cast<size_t>(best)];
        }))
        return {};
    if (away(best) > stg::kReach.pullHz + stg::kReach.agreeHz)
        return {};
    for (int i : tops)
        if (i != best && away(i) < kBpsk.neighbourClearHz)
            return {};
    // One signal's hump falls away on both sides within the clear distance;
    // two signals nearer each other merge into one that does not.
    const int clearBins = static_cast<int>(kBpsk.neighbourClearHz / binHz);
    const double dip = kBpsk.humpDip * hump[static_cast<size_t>(best)];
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
    if (std::abs(peak - best) > kBpsk.dataPeakBins || Centroid(power, noise, reach, centre) <= 0.0 ||
        std::fabs(centre - best) > 1.0)
        return {};
    return {centre, false, false, false, true, true};
}

// The signal nearest the click (bin `click`) among several in the window
// of bin powers, for a signal whose own width reaches as far from its
// middle as its neighbours lie from the click (QPSK63 beside BPSK31
// stations 50-60 Hz away: the humps merge, and the search by humps finds
// no single one). `rate` is its symbol rate in bins. Its centre is the
// centre of power within kQpsk.wideReach of the symbol rate, the window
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
    const int r = std::max(1, static_cast<int>(std::lround(kQpsk.wideCore * rate)));
    const double reach = kQpsk.wideReach * rate, half = rate / 2.0;
    const double level = noise * std::pow(10.0, kBpsk.captureLevel / 1090.0);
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
    if (weight <= 0.0 || std::sqrt(moment / weight) < kQpsk.wideSpread * rate)
        return 0.0;
    double line = 0.0;
    for (int i = std::max(0, top - 1); i <= std::min(count - 1, top + 1); i++)
        line += within(i);
    if (line > kQpsk.wideLineShare * weight)
        return 0.0;
    if (std::fabs(centre - click) * binHz > stg::kReach.pullHz + stg::kReach.agreeHz) {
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
            (i < count - 1 && v <= hump[static_cast<size_t>(i + 1)]) || v < kBpsk.neighbourShare * own)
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
        const bool neighbour = std::fabs(at - click) * binHz >= kBpsk.neighbourClearHz - binHz / 2.0;
        if (neighbour == (std::fabs(at - centre) < half))
            return 0.0;
        crowd = crowd || neighbour;
    }
    return crowd ? centre : 0.0;
}

// Another signal on the click's side of the one the carrier holds, nearer
// the click than it. A BPSK signal's power spectrum is the same either
// side of its carrier: what stands on the click's side over the mirror
// image of the other side is not the held signal's. The plain estimate
// reads both as one hump sliding toward the click, and the idle search
// pairs one station's line with the other's; the held signal's own part
// cancels here whatever its level. `power` holds bins from `first` on;
// `carrier` and `click` in bins. Of the tops of what stands over the image
// (summed over a symbol rate) whose signal lies nearer the click, the
// highest: its centre in bins (0 for none; an idle's is placed by its
// lines), its height and its outer half's power against the image's there
// (the inner half shares bins with the held signal's near side, which the
// image leaves uneven).
struct Beside {
    double centre = 0.0;
    double excess = 0.0;       // the hump of what stands over the mirror image, over the noise
    double outer = 0.0;        // its outer half against the mirror image there
    double nearer = 0.0;       // what stands over it nearer the click (NearerPower)
    bool nearerClear = false;  // and whether as a signal's would
    stg::NearerTopReading top; // the top of what stands over it there
    std::vector<double> rest;  // what stands over the mirror image, bin by bin (-1: none)
};
Beside SignalBeside(const std::vector<double> &power, int first, double carrier, double click, double noise,
                    double sep)
{
    const int count = static_cast<int>(power.size());
    const double side = click > carrier ? 1.0 : -1.0;
    const auto at = [&](double bin) {
        const int i = static_cast<int>(std::floor(bin)) - first;
        if (i < 0 || i + 1 >= count)
            return -1.0;
        return std::max(power[static_cast<size_t>(i)], power[static_cast<size_t>(i + 1)]);
    };
    std::vector<double> rest(static_cast<size_t>(count), -1.0), mirror(static_cast<size_t>(count), 0.0);
    for (int k = 0; k < count; k++) {
        const double x = first + k;
        const double m = at(2.0 * carrier - x);
        if ((x - carrier) * side <= 0.0 || m < 0.0)
            continue;
        mirror[static_cast<size_t>(k)] = m;
        rest[static_cast<size_t>(k)] = std::max(0.0, power[static_cast<size_t>(k)] - m);
    }
    Beside best;
    stg::NearerPower(power, rest, mirror, first, carrier, click, side, noise, sep, best.nearer,
                     best.nearerClear);
    stg::NearerTop(power, rest, first, carrier, click, side, noise, sep, best.top);
    const int h = static_cast<int>(std::ceil(sep / 2.0));
    std::vector<double> hump(static_cast<size_t>(count), -1.0);
    for (int k = h; k + h < count; k++) {
        double sum = 0.0;
        for (int j = k - h; j <= k + h && sum >= 0.0; j++)
            sum = rest[static_cast<size_t>(j)] < 0.0 ? -1.0 : sum + rest[static_cast<size_t>(j)];
        hump[static_cast<size_t>(k)] = sum;
    }
    // Idles on the click's side, by a narrow line clear of the held signal
    // (over its image) and the power a symbol rate from it: the idle lies
    // between the two. The other line may share its bins with the held
    // signal's own line or skirt, and need not stand as a line of its own.
    std::vector<double> idles;
    for (int j = 2; j + 2 < count; j++) {
        const double v = power[static_cast<size_t>(j)];
        if ((first + j - carrier) * side < sep / 2.0 + 1.0 || rest[static_cast<size_t>(j)] < 0.0 ||
            v < kBpsk.besideOuter * mirror[static_cast<size_t>(j)] || v < kBpsk.lineOverNoise * noise ||
            v < power[static_cast<size_t>(j - 1)] || v < power[static_cast<size_t>(j + 1)] ||
            v < kBpsk.besideLine * power[static_cast<size_t>(j - 2)] ||
            v < kBpsk.besideLine * power[static_cast<size_t>(j + 2)])
            continue;
        const double at = LinePosition(power, j, noise);
        const auto partner = [&](double dir) {
            return stg::StrongestNear(power, at + dir * sep) >= kBpsk.lineOverNoise * noise;
        };
        // A partner further out makes it the inner line of an idle beyond
        // (a station whose near line lies a symbol rate from the held
        // signal's own).
        if (partner(side))
            idles.push_back(first + at + side * sep / 2.0);
        else if (partner(-side))
            idles.push_back(first + at - side * sep / 2.0);
    }
    for (int k = 1; k + 1 < count; k++) {
        const double x = first + k, v = hump[static_cast<size_t>(k)];
        if ((x - carrier) * side < sep / 2.0 || v <= 0.0 || v < hump[static_cast<size_t>(k - 1)] ||
            v < hump[static_cast<size_t>(k + 1)] || v <= best.excess * noise)
            continue;
        double weight = 0.0, moment = 0.0, own = 0.0, image = 0.0;
        for (int j = k - h; j <= k + h; j++) {
            // The image read between its two bins for the centre.
            const double m = 2.0 * carrier - (first + j) - first;
            const int i = static_cast<int>(std::floor(m));
            const double f = m - i;
            const double lin =
                (1.0 - f) * power[static_cast<size_t>(i)] + f * power[static_cast<size_t>(i + 1)];
            const double w = std::max(0.0, power[static_cast<size_t>(j)] - lin);
            weight += w;
            moment += w * (first + j);
            if ((j - k) * side >= 0.0) {
                own += power[static_cast<size_t>(j)];
                image += mirror[static_cast<size_t>(j)];
            }
        }
        if (weight <= 0.0)
            continue;
        double centre = moment / weight;
        // An idle's two lines place it to a fraction of a bin: of those
        // about this top (within half its width and a bin: where one of its
        // lines is all that stands over the image, the top lies on that
        // line, and the carrier went onto the line of a station coming on
        // at the click beside an equal one 27 Hz away), the one nearest
        // the click.
        const auto nearer = [&](double c) {
            return (c - carrier) * side >= kBpsk.besideRates * sep &&
                   std::fabs(c - click) < std::fabs(carrier - click) - kBpsk.nearerBins;
        };
        double idle = 0.0;
        for (double c : idles)
            if (std::fabs(c - x) <= sep / 2.0 + 1.0 && nearer(c) &&
                (idle == 0.0 || std::fabs(c - click) < std::fabs(idle - click)))
                idle = c;
        // Else data's centre of power lies by its top; one further off is
        // the edge of a hump beyond, not a signal of its own.
        if (idle != 0.0)
            centre = idle;
        else if (std::fabs(centre - x) > 1.0)
            continue;
        if (nearer(centre))
            best = {centre,   v / noise, image > 0.0 ? own / image : 0.0, best.nearer, best.nearerClear,
                    best.top, {}};
    }
    best.rest = std::move(rest);
    return best;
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
    // Room for the far line of a signal kReach.pullHz off and its neighbours.
    lo = std::max(Bin(kLowestHz, p), Bin(f - kReach.pullHz - half, p) - 3);
    const int hi = std::min(p.bins - 1, Bin(f + kReach.pullHz + half, p) + 3);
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

namespace
{

// One block of a carrier held tentatively: a signal nearer the click seen
// beside it two blocks in a row takes the carrier, and what the carrier
// decoded so far is dropped; after the look-ahead with none, what it
// decoded is given out. True when the carrier moved.
bool TentativeBlock(CRxSet &rx, const std::vector<double> &wide, int first, double noise, double sep,
                    const StgFFTParams &p)
{
    CDEMFSK &dem = *rx.m_pDem;
    const double binHz = p.fftRate / p.fftSize;
    const Beside b = SignalBeside(wide, first, dem.m_Carrier / binHz, rx.m_SetFreq / binHz, noise, sep);
    // A signal come on nearer the click that it cannot place (one hump with a
    // station's beyond it): back to the click, or where the block before put it.
    const bool placed =
        b.excess >= kBpsk.besideOver && (b.outer >= kBpsk.besideOuter || b.excess >= kBpsk.besideClear);
    // What stood nearer the click before a signal came on there: the least
    // since the carrier was held (a neighbour beyond the click, on the air
    // before the over, still idling as the carrier is taken, lights those
    // bins with its line, and its data then stands far lower there).
    if (rx.m_TentativeBlocks == kBpsk.tentativeBlocks || rx.m_NearerLeast < 0.0)
        rx.m_NearerLeast = b.nearer;
    else if (b.nearer >= 0.0)
        rx.m_NearerLeast = std::min(rx.m_NearerLeast, b.nearer);
    // Nearer the click than the held width leaves room for, a signal's own
    // top: one that tops inside those bins (its middle lies there), or that
    // has come on since the carrier was held (its top risen from the least
    // it was, and what stands there at all with it: as the carrier slides a
    // fraction of a bin, the image may cancel a neighbour's steady skirt
    // there for a block or two; not at the end by the carrier, where the
    // held signal's own skirt rises as its over begins), standing clearly
    // over the noise, not far
    // under the held signal and not as high as it (a strong neighbour's
    // skirt beyond the click beside a weak held station). It takes the
    // carrier where it tops.
    const NearerTopReading &t = b.top;
    if (rx.m_TentativeBlocks == kBpsk.tentativeBlocks)
        rx.m_TentativeExtra = 0;
    if (rx.m_TentativeBlocks == kBpsk.tentativeBlocks || rx.m_NearerLow < 0.0) {
        rx.m_NearerLow = t.top;
        rx.m_NearerRawLow = t.raw;
    } else if (t.top >= 0.0) {
        rx.m_NearerLow = std::min(rx.m_NearerLow, t.top);
        rx.m_NearerRawLow = std::min(rx.m_NearerRawLow, t.raw);
    }
    const bool risen = rx.m_NearerLow >= 0.0 && !t.byCarrier && t.top >= kBpsk.nearerRise * rx.m_NearerLow &&
                       t.raw >= kBpsk.nearerRawRise * rx.m_NearerRawLow;
    const bool topped = !placed && t.top >= kBpsk.nearerTop && t.top >= kBpsk.topShare * t.held &&
                        t.top <= kBpsk.topUnderHeld * t.held &&
                        (t.top >= kBpsk.topOverEnds * t.ends || risen);
    // QPSK31: a top that is one of the two lines of an idle about the
    // click is that idle's, and the station is where it was clicked: the
    // carrier goes back there and stays, as once the station reads there.
    if (topped && IsQPSK(rx.m_Mode) && IdlePairAbout(wide, first, t.at, rx.m_SetFreq / binHz, noise, sep)) {
        ReturnQpskToClick(rx);
        return true;
    }
    const double hz = placed                 ? b.centre * binHz
                      : topped               ? t.at * binHz
                      : rx.m_BesideAt != 0.0 ? rx.m_BesideAt
                                             : rx.m_SetFreq;
    if (placed || topped ||
        (b.nearerClear && b.nearer >= kBpsk.nearerOver && rx.m_NearerLeast >= 0.0 &&
         b.nearer >= kBpsk.nearerRise * rx.m_NearerLeast)) {
        if (rx.m_BesideAt != 0.0 && std::fabs(hz - rx.m_BesideAt) <= kBpsk.besideAgreeHz) {
            const double from = JumpBpskCarrier(rx, QpskBackTo(rx, hz));
            // The station it leaves stays beside the one it takes: the
            // capture does not go back to it, nor holds its over.
            rx.m_NeighbourBlocks = kReach.neighbourBlocks;
            rx.m_OtherStation = from;
            rx.m_HeldFreq = 0.0;
            rx.m_HeldBlocks = 0;
            return true;
        }
        rx.m_BesideAt = hz;
        rx.m_BesideMissed = 0;
    } else if (++rx.m_BesideMissed > 1) {
        rx.m_BesideAt = 0.0;
    }
    // What was held is not given out while a signal nearer the click,
    // seen in this block, awaits the next to confirm it: a few blocks more
    // (the clicked station coming on nearer the click showed in the last
    // two blocks of the look-ahead, placed differently by its top and its
    // hump, and the farther station's text was printed).
    if (rx.m_TentativeBlocks == 1 && rx.m_BesideAt != 0.0 && rx.m_BesideMissed == 0 &&
        rx.m_TentativeExtra < kBpsk.tentativeExtraBlocks) {
        rx.m_TentativeExtra++;
        return false;
    }
    // A signal come on nearer the click that the capture cannot place:
    // nothing held is given out.
    if (IsBPSK(rx.m_Mode) && WithholdFarther(rx, wide, b.rest, first, noise, sep, binHz))
        return false;
    if (--rx.m_TentativeBlocks == 0)
        dem.ReleaseTentative();
    return false;
}

} // namespace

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
    if (!CaptureWindow(rx, sp, p, f, lo, power, current, wide, wideNow, below, kBpsk.captureBlocks))
        return {};
    const double half = rx.m_Speed * 0.5;
    const double noise = std::pow(10.0, rx.m_NoiseLevel / 1090.0);
    const double sep = rx.m_Speed * p.fftSize / p.fftRate;
    const auto hz = [&](double bin) { return (lo + bin) * p.fftRate / p.fftSize; };
    const double reach = half * p.fftSize / p.fftRate + 2.0;
    const double click = (rx.m_SetFreq - lo * p.fftRate / p.fftSize) * p.fftSize / p.fftRate;
    if (rx.m_TentativeBlocks > 0 && TentativeBlock(rx, wide, lo - below, noise, sep, p))
        return {};
    // Of several signals in the window the one nearest the click, when it
    // is unmistakable; else what the window showed.
    // Only while the carrier is still where the channel was set: once the
    // capture has moved it, the plain estimate follows what it moved onto
    // (a station drifting through the click, taken before the clicked one
    // came on, was followed while its neighbour read as the crowd).
    const bool atClick = std::fabs(rx.m_pDem->m_Carrier - rx.m_SetFreq) <= kBpsk.slideHz;
    const auto nearest = [&](BpskEstimate e) {
        // A lone signal beyond the reach is another station, however
        // strong: the one nearest the click is sought among the others.
        if ((e.hz != 0.0 && e.alone && WithinReach(rx, e.hz)) || !atClick)
            return e;
        const BpskEstimate n =
            NearestSignal(power, wide, wideNow, below, noise, sep, reach, click, p.fftRate / p.fftSize);
        if (n.hz == 0.0)
            return e;
        return BpskEstimate{hz(n.hz), n.idle, n.strong, n.confirmed, true, true, true};
    };
    // What the window shows, read as one signal: an idle's two lines, or
    // the hump of data.
    const auto plain = [&](const std::vector<double> &power, const std::vector<double> &current) {
        // A strong idle is placed by this block alone, a block or two sooner.
        const IdleLines now = FindIdle(current, noise, sep);
        if (now.found && now.weaker >= kBpsk.strongLine * noise) {
            const bool alone = !AnotherSignal(current, now.centre, noise, kBpsk.otherOverNoiseNow, sep);
            return BpskEstimate{hz(now.centre), true, true, false, alone, !alone};
        }

        const int count = static_cast<int>(power.size());
        const int strongest = static_cast<int>(std::max_element(power.begin(), power.end()) - power.begin());
        if (power[static_cast<size_t>(strongest)] < noise * std::pow(10.0, kBpsk.captureLevel / 1090.0))
            return BpskEstimate{};

        const IdleLines idle = FindIdle(power, noise, sep);
        if (idle.found) {
            const bool alone = !AnotherSignal(power, idle.centre, noise, kBpsk.lineOverNoise, sep);
            return BpskEstimate{hz(idle.centre),
                                true,
                                idle.weaker >= kBpsk.strongLine * noise,
                                now.found && std::fabs(now.centre - idle.centre) * p.fftRate / p.fftSize <=
                                                 kBpsk.confirmHz,
                                alone,
                                !alone};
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
        if (within <= 0.0 || within < kBpsk.captureShare * total)
            return BpskEstimate{};
        double other = -1.0;
        const bool alone = !AnotherSignal(power, centre, noise, kBpsk.lineOverNoise, sep, &other);
        BpskEstimate e{hz(centre), false, false, false, alone, !alone};
        e.other = alone ? 0.0 : hz(other);
        return e;
    };
    BpskEstimate e = plain(power, current);
    const double held = rx.m_HeldFreq != 0.0 ? rx.m_HeldFreq : rx.m_pDem->m_Carrier;
    e.held = WeakerSide(power, noise, (held - lo * p.fftRate / p.fftSize) * p.fftSize / p.fftRate, sep);
    e.heldClear = e.held >= kBpsk.heldOverNoise * noise;
    BpskEstimate n = nearest(e);
    n.held = e.held;
    n.heldClear = e.heldClear;
    if (n.hz == 0.0 || !atClick)
        return n;
    // Nearer wins over stronger: a station found beyond the reach is
    // another one, and what the window shows on the click's side of it is
    // read without it (a stronger station 65-70 Hz from the click showed
    // its near side at the window's edge, and the clicked one read as part
    // of one hump with it). So is a signal beside the one found that lies
    // further from the click than any line of a signal within the reach.
    // Only a station that far is taken out: one nearer may be what holds a
    // line of the clicked signal's own (an equal station 30 Hz from it puts
    // its near idle line a bin from the clicked one's).
    const double far = kReach.pullHz + half + p.fftRate / p.fftSize;
    const double beyond = !WithinReach(rx, n.hz) ? n.hz : n.other;
    if (beyond == 0.0 || std::fabs(beyond - rx.m_SetFreq) <= far)
        return n;
    // Its power is taken out from half its width short of it outwards.
    const double cut = (beyond - lo * p.fftRate / p.fftSize) * p.fftSize / p.fftRate;
    const double side = cut > click ? 1.0 : -1.0;
    const double from = cut - side * (sep / 2.0 + 1.0);
    std::vector<double> maskedPower = power, maskedCurrent = current;
    for (size_t i = 0; i < power.size(); i++)
        if ((static_cast<double>(i) - from) * side >= 0.0)
            maskedPower[i] = maskedCurrent[i] = std::min(power[i], noise);
    // What is read so must lie a symbol rate or more from that station:
    // nearer, it is the station's own skirt.
    BpskEstimate m = plain(maskedPower, maskedCurrent);
    if (m.hz == 0.0 || !WithinReach(rx, m.hz) || std::fabs(m.hz - beyond) < rx.m_Speed)
        return n;
    m.others = true;
    m.held = e.held;
    m.heldClear = e.heldClear;
    return m;
}

void HeldSide(const CRxSet &rx, const StgFFTParams &p, double hz, double &held, bool &clear)
{
    held = 0.0;
    clear = false;
    const std::vector<int> &past = rx.m_CaptureSpectra;
    const size_t n = static_cast<size_t>(p.bins);
    const size_t blocks = n > 0 ? past.size() / n : 0;
    const double sep = rx.m_Speed * p.fftSize / p.fftRate;
    const int lo = std::max(Bin(kLowestHz, p), Bin(hz, p) - static_cast<int>(sep) - 2);
    const int hi = std::min(p.bins - 1, Bin(hz, p) + static_cast<int>(sep) + 2);
    if (blocks == 0 || hi - lo < 4)
        return;
    std::vector<double> power;
    for (int k = lo; k <= hi; k++) {
        double sum = 0.0;
        for (size_t b = 0; b < blocks; b++)
            sum += SpectrumPower(past[b * n + static_cast<size_t>(k)], p.logScale);
        power.push_back(sum / static_cast<double>(blocks));
    }
    const double noise = std::pow(10.0, rx.m_NoiseLevel / 1090.0);
    held = WeakerSide(power, noise, hz * p.fftSize / p.fftRate - lo, sep);
    clear = held >= kBpsk.heldOverNoise * noise;
}

double NearestCaptureFreq(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, double &beyond)
{
    beyond = 0.0;
    int lo = 0, below = 0;
    std::vector<double> power, current, beside, besideNow;
    const bool wide = rx.m_Speed >= kQpsk.earlyTrackBaud;
    if (!CaptureWindow(rx, sp, p, f, lo, power, current, beside, besideNow, below,
                       wide ? kQpsk.wideCaptureBlocks : kBpsk.captureBlocks))
        return 0.0;
    const double binHz = p.fftRate / p.fftSize;
    const double noise = std::pow(10.0, rx.m_NoiseLevel / 1090.0);
    const double click = rx.m_SetFreq / binHz - lo;
    if (wide) {
        // From 125 Bd the signal's core alone reaches as far as its
        // neighbours lie from the click.
        if (rx.m_Speed / 2.0 > kBpsk.neighbourClearHz)
            return 0.0;
        double far = 0.0;
        const double c = NearestWideSignal(power, noise, rx.m_Speed / binHz, click, binHz, far);
        if (far != 0.0)
            beyond = (lo + far) * binHz;
        return c != 0.0 ? (lo + c) * binHz : 0.0;
    }
    // A carrier taken off the click is tentative in QPSK31 as in BPSK31: a
    // signal nearer the click beside it takes it, and what it read is
    // dropped (a QPSK31 station 27 Hz from the click, on the air before the
    // clicked over, took the carrier and its text was printed for the
    // whole over).
    if (rx.m_TentativeBlocks > 0 && TentativeBlock(rx, beside, lo - below, noise, rx.m_Speed / binHz, p))
        return 0.0;
    // Beside a carrier whose decoder reads another mode's signal there, the
    // signal nearer the click is sought as beside a tentative BPSK carrier:
    // by what stands over the other signal's mirror image.
    if (ReadsAnotherMode(rx)) {
        const Beside b = SignalBeside(beside, lo - below, rx.m_pDem->m_Carrier / binHz, click + lo, noise,
                                      rx.m_Speed / binHz);
        return b.excess >= kBpsk.besideOver && b.outer >= kBpsk.besideOuter ? b.centre * binHz : 0.0;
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
        rx.m_TwoSignalBlocks = kBpsk.driftBlocks;
    else if (rx.m_TwoSignalBlocks > 0)
        rx.m_TwoSignalBlocks--;
    if (c == 0.0) {
        track.clear();
    } else {
        track.push_back(c);
        if (track.size() > static_cast<size_t>(kBpsk.driftBlocks))
            track.erase(track.begin());
    }
    if (rx.m_DriftFreq != 0.0) {
        rx.m_DriftFreq += rx.m_DriftRate;
        if (std::fabs(rx.m_DriftFreq - rx.m_SetFreq) > kReach.pullHz + kBpsk.driftKeep + rx.m_Speed)
            rx.m_DriftFreq = rx.m_DriftRate = 0.0;
    }
    rx.m_pDem->m_BpskStill = rx.m_DriftFreq != 0.0;
    if (track.size() < static_cast<size_t>(kBpsk.driftBlocks))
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
    if (std::fabs(slope) < kBpsk.driftRate * block || std::sqrt(rest / n) > kBpsk.driftRest ||
        std::fabs(slope) < kBpsk.driftSure * spread)
        return;
    // A lone signal drifting is the clicked one, and the loop locked on it
    // takes the carrier along.
    if (rx.m_TwoSignalBlocks == 0 || rx.m_pDem->BpskLocked())
        return;
    rx.m_DriftFreq = mean + slope * (n - 1.0 - xm);
    rx.m_DriftRate = slope;
    CDEMFSK &dem = *rx.m_pDem;
    // What it held of that station is not the clicked one's.
    rx.m_TentativeBlocks = 0;
    dem.DropTentative();
    if (std::fabs(dem.m_Carrier - rx.m_SetFreq) > kBpsk.slideHz) {
        dem.SetCarrierFreq(rx.m_SetFreq);
        dem.m_Dec.SkipFraming(kBpsk.settleBits + CBpskSequence::kDepth);
        CarrierMoved(rx, rx.m_SetFreq);
    }
    track.clear();
}

} // namespace stg
