// Character error rate of a decoded text against the text sent, aligned:
// the edit distance of the sent text to its best-matching stretch of the
// received text, over the sent length, so characters received before and
// after the stretch (noise, a warm-up) cost nothing.
#pragma once

#include <cstddef>
#include <string>

namespace kalvitest
{

double AlignedCer(const std::string &sent, const std::string &got);

// Whether another station's text was printed: a stretch of it read with
// under half its characters wrong.
bool TextPrinted(const std::string &text, const std::string &got);
// The same for any of kBandTexts, what a busy band's other stations send.
bool BandTextPrinted(const std::string &got);

// The stretch got[begin, end) of the received text that matches the sent
// text best, and its edit distance to it: what lies outside was printed
// before and after the text.
struct Stretch {
    size_t begin = 0, end = 0;
    size_t distance = 0;
};
Stretch AlignedStretch(const std::string &sent, const std::string &got);

} // namespace kalvitest
