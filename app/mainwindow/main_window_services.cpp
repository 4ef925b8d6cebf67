/*
 * Carries out the main window's calls into other windows and hands out the object that takes them.
 * Servicios() returns the program's own static object until a test puts another in its place.
 * Windows are reached through global pointers, which are tested for null before use, so a call
 * made when a window is missing does nothing.
 */
#include "mainwindow/main_window_services.h"

#include "mainwindow/placeholders.h"
#include "platform/settings_store.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QSslSocket>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

namespace
{

TServiciosPrograma g_propios;
TServiciosPrograma *g_servicios = &g_propios;

} // namespace

bool TServiciosPrograma::CargarTls()
{
    return QSslSocket::supportsSsl();
}

void TServiciosPrograma::AppendKalvi64Log(const QString &texto)
{
    TForm11_64::LogKalvi64(texto);
}

void TServiciosPrograma::EditarContacto(const TDatosEditor &datos, int fila)
{
    if (!Form5)
        return;
    Form5->Cargar(datos, fila);
    MostrarModal(Form5);
}

void TServiciosPrograma::MostrarQSOsCon(const QString &titulo, const QList<QStringList> &filas)
{
    if (Form17)
        Form17->MostrarQSOs(titulo, filas);
}

void TServiciosPrograma::LimpiarImportacionAdif()
{
    LimpiarRevisionADIF();
}

void TServiciosPrograma::LimpiarImportacionCabrillo()
{
    LimpiarRevisionCabrillo();
}

void TServiciosPrograma::CerrarDxCluster()
{
    if (!Form33)
        return;
    Form33->TrayIcon1->hide();
    Form33->Timer1->stop();
    Form33->Timer2->stop();
}

// A missing or non-numeric setting reads as 0, so it counts as not CAT.
bool TServiciosPrograma::InterfazEsCat()
{
    // The digital modes window's selector stores the interface it keys by.
    return leekey(QString(), QStringLiteral("Transceiver")).trimmed().toInt() == 2;
}

void TServiciosPrograma::ConectarPanelRig()
{
    if (!Form13)
        return;
    // setChecked() sends no click, so the handler is run by hand, with the button already ticked.
    Form13->conecta->setChecked(true);
    Form13->conectaClick();
}

bool TServiciosPrograma::RigConectado()
{
    return Form13 && Form13->conectado;
}

TServiciosPrograma &Servicios()
{
    return *g_servicios;
}

void SetServiciosForTests(TServiciosPrograma *servicios)
{
    // Null goes back to the built-in object, so Servicios() never refers to nothing.
    g_servicios = servicios ? servicios : &g_propios;
}
