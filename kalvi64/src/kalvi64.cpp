// The engine's exports are added here as the modem is built.
#include "kalvi64.h"
