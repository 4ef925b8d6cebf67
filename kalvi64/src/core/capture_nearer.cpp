// A signal come on nearer the click than a carrier held off it.
#include "core/capture_nearer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/capture_rules.h"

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
