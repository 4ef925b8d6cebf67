// What differs between the two builds of the codec. Brisa64 (BRISA64_DEEP
// unset or 0) is the full build; Brisa64x (BRISA64_DEEP=1) the deep
// single-pass build.
#pragma once

#ifndef BRISA64_DEEP
#define BRISA64_DEEP 0
#endif

// Spectrogram oversampling of the receive monitor.
constexpr int BRISA64_TIME_OVERSAMPLING = BRISA64_DEEP ? 4 : 2;
constexpr int BRISA64_FREQ_OVERSAMPLING = 2;

constexpr const char *BRISA64_VERSION = "Brisa64 FT8/FT4 codec + Orv wrapper 1.0";
