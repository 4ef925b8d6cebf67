// Whether a signal has come on nearer the click than a carrier held off it,
// where the search by humps cannot place it.
#pragma once

#include <map>
#include <vector>

class CRxSet;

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

// Of what stands over the mirror image in the bins nearer the click than
// the carrier, clear of the held signal's own width (as NearerPower reads
// them, from a width of two bins): the top (`top`, in noise powers; -1
// where the bins leave under two), its middle (`at`, in bins: the centre
// of what stands there about it) and the higher of the two ends
// (`ends`): the end by the carrier holds what of the held signal's own
// skirt its image does not cancel, the far end the near side of a signal
// beyond the click. A signal whose middle lies nearer the click than the
// carrier tops inside, above both. `held`: the held signal's strongest
// bin over the noise, in noise powers.
struct NearerTopReading {
    double top = -1.0;
    double at = 0.0;
    double ends = 0.0;
    double held = 0.0;
    double raw = 0.0;       // the strongest of those bins, its power in noise powers (image and all)
    bool byCarrier = false; // the top is the end by the carrier
};
void NearerTop(const std::vector<double> &power, const std::vector<double> &rest, int first, double carrier,
               double click, double side, double noise, double sep, NearerTopReading &out);

// What has come on, since the carrier was held, where the middle of a
// signal nearer the click than the carrier may lie clear of the held
// signal (from the distance a search beside it starts at to the carrier's
// mirror about the click): what stands over the mirror image there above
// the least each bin showed before (`least`, by bin, kept from block to
// block), summed in noise powers; 0 when it rose most in the farthest bin
// or by little against what stood there before (a signal beyond, its
// skirt reaching in), -1 where there are no such bins to read.
double NearerCame(const std::vector<double> &rest, int first, double carrier, double click, double noise,
                  double sep, std::map<int, double> &least);

// One block of a BPSK carrier held tentatively off the click (`power` and
// `rest` as above, from bin `first`): once a signal has come on where one nearer the
// click than the carrier has its middle (NearerCame), nothing the carrier
// holds is given out while it stays there. True when the look-ahead does
// not count this block down.
bool WithholdFarther(CRxSet &rx, const std::vector<double> &power, const std::vector<double> &rest, int first,
                     double noise, double sep, double binHz);

// The strongest of `power` within a bin of index x (rounded); 0 beyond it.
double StrongestNear(const std::vector<double> &power, double x);

// Whether the line at `at` (bins), half a symbol rate from the click, is
// one of the two lines of an idle about the click: the other stands a
// symbol rate (`sep`) from it on the click's other side, over the noise
// and alike in power. `power` holds bins from `first` on.
bool IdlePairAbout(const std::vector<double> &power, int first, double at, double click, double noise,
                   double sep);

} // namespace stg
