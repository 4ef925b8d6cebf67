// Key/value lists of a report: key, NUL, value, NUL, ... and an empty key at
// the end. The values land in fixed-size slots, cut and trimmed.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace miravel
{

// One value of a list: at most N - 1 units and a NUL.
template <size_t N> struct Slot {
    static constexpr size_t kSize = N;
    char16_t text[N] = {};
    std::u16string_view view() const { return text; }
    bool empty() const { return text[0] == 0; }
};

// Where a list key goes: its name (upper case) and its slot.
struct ReporterField {
    std::string_view key;
    char16_t *slot;
    size_t size;
};

template <size_t N> ReporterField Field(std::string_view key, Slot<N> &slot)
{
    return {key, slot.text, N};
}

// The heard station.
struct ReporterRemoteList {
    Slot<32> call;
    Slot<16> gridsquare;
    Slot<32> mode;
    Slot<32> freq;
    Slot<16> qsoDate;
    Slot<16> timeOn;
    Slot<16> snr;

    std::array<ReporterField, 7> fields()
    {
        return {Field("CALL", call), Field("GRIDSQUARE", gridsquare), Field("MODE", mode),
                Field("FREQ", freq), Field("QSO_DATE", qsoDate),      Field("TIME_ON", timeOn),
                Field("SNR", snr)};
    }
};

// The receiving station.
struct ReporterLocalList {
    Slot<32> stationCallsign;
    Slot<16> myGridsquare;
    Slot<32> programId;
    Slot<32> programVersion;
    Slot<64> myAntenna;

    std::array<ReporterField, 5> fields()
    {
        return {Field("STATION_CALLSIGN", stationCallsign), Field("MY_GRIDSQUARE", myGridsquare),
                Field("PROGRAMID", programId), Field("PROGRAMVERSION", programVersion),
                Field("MY_ANTENNA", myAntenna)};
    }
};

// Copies value into the slot (at most size - 1 units and a NUL), then trims
// blanks, tabs, CR and LF from both ends.
void CopyReporterValue(char16_t *slot, size_t size, std::u16string_view value);

// Fills the given slots from a list (null = empty list). Keys count only by
// their letters, digits and underscores (the first 63 of them), letters
// without regard to case. Unknown keys are skipped with their value, a key
// given twice keeps its last value, and an empty value empties its slot
// without ending the list.
void ParseReporterList(const char16_t *list, std::span<const ReporterField> fields);

inline void ParseReporterList(const char16_t *list, ReporterRemoteList &out)
{
    ParseReporterList(list, out.fields());
}
inline void ParseReporterList(const char16_t *list, ReporterLocalList &out)
{
    ParseReporterList(list, out.fields());
}

// Units of a list up to and including the empty key that ends it.
template <class Char> size_t ReporterListUnits(const Char *list)
{
    size_t i = 0;
    while (list[i] != 0) {
        while (list[i] != 0) // key
            ++i;
        ++i;
        while (list[i] != 0) // value
            ++i;
        ++i;
    }
    return i + 1;
}

} // namespace miravel
