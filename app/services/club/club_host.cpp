#include "services/club/club_host.h"

namespace
{

ClubHost *g_programa = nullptr;
ClubHost *g_instalado = nullptr;

} // namespace

ClubHost *AnfitrionClub()
{
    return g_instalado ? g_instalado : g_programa;
}

void SetClubHostPrograma(ClubHost *host)
{
    g_programa = host;
}

void SetClubHost(ClubHost *host)
{
    g_instalado = host;
}
