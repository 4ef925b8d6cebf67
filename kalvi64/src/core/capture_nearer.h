// Whether a signal has come on nearer the click than a carrier held off it,
// where the search by humps cannot place it.
#pragma once

#include <vector>

namespace stg
{

// What stands over the held signal's mirror image in the bins where a
// signal nearer the click than the carrier lies, clear of the held
// signal's own width: summed in noise powers (`nearer`; -1 when those bins
// leave under half a symbol rate, which only a skirt beyond lights), and
// whether it stands as a signal's would (`clear`: over the image, and not
// far under the held signal). `power` and `mirror` hold bins from `first`
// on, `rest` what stands over the image (negative where there is none to
// read); `carrier` and `click` in bins, `side` the click's side of it.
void NearerPower(const std::vector<double> &power, const std::vector<double> &rest,
                 const std::vector<double> &mirror, int first, double carrier, double click, double side,
                 double noise, double sep, double &nearer, bool &clear);

} // namespace stg
