/*
 * Shows modal windows and file dialogs, opens addresses and keeps a field in capitals. Three
 * global hooks stand before the real actions: each entry point asks its hook first and, when one
 * is set, returns without touching the desktop. The two file choosers share a proxy model that
 * puts the kind and date columns into Spanish.
 */
#include "platform/modal.h"

#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QUrl>

namespace
{

// An empty hook means the real behaviour, so passing an empty function to a setter removes the one
// installed.
ModalHook g_modalHook;
OpenUrlHook g_openUrlHook;
FileDialogHook g_fileHook;

// Qt's file dialog names kinds and dates by itself: the kind of a folder
// comes from a context that Qt's Spanish translations do not cover (so it
// said "Folder"), and the date from the system's locale, which on a machine
// set to English or to "C" gives English month names ("15 Dec"). The
// dialog shows the kind through the same words of the file dialog's own
// translations and the date in the system's order with Spanish names.
class VistaArchivosEspanol : public QIdentityProxyModel
{
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant v = QIdentityProxyModel::data(index, role);
        if (role != Qt::DisplayRole)
            return v;
        if (index.column() == 2) {
            const QString tipo = v.toString();
            const QString traducido = QCoreApplication::translate("QFileDialog", tipo.toUtf8().constData());
            return traducido.isEmpty() ? v : QVariant(traducido);
        }
        if (index.column() == 3) {
            const auto *fs = qobject_cast<const QFileSystemModel *>(sourceModel());
            if (!fs)
                return v;
            // The file system model knows only its own indexes, so the proxy's index is mapped
            // back first.
            const QDateTime cuando = fs->lastModified(mapToSource(index));
            if (!cuando.isValid())
                return v;
            return QLocale(QLocale::Spanish, QLocale::Spain)
                .toString(cuando, QLocale::system().dateTimeFormat(QLocale::ShortFormat));
        }
        return v;
    }
};

// The dialog is the proxy's parent and deletes it when it goes.
void PrepararDialogoArchivo(QFileDialog &dlg)
{
    dlg.setProxyModel(new VistaArchivosEspanol(&dlg));
}

} // namespace

int MostrarModal(QWidget *ventana)
{
    if (!ventana)
        return 0;
    if (g_modalHook)
        return g_modalHook(ventana);
    if (auto *dlg = qobject_cast<QDialog *>(ventana))
        return dlg->exec();
    // A window that is no QDialog has no exec to wait in: this returns 0 at once while the window
    // is still open.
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
    // textEdited is emitted for the user's edits and not for setText, so the setText below does
    // not call this again.
    QObject::connect(campo, &QLineEdit::textEdited, campo, [campo](const QString &t) {
        const QString up = orv::MayusculasCp1252(t);
        if (up == t)
            return;
        // setText moves the caret to the end, so its place is read first. Typing "b" after the E
        // of "EA1" gives "EbA1" with the caret at 2, and it stays at 2 instead of jumping to 4.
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
    // An absolute path becomes a file URL, and a host name without a scheme gets one.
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
    QFileDialog dlg(padre, titulo, QString(), filtro);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    PrepararDialogoArchivo(dlg);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString ElegirArchivoGuardar(QWidget *padre, const QString &titulo, const QString &filtro,
                             const QString &extension, bool confirmarSobrescribir, const QString &propuesto)
{
    if (g_fileHook)
        return g_fileHook(titulo, filtro, true);
    QFileDialog dlg(padre, titulo, QString(), filtro);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Added to a name typed without a suffix: "log" with extension "adi" gives "log.adi".
    dlg.setDefaultSuffix(extension);
    if (!propuesto.isEmpty())
        dlg.selectFile(propuesto);
    // The option is worded in the negative, hence the inversion.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !confirmarSobrescribir);
    PrepararDialogoArchivo(dlg);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

void SetFileDialogHookForTests(FileDialogHook hook)
{
    g_fileHook = std::move(hook);
}
