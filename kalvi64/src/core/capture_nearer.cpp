// A signal come on nearer the click than a carrier held off it.
#include "core/capture_nearer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/capture_rules.h"
#include "core/rx_set.h"

namespace stg
{

void NearerPower(const std::vector<double> &power, const std::vector<double> &rest,
                 const std::vector<double> &mirror, int first, double carrier, double click, double side,
                 double noise, double sep, double &nearer, bool &clear)
{
    const double away = std::fabs(carrier - click);
    nearer = 2.0 * away >= sep + 1.0 + kBpsk.nearerBins ? 0.0 : -1.0;
    clear = false;
    double there = 0.0, image = 0.0, held = 0.0;
    for (size_t k = 0; k < power.size() && nearer >= 0.0; k++) {
        const double x = first + static_cast<double>(k) - carrier;
        if (std::fabs(x) <= sep / 2.0 + 1.0) {
            held += std::max(0.0, power[k] - noise);
        } else if (rest[k] >= 0.0 && x * side >= sep / 2.0 + 1.0 &&
                   std::fabs(x + carrier - click) <= away - kBpsk.nearerBins) {
            nearer += rest[k] / noise;
            there += power[k];
            image += mirror[k];
        }
    }
    clear = nearer >= 0.0 && there >= kBpsk.besideOuter * image && nearer * noise >= kBpsk.nearerShare * held;
}

void NearerTop(const std::vector<double> &power, const std::vector<double> &rest, int first, double carrier,
               double click, double side, double noise, double sep, NearerTopReading &out)
{
    out = {};
    const double away = std::fabs(carrier - click);
    std::vector<double> bins, at;
    for (size_t k = 0; k < rest.size(); k++) {
        const double pos = first + static_cast<double>(k);
        if (std::fabs(pos - carrier) <= sep / 2.0 + 1.0)
            out.held = std::max(out.held, (power[k] - noise) / noise);
        if (rest[k] < 0.0 || (pos - carrier) * side < sep / 2.0 + 1.0 ||
            std::fabs(pos - click) > away - kBpsk.nearerBins)
            continue;
        bins.push_back(rest[k] / noise);
        at.push_back(pos);
        out.raw = std::max(out.raw, power[k] / noise);
    }
    if (bins.size() < 2) {
        out.raw = 0.0;
        return;
    }
    const size_t top = static_cast<size_t>(std::max_element(bins.begin(), bins.end()) - bins.begin());
    out.top = bins[top];
    out.ends = std::max(bins.front(), bins.back());
    out.byCarrier = top == (side > 0.0 ? 0 : bins.size() - 1);
    // Its middle: the centre of what stands there about the top.
    double weight = 0.0, moment = 0.0;
    for (size_t i = top > 0 ? top - 1 : 0; i <= std::min(bins.size() - 1, top + 1); i++) {
        weight += bins[i];
        moment += bins[i] * at[i];
    }
    out.at = weight > 0.0 ? moment / weight : at[top];
}

double NearerCame(const std::vector<double> &rest, int first, double carrier, double click, double noise,
                  double sep, std::map<int, double> &least)
{
    const double away = std::fabs(carrier - click);
    const double side = click > carrier ? 1.0 : -1.0;
    double came = -1.0, stood = 0.0, top = -1.0, topX = 0.0, farX = 0.0;
    for (size_t k = 0; k < rest.size(); k++) {
        const double x = (first + static_cast<double>(k) - carrier) * side;
        if (rest[k] < 0.0 || x < kBpsk.besideRates * sep || x > 2.0 * away)
            continue;
        const int bin = first + static_cast<int>(k);
        const auto it = least.find(bin);
        const double was = it == least.end() ? rest[k] : std::min(it->second, rest[k]);
        least[bin] = was;
        const double rise = (rest[k] - was) / noise;
        came = std::max(0.0, came) + rise;
        stood += was / noise;
        if (rise > top) {
            top = rise;
            topX = x;
        }
        farX = std::max(farX, x);
    }
    // Rising most in the two bins at the far end, toward the carrier's
    // mirror about the click: the skirt of a signal beyond it, not one
    // nearer the click (a station 40 Hz beyond the held one, on first,
    // going from its idle to data, rose there, its top slipping a bin in).
    if (came > 0.0 && topX >= farX - 1.0)
        return 0.0;
    // Little against what already stood there: a strong neighbour's skirt
    // reaching in from beyond the mirror, its middle there, swelling and
    // ebbing with its data (its top may then lie anywhere in those few
    // bins), not a station come on nearer the click, which stands where
    // next to nothing did.
    if (came > 0.0 && came < kBpsk.cameOverStood * stood)
        return 0.0;
    return came;
}

namespace
{

// The held signal's power over the noise within its width, in noise powers.
double HeldPower(const std::vector<double> &power, int first, double carrier, double noise, double sep)
{
    double held = 0.0;
    for (size_t k = 0; k < power.size(); k++)
        if (std::fabs(first + static_cast<double>(k) - carrier) <= sep / 2.0 + 1.0)
            held += std::max(0.0, power[k] - noise) / noise;
    return held;
}

} // namespace

bool WithholdFarther(CRxSet &rx, const std::vector<double> &power, const std::vector<double> &rest, int first,
                     double noise, double sep, double binHz)
{
    // What the carrier holds is then another station's: a weak station
    // between two strong ones, clicked off it, the carrier taken by the
    // neighbour on the click's side before its over. The station's hump
    // lies mostly beyond the click or under the held neighbour's own
    // width, no search nearer the click placed it, and the neighbour's
    // calls were printed for the whole over.
    CDEMFSK &dem = *rx.m_pDem;
    const double came =
        NearerCame(rest, first, dem.m_Carrier / binHz, rx.m_SetFreq / binHz, noise, sep, rx.m_CameLeast);
    // Against the held signal, not only the noise: a clean over after
    // digital silence, held a little off its middle, leaves a residue
    // many times a noise floor that is hardly there.
    const bool share = came >= kBpsk.cameShare * HeldPower(power, first, dem.m_Carrier / binHz, noise, sep);
    if (came >= kBpsk.cameOver && share)
        rx.m_FartherHeld = true;
    if (rx.m_TentativeBlocks != 1)
        return false;
    if (rx.m_FartherHeld) {
        dem.DropTentative();
        dem.HoldTentative();
        return true;
    }
    // Rising there as the look-ahead ends (the clicked over's start): a
    // few blocks more to see how far.
    if (came >= kBpsk.cameOver / 2.0 && share && rx.m_TentativeExtra < kBpsk.tentativeExtraBlocks) {
        rx.m_TentativeExtra++;
        return true;
    }
    return false;
}

double StrongestNear(const std::vector<double> &power, double x)
{
    const int count = static_cast<int>(power.size());
    const int c = static_cast<int>(std::lround(x));
    double v = 0.0;
    for (int k = std::max(0, c - 1); k <= std::min(count - 1, c + 1); k++)
        v = std::max(v, power[static_cast<size_t>(k)]);
    return v;
}

bool IdlePairAbout(const std::vector<double> &power, int first, double at, double click, double noise,
                   double sep)
{
    const double off = at - click;
    if (std::fabs(std::fabs(off) - sep / 2.0) > kQpsk.pairAboutClick * sep)
        return false;
    const double a = StrongestNear(power, at - first);
    const double b = StrongestNear(power, at - first - (off > 0.0 ? sep : -sep));
    return b >= kBpsk.lineOverNoise * noise && a > 0.0 && std::max(a, b) <= kQpsk.pairAlike * std::min(a, b);
}

} // namespace stg
