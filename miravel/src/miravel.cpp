// The report client's exports are added here.
#include "miravel.h"
