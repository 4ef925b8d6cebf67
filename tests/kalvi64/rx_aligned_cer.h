// Character error rate of a decoded text against the text sent, aligned:
// the edit distance of the sent text to its best-matching stretch of the
// received text, over the sent length, so characters received before and
// after the stretch (noise, a warm-up) cost nothing.
#pragma once

#include <string>

namespace kalvitest
{

double AlignedCer(const std::string &sent, const std::string &got);

} // namespace kalvitest
