// The contest score on the main window: the full recount reads the band
// selector, the log grid, the contest fields and the score table, runs the
// scoring of the log books and shows the table and the caption. The open
// of a log book calls it through the log-book host, the menu item
// "Recalcular Puntos" (and the add, edit and link transactions that click
// it) through the program's services.
#include "logbooks/contest_scoring.h"
#include "logcore/callsign_lookup.h"
#include "mainwindow/log_book_host_impl.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"

#include <QFrame>

namespace
{

void RecalcularEn(MainWindowHost &ventana)
{
    // Nothing to count while the contest panel is hidden (no contest open).
    if (!Form1 || !Form1->Panel11 || Form1->Panel11->isHidden())
        return;
    const auto tablas = TablasReferencia();
    const TEntidadDeIndicativo entidadDe = [&tablas](const QString &indicativo) {
        return DatosDeIndicativo(*tablas, indicativo).dxcc;
    };
    TablaPuntos tabla = ventana.TablaConcurso();
    const ResultadoConcurso r =
        RecalcularConcurso(Form1->StringGrid1, ventana.ListaBandas(), *Form1, entidadDe, tabla);
    ventana.SetTablaConcurso(tabla);
    ventana.SetTextoPuntos(r.texto);
}

} // namespace

void MainWindowHost::RecalcularConcursoDesdeLog()
{
    RecalcularEn(*this);
}

void TServiciosPrograma::RecalcularConcursoDesdeLog()
{
    MainWindowHost ventana;
    RecalcularEn(ventana);
}
