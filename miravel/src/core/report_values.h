// The values a report derives from its list texts: frequency, band, report
// time, signal-to-noise byte and the decoding-software text.
#pragma once

#include "core/report_list.h"

#include <cstdint>
#include <string_view>

namespace miravel
{

// Frequency in Hz from a decimal text ("." or "," before the decimals):
// below 1000 it is MHz, below 100 000 kHz, else Hz. 0 when there is none.
uint32_t ParseReporterFreq(std::u16string_view text);

// Amateur band of a frequency ("20m"), or "unknown"; used only to tell
// repeats of a station apart.
std::string_view ReporterBandName(uint32_t hz);

// Signal-to-noise byte: a signed whole number of dB limited to -127..127,
// 0x80 when the text is empty.
uint8_t ReporterSnrByte(std::u16string_view text);

// Seconds since 1970 (low 32 bits) of QSO_DATE (YYYYMMDD) and TIME_ON
// (HHMMSS); nowUnix when the date is not a usable one.
uint32_t ReporterTime(std::u16string_view qsoDate, std::u16string_view timeOn, int64_t nowUnix);

// "PROGRAMID PROGRAMVERSION/Rptr V1.8", or the library's own name when both
// are empty.
Slot<128> ReporterSoftwareText(std::u16string_view programId, std::u16string_view programVersion);

} // namespace miravel
