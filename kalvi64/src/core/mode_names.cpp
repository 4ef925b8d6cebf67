// Names of the channel modes.
#include "core/mode_names.h"

#include <cstring>

// The position of a name is the mode number that FindModeName returns, so the order is fixed:
// "rtty-L" stands at 5.
const char *const g_tModeNames[kModeCount] = {"GMSK",   "FSK",    "FSK-W",  "BPSK",   "bpsk",  "rtty-L",
                                              "rtty-U", "mfsk-L", "mfsk-U", "qpsk-L", "qpsk-U"};

int FindModeName(const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kModeCount; i++) {
        if (std::strcmp(name, g_tModeNames[i]) == 0)
            return i;
    }
    return -1;
}
