#include "logcore/main_window_services.h"

#include "logcore/main_window.h"
#include "logcore/orv_logs.h"
#include "logcore/placeholders.h"
#include "platform/program_folder.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QSslSocket>
#include <QUrl>
#include <QWidget>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

TServiciosPrograma g_propios;
TServiciosPrograma *g_servicios = &g_propios;
ModalHook g_modalHook;
OpenUrlHook g_openUrlHook;
FileDialogHook g_fileHook;

QString Demangle(const char *name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> buf(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && buf ? buf.get() : name);
}

} // namespace

bool TServiciosPrograma::CargarTls()
{
    return QSslSocket::supportsSsl();
}

void TServiciosPrograma::ArrancarModosDigitales()
{
    if (Form11_64)
        Form11_64->show();
}

TServiciosPrograma &Servicios()
{
    return *g_servicios;
}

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
    ventana->setWindowModality(Qt::ApplicationModal);
    ventana->show();
    return 0;
}

void SetModalHookForTests(ModalHook hook)
{
    g_modalHook = std::move(hook);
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
    if (g_fileHook)
        return g_fileHook(titulo, filtro, false);
    return QFileDialog::getOpenFileName(padre, titulo, QString(), filtro);
}

QString ElegirArchivoGuardar(QWidget *padre, const QString &titulo, const QString &filtro,
                             const QString &extension)
{
    if (g_fileHook)
        return g_fileHook(titulo, filtro, true);
    QFileDialog dlg(padre, titulo, QString(), filtro);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(extension);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

void SetFileDialogHookForTests(FileDialogHook hook)
{
    g_fileHook = std::move(hook);
}

QString NombreClaseExcepcion(const std::exception &e)
{
    return Demangle(typeid(e).name());
}

QString NombreClaseExcepcionActual()
{
    const std::type_info *t = abi::__cxa_current_exception_type();
    return t ? Demangle(t->name()) : QStringLiteral("desconocida");
}

void RegistrarExcepcion(const QString &clase, const QString &mensaje, const QString &contexto)
{
    TrazaError(contexto + QStringLiteral("  [") + clase + QStringLiteral("] ") + mensaje);
}

void RegistrarExcepcion(const std::exception &e, const QString &contexto)
{
    RegistrarExcepcion(NombreClaseExcepcion(e), QString::fromLocal8Bit(e.what()), contexto);
}

void ExcepcionNoControlada(const QString &clase, const QString &mensaje)
{
    RegistrarExcepcion(clase, mensaje, QStringLiteral("AppException"));
}
