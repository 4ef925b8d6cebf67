/* The interface header must serve a plain C host too, with the record laid
 * out as the C++ side sees it. */
#include "miravel.h"

#include <stddef.h>

_Static_assert(sizeof(char16_t) == 2, "UTF-16 code units");
_Static_assert(offsetof(ReporterStatistics, initialized) == 576, "record layout");
_Static_assert(offsetof(ReporterStatistics, lastCallsign) == 600, "record layout");
_Static_assert(sizeof(ReporterStatistics) == 664, "record layout");

int32_t (*const kMiravelCheckInitialize)(const char16_t *, const char16_t *) = ReporterInitialize;
