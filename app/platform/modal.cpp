#include "platform/modal.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QUrl>

namespace
{

ModalHook g_modalHook;
OpenUrlHook g_openUrlHook;
FileDialogHook g_fileHook;

} // namespace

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

void ForzarMayusculas(QLineEdit *campo)
{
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
    if (g_fileHook)
        return g_fileHook(titulo, filtro, false);
    return QFileDialog::getOpenFileName(padre, titulo, QString(), filtro);
}

QString ElegirArchivoGuardar(QWidget *padre, const QString &titulo, const QString &filtro,
                             const QString &extension, bool confirmarSobrescribir, const QString &propuesto)
{
    if (g_fileHook)
        return g_fileHook(titulo, filtro, true);
    QFileDialog dlg(padre, titulo, QString(), filtro);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(extension);
    if (!propuesto.isEmpty())
        dlg.selectFile(propuesto);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !confirmarSobrescribir);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

void SetFileDialogHookForTests(FileDialogHook hook)
{
    g_fileHook = std::move(hook);
}
