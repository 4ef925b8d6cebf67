// Hold-back table: a station reported on a band is not reported again on
// that band for 30 minutes. One entry per callsign holds the band and time
// of its last report; a full table gives up its oldest entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace miravel
{

class HoldBackTable
{
  public:
    static constexpr size_t kCapacity = 1024;
    static constexpr int64_t kHoldBackMs = 1800 * 1000;

    struct Entry {
        char16_t call[32] = {};
        char band[16] = {};
        int64_t timeMs = 0; // monotonic clock
    };

    // The outcome of one report; Undo puts the table back as it was.
    struct Admission {
        bool heldBack = false;
        size_t index = 0;
        size_t countBefore = 0;
        Entry before;
    };

    // Held back when the callsign (ASCII letters without regard to case)
    // was reported on the same band less than 30 minutes ago; the entry then
    // keeps its time. Otherwise the entry is set to this band and time.
    Admission Admit(std::u16string_view call, std::string_view band, int64_t nowMs);
    // Forgets an admitted report that never went out.
    void Undo(const Admission &admission);
    void Clear() { count_ = 0; }
    size_t size() const { return count_; }

  private:
    std::array<Entry, kCapacity> entries_;
    size_t count_ = 0;
};

} // namespace miravel
