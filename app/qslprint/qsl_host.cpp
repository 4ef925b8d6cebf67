#include "qslprint/qsl_host.h"

namespace
{

TQslHost *g_host = nullptr;

} // namespace

TQslHost *QslHost()
{
    return g_host;
}

void SetQslHost(TQslHost *host)
{
    g_host = host;
}
