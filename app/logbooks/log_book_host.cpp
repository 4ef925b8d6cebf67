#include "logbooks/log_book_host.h"

#include "logbooks/main_window_host.h"
#include "logcore/main_window.h"

namespace
{
LogBookHost *g_host = nullptr;
}

void TomarValoresConcurso(CamposLibro &c, const ValoresConcurso &v)
{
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
    if (g_host)
        return g_host;
    if (!Form1)
        return nullptr;
    static MainWindowHost mainWindow;
    return &mainWindow;
}

void SetLogBookHost(LogBookHost *host)
{
    g_host = host;
}
