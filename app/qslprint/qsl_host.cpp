/*
 * Keeps the QSL windows' current host in one shared slot that these functions read and set.
 */
#include "qslprint/qsl_host.h"

#include "platform/host_slot.h"

namespace
{

orv::THostSlot<TQslHost> g_host;

} // namespace

TQslHost *QslHost()
{
    return g_host.Get();
}

void SetQslHost(TQslHost *host)
{
    g_host.Set(host);
}

void SetQslHostPrograma(TQslHost *host)
{
    g_host.SetPrograma(host);
}
