/*
 * Both setters and AnfitrionClub go through one file-local slot, where the host in force is looked
 * up.
 */
#include "services/club/club_host.h"

#include "platform/host_slot.h"

namespace
{

orv::THostSlot<ClubHost> g_host;

} // namespace

ClubHost *AnfitrionClub()
{
    return g_host.Get();
}

void SetClubHostPrograma(ClubHost *host)
{
    g_host.SetPrograma(host);
}

void SetClubHost(ClubHost *host)
{
    g_host.Set(host);
}
