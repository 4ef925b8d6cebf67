// The main window's side of the FT8/FT4 window: "FT8 / FT4" opens it (once
// created it lives to the end of the program) and hands it the main
// window's four callsign lookups every time; the program option --ft8
// opens it the same way as soon as a log book is loaded.
#include "ft8window/ft8_window.h"
#include "logcore/callsign_lookup.h"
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
