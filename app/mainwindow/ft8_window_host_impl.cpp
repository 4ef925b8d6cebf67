// The main window's side of the FT8/FT4 window: "FT8 / FT4" opens it (once
// created it lives to the end of the program) and hands it the main
// window's four callsign lookups every time; the program option --ft8
// opens it the same way as soon as a log book is loaded.
#include "ft8window/ft8_host.h"
#include "ft8window/ft8_window.h"
#include "logcore/callsign_lookup.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_startup.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace
{

// Opens the window as a click on "FT8 / FT4" would, once no dialog holds
// the program (the log-book window may still be closing).
void AbrirCuandoLibre(QPointer<TForm1> principal)
{
    if (!principal)
        return;
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(200, principal, [principal] { AbrirCuandoLibre(principal); });
        return;
    }
    principal->FT8FT41Click();
}

} // namespace

void TForm1::FT8FT41Click()
{
    if (!LogCargado())
        return;
    try {
        TrazaArranque(QStringLiteral("click FT8/FT4"));
        if (!Form59) {
            TrazaArranque(QStringLiteral("antes de crear Form59"));
            Form59 = new TForm59;
            RegistrarVentanaTardia(Form59, [] { Form59 = nullptr; });
            TrazaArranque(QStringLiteral("Form59 creado"));
        }
        Form59->PaisDeIndicativo = ::PaisDeIndicativo;
        Form59->DxccDeIndicativo = ::DxccDeIndicativo;
        Form59->PaisCBDeIndicativo = ::PaisCBDeIndicativo;
        Form59->ContinenteDeIndicativo = ::ContinenteDeIndicativo;
        TrazaArranque(QStringLiteral("antes de Show"));
        Form59->show();
        TrazaArranque(QStringLiteral("despues de Show"));
        Form59->raise();
        Form59->activateWindow();
    } catch (const std::exception &e) {
        const QString texto = ExceptionClassName(e) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        TrazaArranque(QStringLiteral("EXCEPCION ") + texto);
        orv::ShowMessage(QStringLiteral("No se pudo abrir FT8/FT4: ") + texto, this);
    }
}

void TForm1::AbrirFT8SiSePidio()
{
    static bool abierta = false;
    if (abierta || !LogCargado())
        return;
    if (!ArgumentosPrograma().contains(QStringLiteral("--ft8"), Qt::CaseInsensitive))
        return;
    abierta = true;
    // After the open that loaded the log book has finished.
    QPointer<TForm1> principal(this);
    QTimer::singleShot(0, this, [principal] { AbrirCuandoLibre(principal); });
}

namespace
{

// The log grid as the FT8/FT4 window's worked-before index reads it; every
// change notice of the grid moves the revision.
class TAnfitrionFT8Principal final : public TAnfitrionFT8, public GridListener
{
  public:
    void Enganchar(TForm1 *ventana, TStringGrid *rejilla)
    {
        ventana_ = ventana;
        if (rejilla_ == rejilla)
            return;
        if (rejilla_)
            rejilla_->RemoveListener(this);
        rejilla_ = rejilla;
        if (rejilla_)
            rejilla_->AddListener(this);
        ++revision_;
    }
    int FilasRejilla() const override { return rejilla_ ? rejilla_->RowCount() : 0; }
    QString CeldaRejilla(int col, int fila) const override
    {
        return rejilla_ ? rejilla_->Cells(col, fila) : QString();
    }
    uint64_t RevisionRejilla() const override { return revision_; }
    bool LibroCargado() const override { return ventana_ && ::LogCargado(); }
    TResultadoAltaFT8 AltaQSO(const TQSOFT8 &q) override
    {
        if (!ventana_)
            return {false, false, QStringLiteral("sin ventana principal")};
        TResultadoEntrega r;
        ventana_->AltaQSODesdeFT8(q.indicativo, q.banda, q.modo, q.rstEnv, q.rstRec, q.frec, q.fecha, q.hora,
                                  q.locator, q.comentario, &r);
        return {r.anadido, r.dobleClic, r.motivo};
    }

    void GridReset() override { ++revision_; }
    void GridRowsInserted() override { ++revision_; }
    void GridRowsRemoved() override { ++revision_; }
    void GridCellChanged(int, int) override { ++revision_; }
    void GridRowsChanged(int, int) override { ++revision_; }
    void GridDestroyed() override
    {
        rejilla_ = nullptr;
        ++revision_;
    }

  private:
    TForm1 *ventana_ = nullptr;
    TStringGrid *rejilla_ = nullptr;
    uint64_t revision_ = 0;
};

TAnfitrionFT8Principal g_anfitrionFT8;

} // namespace

void InstalarAnfitrionFT8(TForm1 *ventana)
{
    g_anfitrionFT8.Enganchar(ventana, ventana ? &ventana->StringGrid1 : nullptr);
    SetAnfitrionFT8Programa(ventana ? &g_anfitrionFT8 : nullptr);
}
