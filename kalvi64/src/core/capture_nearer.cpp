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

} // namespace stg
