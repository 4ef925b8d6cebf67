/*
 * Lets a logged-in member see, download and delete the log-book copies kept on the server. Showing
 * the window runs Refrescar, which rebuilds the list widget together with the parallel FIds and
 * FNombres; a double click or the menu then turns the current row into an id by its index.
 * Downloads go through the path check and download step of club_commands, deletions straight to
 * the service, and both take the token from the shared session. When a request reports an expired
 * session, that session is dropped and the operator is told to connect again.
 */
#include "services/club/club_backups_window.h"

#include "platform/dialogs.h"
#include "services/club/club_api.h"
#include "services/club/club_commands.h"
#include "services/club/club_host.h"
#include "services/club/club_session.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

TForm22 *Form22 = nullptr;

namespace
{

const QString kCaducada = QStringLiteral("La sesion del Orv ha caducado. Vuelve a conectar.");

QLabel *Etiqueta(QWidget *padre, const QString &texto, int x, int y)
{
    auto *l = new QLabel(texto, padre);
    l->move(x, y);
    return l;
}

// Wait cursor for the length of a scope: the destructor takes back what the constructor set.
// Callers open a block just for the request, so the cursor is normal again before a message box
// appears.
struct CursorEspera {
    // The cast gives null when the program runs on a plain QCoreApplication, which has no override
    // cursor. As a member initialiser it is evaluated before the constructor body reads it.
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    CursorEspera()
    {
        if (gui)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CursorEspera()
    {
        if (gui)
            QApplication::restoreOverrideCursor();
    }
};

} // namespace

TForm22::TForm22(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form22"));
    setWindowTitle(QStringLiteral("Copias de Seguridad"));
    setFixedSize(561, 379);

    SpeedButton1 = new QPushButton(QStringLiteral("&Ver Libros de Guardia"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(8, 8, 150, 25);
    Etiqueta(this, QStringLiteral("Click con el botón derecho del ratón para descargar o borrar..."), 170, 4);
    Etiqueta(this, QStringLiteral("Después de la descarga puede abrirlo desde 'GENERAL->ABRIR/CREAR LOG'."),
             170, 18);
    Etiqueta(this, QStringLiteral("Nombre"), 10, 34);
    Etiqueta(this, QStringLiteral("Fecha"), 300, 34);
    Etiqueta(this, QStringLiteral("Hora"), 390, 34);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 48, 545, 321);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("Courier New"), mono.family()});
    ListBox1->setFont(mono);
    ListBox1->setUniformItemSizes(true);
    // With this policy the list emits customContextMenuRequested, which the handler connected
    // below relies on.
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    DescargarLibrodeGuardia1 = PopupMenu1->addAction(QStringLiteral("&Descargar Libro de Guardia"));
    DescargarLibrodeGuardia1->setObjectName(QStringLiteral("DescargarLibrodeGuardia1"));
    PopupMenu1->addSeparator();
    borrarLibrodeGuardia1 = PopupMenu1->addAction(QStringLiteral("&Borrar Libro de Guardia"));
    borrarLibrodeGuardia1->setObjectName(QStringLiteral("borrarLibrodeGuardia1"));

    connect(SpeedButton1, &QPushButton::clicked, this, &TForm22::SpeedButton1Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The row is selected before the menu opens because the menu's actions work on the current
        // row.
        ListBox1MouseDown(Qt::RightButton, pos);
        // For a scroll area the signal's position is relative to the viewport, so the viewport has
        // to map it to the screen.
        PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(pos));
    });
    connect(DescargarLibrodeGuardia1, &QAction::triggered, this, &TForm22::DescargarLibrodeGuardia1Click);
    connect(borrarLibrodeGuardia1, &QAction::triggered, this, &TForm22::borrarLibrodeGuardia1Click);
}

// The window outlives its closing, so the list is read again on each show instead of once in the
// constructor.
void TForm22::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The title bar, Escape and close() all arrive here through QDialog's reject(), so the closing
// steps belong here and not in a close event.
void TForm22::done(int result)
{
    FormCloseQuery();
    FormClose();
    QDialog::done(result);
}

void TForm22::FormShow()
{
    Refrescar();
}

// The list widget keeps its lines until the next show, when Refrescar rebuilds it along with both
// id lists.
void TForm22::FormClose()
{
    FIds.clear();
    FNombres.clear();
}

// Asks the host to refresh its log-book list, since a download may have added a book. The result
// is always true and done() ignores it, so this cannot hold the window open.
bool TForm22::FormCloseQuery()
{
    if (ClubHost *host = AnfitrionClub())
        host->RefrescarListaLibros();
    return true;
}

void TForm22::SpeedButton1Click()
{
    Refrescar();
}

// Empties the widget and both id lists before asking the server, so a missing token or a failed
// request leaves an empty list with the menu actions disabled, not rows from an earlier reading.
void TForm22::Refrescar()
{
    // Row numbers index FIds and FNombres, so the widget must keep insertion order; sorting would
    // pair a line with another backup's id.
    ListBox1->setSortingEnabled(false);
    ListBox1->setUpdatesEnabled(false);
    ListBox1->clear();
    FIds.clear();
    FNombres.clear();
    const QString token = SesionClub().ClubToken;
    if (token.isEmpty()) {
        orv::ShowMessage(QStringLiteral("Conecta con el Orv antes de ver las copias."), this);
    } else {
        TOrvCopias copias;
        QString error;
        bool ok = false;
        {
            CursorEspera espera;
            ok = ClubListBackups(token, copias, error);
        }
        if (ok) {
            // Newest (the server's last) first.
            for (qsizetype i = copias.size() - 1; i >= 0; --i) {
                // With copies A, B, C from the server, i runs 2, 1, 0: row 0 shows C and FIds[0]
                // holds C's id.
                const TOrvCopia &c = copias.at(i);
                ListBox1->addItem(c.Nombre + QStringLiteral("   ") + c.Fecha);
                FIds << c.Id;
                FNombres << c.Nombre;
            }
            if (ListBox1->count() > 0)
                ListBox1->scrollToItem(ListBox1->item(ListBox1->count() - 1),
                                       QAbstractItemView::PositionAtTop);
        } else if (SesionClubCaducada(error)) {
            // Without a host there is no connection flag to reset, so only the token is cleared.
            if (ClubHost *host = AnfitrionClub())
                SoltarSesionClub(*host);
            else
                SesionClub().ClubToken.clear();
            orv::ShowMessage(kCaducada, this);
        } else {
            orv::ShowMessage(QStringLiteral("No se pudieron listar las copias: ") + TextoErrorClub(error),
                             this);
        }
    }
    ListBox1->setUpdatesEnabled(true);
    const bool hay = ListBox1->count() > 0;
    DescargarLibrodeGuardia1->setEnabled(hay);
    borrarLibrodeGuardia1->setEnabled(hay);
}

void TForm22::ListBox1MouseDown(Qt::MouseButton boton, const QPoint &pos)
{
    if (boton != Qt::RightButton)
        return;
    // A click on empty space finds no item and leaves the earlier selection as it is.
    if (QListWidgetItem *item = ListBox1->itemAt(pos))
        ListBox1->setCurrentItem(item);
}

// Downloads the current row's backup. Row, token, host and target paths are checked before the
// operator is asked, so the question appears only for a download that can be started.
void TForm22::ListBox1DblClick()
{
    const int fila = ListBox1->currentRow();
    if (fila < 0 || fila >= FIds.size() || FIds.at(fila).isEmpty())
        return;
    const QString token = SesionClub().ClubToken;
    if (token.isEmpty()) {
        orv::ShowMessage(QStringLiteral("Conecta con el Orv antes de descargar."), this);
        return;
    }
    ClubHost *host = AnfitrionClub();
    if (!host)
        return;
    const QString id = FIds.at(fila);
    QString lbk, lbh, mensaje;
    // value() gives an empty name for a row without one, and the path step then falls back on the
    // id.
    if (!RutasDescargaCopia(*host, id, FNombres.value(fila), lbk, lbh, &mensaje)) {
        orv::ShowWarning(mensaje, this);
        return;
    }
    // Taken from the checked path and not from the list line, so the question shows the name that
    // will really be written.
    const QString nombre = QFileInfo(lbk).completeBaseName();
    const QString comillas = QStringLiteral("\"") + nombre + QStringLiteral("\"");
    // One existing file of the pair is enough to ask about overwriting, because the download
    // replaces both.
    const QString pregunta =
        QFileInfo::exists(lbk) || QFileInfo::exists(lbh)
            ? QStringLiteral("Ya existe un log con el nombre ") + comillas +
                  QStringLiteral(". Se sobrescribira. Quieres continuar?")
            : QStringLiteral("Quieres descargar el log ") + comillas + QStringLiteral("?");
    if (!orv::AskYesNo(pregunta, this))
        return;
    QString error, reabrir;
    bool ok = false;
    {
        CursorEspera espera;
        ok = DescargarCopiaEnLogs(*host, token, id, lbk, lbh, error, &reabrir);
    }
    if (ok) {
        // The files are already in place here; the text is set only when the open book could not
        // be read again, so it is a warning beside the success message and not a failure.
        if (!reabrir.isEmpty())
            orv::ShowWarning(
                QStringLiteral("No se pudo volver a abrir el libro de guardia abierto: ") + reabrir, this);
        orv::ShowMessage(QStringLiteral("Archivo descargado correctamente..."), this);
        // Closing runs done(), which makes the host refresh its log-book list.
        close();
        return;
    }
    if (SesionClubCaducada(error)) {
        SoltarSesionClub(*host);
        orv::ShowMessage(kCaducada, this);
    } else {
        orv::ShowMessage(QStringLiteral("Error al descargar: ") + TextoErrorClub(error), this);
    }
}

void TForm22::DescargarLibrodeGuardia1Click()
{
    ListBox1DblClick();
}

// Deletes the copy on the server; this method does not touch the files in the logs folder.
void TForm22::borrarLibrodeGuardia1Click()
{
    const int fila = ListBox1->currentRow();
    if (fila < 0 || fila >= FIds.size())
        return;
    const QString token = SesionClub().ClubToken;
    if (token.isEmpty()) {
        orv::ShowMessage(QStringLiteral("Conecta con el Orv antes de borrar."), this);
        return;
    }
    if (!orv::AskYesNo(QStringLiteral("De verdad quieres borrar esta copia de seguridad?"), this))
        return;
    QString error;
    bool ok = false;
    {
        CursorEspera espera;
        ok = ClubDeleteBackup(token, FIds.at(fila), error);
    }
    if (ok) {
        // Reading the whole list again, instead of removing one row, keeps the widget and both id
        // lists in step.
        Refrescar();
        return;
    }
    if (SesionClubCaducada(error)) {
        if (ClubHost *host = AnfitrionClub())
            SoltarSesionClub(*host);
        else
            SesionClub().ClubToken.clear();
        orv::ShowMessage(kCaducada, this);
    } else {
        orv::ShowMessage(QStringLiteral("Error al borrar: ") + TextoErrorClub(error), this);
    }
}
