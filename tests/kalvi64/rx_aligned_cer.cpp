#include "rx_aligned_cer.h"

#include <algorithm>
#include <vector>

namespace kalvitest
{

double AlignedCer(const std::string &sent, const std::string &got)
{
    if (sent.empty())
        return 0.0;
    std::vector<size_t> prev(got.size() + 1, 0), cur(got.size() + 1);
    for (size_t i = 1; i <= sent.size(); i++) {
        cur[0] = i;
        for (size_t j = 1; j <= got.size(); j++)
            cur[j] =
                std::min({prev[j - 1] + (sent[i - 1] == got[j - 1] ? 0 : 1), prev[j] + 1, cur[j - 1] + 1});
        std::swap(prev, cur);
    }
    return static_cast<double>(*std::min_element(prev.begin(), prev.end())) / sent.size();
}

} // namespace kalvitest
