// Names of the channel modes as the engine reports them to the host, by
// KalviMode number: "GMSK", "FSK", "FSK-W", "BPSK", "bpsk", "rtty-L",
// "rtty-U", "mfsk-L", "mfsk-U", "qpsk-L", "qpsk-U".
#pragma once

inline constexpr int kModeCount = 11;

extern const char *const g_tModeNames[kModeCount];

// Mode number of a name spelled exactly as above (letter case counts:
// "BPSK" and "bpsk" are two modes), or -1.
int FindModeName(const char *name);
