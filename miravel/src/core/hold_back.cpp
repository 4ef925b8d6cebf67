/*
 * Decides by a linear scan of the used entries whether a report may go out, and records the new
 * band and time at once, before the caller has sent anything. Admit hands back the overwritten
 * entry and the old count so that Undo can restore both. An Undo therefore has to come before the
 * next Admit or Clear.
 */
#include "core/hold_back.h"

#include "core/text16.h"

#include <algorithm>

namespace miravel
{

HoldBackTable::Admission HoldBackTable::Admit(std::u16string_view call, std::string_view band, int64_t nowMs)
{
    Admission a;
    a.countBefore = count_;

    auto found = std::find_if(entries_.begin(), entries_.begin() + count_,
                              [&](const Entry &e) { return EqualsIgnoringAsciiCase(View16(e.call), call); });
    if (found != entries_.begin() + count_) {
        if (std::string_view(found->band) == band && nowMs - found->timeMs < kHoldBackMs) {
            a.heldBack = true;
            return a;
        }
    } else if (count_ < kCapacity) {
        found = entries_.begin() + count_++;
    } else {
        // The table is full here, so the scan over the whole array compares used entries only.
        found = std::min_element(entries_.begin(), entries_.end(),
                                 [](const Entry &x, const Entry &y) { return x.timeMs < y.timeMs; });
    }
    a.index = size_t(found - entries_.begin());
    // For a newly taken slot this is leftover content, which Undo hides again by restoring the
    // count.
    a.before = *found;

    CopyCut16(call, found->call, std::size(found->call));
    const size_t n = std::min(band.size(), std::size(found->band) - 1);
    std::copy_n(band.data(), n, found->band);
    found->band[n] = 0;
    found->timeMs = nowMs;
    return a;
}

void HoldBackTable::Undo(const Admission &admission)
{
    if (admission.heldBack)
        return;
    entries_[admission.index] = admission.before;
    count_ = admission.countBefore;
}

} // namespace miravel
