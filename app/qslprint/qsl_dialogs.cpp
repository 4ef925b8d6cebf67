/*
 * Puts the file, printer and modal dialogs behind three functions that choose their answer in the
 * same order: an installed hook first, then an immediate cancel when there is no usable screen,
 * and only then a real dialog that waits for the user. The hooks are globals that stay in force
 * until replaced.
 */
#include "qslprint/qsl_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace
{

QslArchivoHook g_archivo;
QslImpresoraHook g_impresora;
QslModalHook g_modal;

// Also true without a QApplication, since widgets cannot be created under a plainer application
// object.
bool SinPantalla()
{
    const QString p = QGuiApplication::platformName();
    return !qobject_cast<QApplication *>(QCoreApplication::instance()) || p == QLatin1String("offscreen") ||
           p == QLatin1String("minimal");
}

} // namespace

QString QslElegirArchivo(QWidget *padre, const QString &titulo, const QString &filtro,
                         const QString &extension, bool guardar)
{
    if (g_archivo)
        return g_archivo(titulo, filtro, guardar);
    if (SinPantalla())
        return {};
    QFileDialog dialogo(padre, titulo, QString(), filtro);
    dialogo.setAcceptMode(guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialogo.setFileMode(guardar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The caller asks before replacing a file, so the dialog's own question would make the user
    // answer twice.
    dialogo.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!extension.isEmpty())
        dialogo.setDefaultSuffix(extension);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return {};
    return dialogo.selectedFiles().first();
}

bool QslDialogoImpresora(QWidget *padre, QPrinter &impresora)
{
    if (g_impresora)
        return g_impresora(impresora);
    if (SinPantalla())
        return false;
    QPrintDialog dialogo(&impresora, padre);
    return dialogo.exec() == QDialog::Accepted;
}

int QslMostrarModal(QWidget *ventana)
{
    if (!ventana)
        return 0;
    if (g_modal)
        return g_modal(ventana);
    if (SinPantalla())
        return 0;
    // Only a QDialog can be waited for. Another kind of window is just shown, and 0 comes back
    // while it is still open.
    if (auto *d = qobject_cast<QDialog *>(ventana))
        return d->exec();
    ventana->show();
    return 0;
}

void SetQslArchivoHookForTests(QslArchivoHook hook)
{
    g_archivo = std::move(hook);
}

void SetQslImpresoraHookForTests(QslImpresoraHook hook)
{
    g_impresora = std::move(hook);
}

void SetQslModalHookForTests(QslModalHook hook)
{
    g_modal = std::move(hook);
}
