/*
 * Carries the program's requests to its windows and to the desktop, such as connecting the rig,
 * opening an address or choosing a file. Callers reach the service object through Servicios(),
 * while the functions for modal windows, addresses and files try an installed hook first and turn
 * to Qt only without one, so a test can answer in place of a dialog. The current object and the
 * hooks are process-wide state, each replaced by its own setter.
 */
#include "logcore/main_window_services.h"

#include "logcore/placeholders.h"
#include "logcore/settings_store.h"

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


namespace {

TServiciosPrograma g_propios;
TServiciosPrograma *g_servicios = &g_propios;
ModalHook g_modalHook;
OpenUrlHook g_openUrlHook;
FileDialogHook g_fileHook;

} // namespace

bool TServiciosPrograma::CargarTls()
{
    // Asking Qt for SSL support makes it load the TLS library if that has not happened yet.
    return QSslSocket::supportsSsl();
}

void TServiciosPrograma::ArrancarModosDigitales()
{
    if (Form11_64)
        Form11_64->show();
}

void TServiciosPrograma::EditarContacto(const TDatosEditor &, int)
{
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

bool TServiciosPrograma::InterfazEsCat()
{
    // The digital modes window's selector stores the interface it keys by.
    return leekey(QString(), QStringLiteral("Transceiver")).trimmed().toInt() == 2;
}

void TServiciosPrograma::ConectarPanelRig()
{
    if (!Form13)
        return;
    // setChecked emits no clicked signal, so the handler is called by hand once the mark is set.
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

// The object is not owned: it must outlive its use here, and passing null brings the built-in one
// back.
void SetServiciosForTests(TServiciosPrograma *servicios)
{
    g_servicios = servicios ? servicios : &g_propios;
}

int MostrarModal(QWidget *ventana)
{
    if (!ventana)
        return 0;
    if (g_modalHook)
        return g_modalHook(ventana);
    if (auto *dlg = qobject_cast<QDialog *>(ventana))
        return dlg->exec();
    // Modality has to be set before the window is shown to take effect. Unlike exec(), show()
    // returns at once, so the 0 below is no answer from the user.
    ventana->setWindowModality(Qt::ApplicationModal);
    ventana->show();
    return 0;
}

void SetModalHookForTests(ModalHook hook)
{
    g_modalHook = std::move(hook);
}

void ForzarMayusculas(QLineEdit *campo)
{
    // textEdited fires for the user's edits only, so the setText below does not call this again;
    // setText moves the cursor to the end, hence the saved position.
    QObject::connect(campo, &QLineEdit::textEdited, campo, [campo](const QString &t) {
        const QString up = t.toUpper();
        if (up == t)
            return;
        const int pos = campo->cursorPosition();
        campo->setText(up);
        campo->setCursorPosition(pos);
    });
}

void AbrirEnSistema(const QString &direccion)
{
    if (g_openUrlHook) {
        g_openUrlHook(direccion);
        return;
    }
    const QUrl url = QUrl::fromUserInput(direccion);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void SetOpenUrlHookForTests(OpenUrlHook hook)
{
    g_openUrlHook = std::move(hook);
}

QString ElegirArchivoAbrir(QWidget *padre, const QString &titulo, const QString &filtro)
{
    // The last hook argument is false for opening and true for saving.
    if (g_fileHook)
        return g_fileHook(titulo, filtro, false);
    return QFileDialog::getOpenFileName(padre, titulo, QString(), filtro);
}

QString ElegirArchivoGuardar(QWidget *padre, const QString &titulo, const QString &filtro,
                             const QString &extension, bool confirmarSobrescribir)
{
    if (g_fileHook)
        return g_fileHook(titulo, filtro, true);
    QFileDialog dlg(padre, titulo, QString(), filtro);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(extension);
    // The Qt option is a negative one, so the flag is inverted: true leaves the overwrite question
    // on.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !confirmarSobrescribir);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

void SetFileDialogHookForTests(FileDialogHook hook)
{
    g_fileHook = std::move(hook);
}
