/* The engine's header must stay usable from C, with the callback record at
 * 16 pointer slots. */
#include "kalvi64.h"

_Static_assert(sizeof(TKalviCallbacks) == 16 * sizeof(void *), "16 slots");

int KalviHeaderCallbackSize(void);
int KalviHeaderCallbackSize(void)
{
    return (int)sizeof(TKalviCallbacks);
}
