// The contact editor's host over the main window: its log grid and file,
// the station link through the program's services, the entry panel's call
// list and add button, the statistics, the "Contacto Actual" panel, the
// callbook threads and sessions ("Descargar Info") and the contest
// recount. Installed with the other hosts (hosts.cpp).
#include "logbooks/contact_editor_host.h"
#include "logcore/callsign_lookup.h"
#include "logcore/log_stats.h"
#include "logcore/logged_calls.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "platform/dialogs.h"
#include "services/callbook/editor_lookup.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace
{

// Splits the editor's requests between two targets: what concerns the grid and the panels goes to
// the window through w, while the station link, the contest and the callbook thread go through
// Servicios(). Only the first group depends on w being set.
class TAnfitrionEditorPrincipal : public TAnfitrionEditor
{
  public:
    // A QPointer turns null by itself when the window is destroyed, so calls that come later find
    // no window instead of a dangling pointer.
    QPointer<TForm1> w;

    TStringGrid *RejillaLog() override { return w ? &w->StringGrid1 : nullptr; }
    QString ArchivoLogActual() const override { return w ? w->ArchivoLogActual : QString(); }

    bool EsEsclavo() override { return Servicios().EsEsclavo(); }
    bool SincronizarMarcado() override { return Servicios().SincronizacionActiva(); }
    bool ProcesandoRemoto() override { return w && w->FProcesandoRemoto; }
    void SincroEncolar(const QString &texto) override { Servicios().SincroEncolar(texto); }
    void SincroAnotarEdicion(const QString &claveVieja, int fila, const QList<int> &columnas) override
    {
        Servicios().SincroAnotarEdicion(claveVieja, fila, columnas);
    }

    void damedatos(const QString &indicativo, const QString &banda) override
    {
        // This is the window's own method, which returns nothing used here; the free function of
        // the same name returns the data, and RefrescarContactoActual uses that one.
        if (w)
            w->damedatos(indicativo, banda);
    }
    void compruebapartereves(const QString &indicativo) override
    {
        if (w)
            w->compruebapartereves(indicativo);
    }
    void VaciarListaIndicativos() override
    {
        if (w && w->ListBox1)
            w->ListBox1->clear();
    }
    void ListaIndicativosEnVerde() override
    {
        if (!w || !w->ListBox1)
            return;
        // Starts from the list's current palette so that only the text colour changes. The colour
        // belongs to the widget, not to its items, so VaciarListaIndicativos does not undo it.
        QPalette p = w->ListBox1->palette();
        p.setColor(QPalette::Text, QColor(0, 128, 0));
        w->ListBox1->setPalette(p);
    }
    void ReiniciarBotonAnadir() override
    {
        if (!w || !w->SpeedButton1)
            return;
        QPushButton *b = w->SpeedButton1;
        // The "&" makes the next letter the keyboard shortcut and is not drawn.
        b->setText(QStringLiteral("&Añadir QSO"));
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, Qt::black);
        b->setPalette(p);
        // Starting from the button's current font keeps its family and size; only the four style
        // marks are cleared.
        QFont f = b->font();
        f.setBold(false);
        f.setItalic(false);
        f.setUnderline(false);
        f.setStrikeOut(false);
        b->setFont(f);
    }
    void RefrescarContactoActual(int fila, const QString &indicativo, const QString &banda) override
    {
        if (!w)
            return;
        // The labels are blanked before the row is checked, so an invalid row leaves "--"
        // everywhere instead of the previous contact's data. Row 0 is not accepted: with a
        // RowCount of 5, rows 1 to 4 are.
        for (QLabel *l : {w->Label1, w->Label2, w->Label3, w->Label4, w->Label5, w->Label6, w->Label7,
                          w->Label8, w->Label22, w->Label24, w->Label26, w->Label28})
            if (l)
                l->setText(QStringLiteral("--"));
        // The local tables answer in microseconds: no thread is needed.
        if (fila >= 1 && fila <= w->StringGrid1.RowCount() - 1)
            w->MostrarContactoActual(::damedatos(indicativo, banda));
    }

    void dameconfirmados() override
    {
        if (w)
            ::dameconfirmados(w->StringGrid1, w->EtiquetasDeEstadisticas());
    }
    void ActualizarEstadisticas() override
    {
        if (w)
            w->ActualizarEstadisticas();
    }
    bool DatosAutomaticosMarcados() override
    {
        // Either callbook option is enough, and an action that does not exist counts as unticked.
        return w && ((w->DatosdeQRZcom1 && w->DatosdeQRZcom1->isChecked()) ||
                     (w->DatosdeQRZcom2 && w->DatosdeQRZcom2->isChecked()));
    }
    void DameDatosRemotos(int fila, const QString &id) override { Servicios().DameDatosRemotos(fila, id); }
    bool ConcursoVisible() override { return Servicios().ConcursoVisible(); }
    void RecalcularConcursoDesdeLog() override { Servicios().RecalcularConcursoDesdeLog(); }

    void ConsultarCallbook(const QString &indicativo, const QString &banda, TCamposCallbook &campos) override
    {
        // A service that did not answer as itself is told; the boxes keep
        // what they held.
        const QStringList avisos =
            ConsultarCallbookEditor(CallbookEditorPrograma(), indicativo, banda, campos);
        // The warnings are joined into a single dialog, one per line. Its parent is the active
        // window, so it opens over the editor when that is where the lookup was started.
        if (!avisos.isEmpty())
            orv::ShowWarning(avisos.join(QLatin1Char('\n')), QApplication::activeWindow());
    }

    QWidget *VentanaPrincipal() override { return w; }
};

} // namespace

void InstalarAnfitrionEditor(TForm1 *ventana)
{
    // The static object lives until the program ends, so the registered pointer stays valid; a
    // second call with another window only redirects it.
    static TAnfitrionEditorPrincipal anfitrion;
    // The window is set before the host is registered, so a new host is not reachable without one.
    // With a null argument this also detaches anyone still holding the host.
    anfitrion.w = ventana;
    SetAnfitrionEditorPrograma(ventana ? &anfitrion : nullptr);
}
