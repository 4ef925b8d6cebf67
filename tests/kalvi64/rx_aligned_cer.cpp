/*
 * Finds the part of a received text that best matches a sent one and derives error rates and
 * yes-or-no answers from it. AlignedStretch does the search; AlignedCer divides its distance by
 * the sent length, and the two printed checks compare that rate with one half. Nothing is kept
 * between calls.
 */
#include "rx_aligned_cer.h"

#include <algorithm>
#include <vector>

#include "rx_signal.h"

namespace kalvitest
{

double AlignedCer(const std::string &sent, const std::string &got)
{
    // Avoids dividing by zero; an empty text therefore counts as printed.
    if (sent.empty())
        return 0.0;
    return static_cast<double>(AlignedStretch(sent, got).distance) / sent.size();
}

Stretch AlignedStretch(const std::string &sent, const std::string &got)
{
    // Edit distances of the sent text's first i characters to every stretch
    // ending at j, with where the best such stretch begins.
    const size_t m = got.size();
    // The first row is all zeros, so a stretch may begin anywhere at no cost.
    std::vector<size_t> prev(m + 1, 0), cur(m + 1), prevFrom(m + 1), curFrom(m + 1);
    for (size_t j = 0; j <= m; j++)
        prevFrom[j] = j;
    for (size_t i = 1; i <= sent.size(); i++) {
        cur[0] = i;
        curFrom[0] = 0;
        for (size_t j = 1; j <= m; j++) {
            cur[j] = prev[j - 1] + (sent[i - 1] == got[j - 1] ? 0 : 1);
            curFrom[j] = prevFrom[j - 1];
            if (prev[j] + 1 < cur[j]) {
                cur[j] = prev[j] + 1;
                curFrom[j] = prevFrom[j];
            }
            if (cur[j - 1] + 1 < cur[j]) {
                cur[j] = cur[j - 1] + 1;
                curFrom[j] = curFrom[j - 1];
            }
        }
        std::swap(prev, cur);
        std::swap(prevFrom, curFrom);
    }
    // The earliest end wins a tie. "AB" in "xABy" gives begin 1, end 3, distance 0.
    const size_t end = static_cast<size_t>(std::min_element(prev.begin(), prev.end()) - prev.begin());
    return {prevFrom[end], end, prev[end]};
}

bool TextPrinted(const std::string &text, const std::string &got)
{
    return AlignedCer(text, got) < 0.5;
}

bool BandTextPrinted(const std::string &got)
{
    for (const std::string &t : kBandTexts)
        if (TextPrinted(t, got))
            return true;
    return false;
}

} // namespace kalvitest
