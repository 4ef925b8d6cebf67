/*
 * Keeps the slot through which the log-book windows reach the main window, and copies contest
 * rules between structures.
 */
#include "logbooks/log_book_host.h"

#include "platform/host_slot.h"

namespace
{
orv::THostSlot<LogBookHost> g_host;
}

void TomarValoresConcurso(CamposLibro &c, const ValoresConcurso &v)
{
    // Fields of c that are not assigned here, such as the serial number, keep their values.
    c.puntosea = v.puntosEa;
    c.puntosdx = v.puntosDx;
    c.multidx = v.multiDx;
    c.multimatricula = v.multiMatricula;
    c.indicativomulti = v.indicativoMulti;
    c.indicativopuntos = v.indicativoPuntos;
    c.multioperador = v.multiOperador;
    c.multibanda = v.multiBanda;
    c.distritos = v.distritos;
    c.distritosea = v.distritosEa;
    c.multiea = v.multiEa;
}

LogBookHost *Anfitrion()
{
    return g_host.Get();
}

void SetLogBookHost(LogBookHost *host)
{
    g_host.Set(host);
}

void SetLogBookHostPrograma(LogBookHost *host)
{
    g_host.SetPrograma(host);
}
