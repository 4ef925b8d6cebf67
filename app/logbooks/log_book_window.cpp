/*
 * Lets the operator open, delete, create or import a log book from a list of header files. The
 * handlers act on the selected entry through the host given by Anfitrion, while creation is handed
 * to the settings dialog Form4. Deleting and the cloud and PC imports end by reading the list
 * again, since the files may have changed. A successful open or creation accepts the dialog, a
 * master import closes it, and these endings pass through done, which may move the focus to the
 * callsign field.
 */
#include "logbooks/log_book_window.h"

#include "logbooks/log_book_host.h"
#include "logbooks/log_paths.h"
#include "logbooks/open_log_book.h"
#include "logbooks/settings_dialog.h"
#include "logcore/added_journal.h"
#include "logcore/book_lock.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

TForm19 *Form19 = nullptr;

namespace
{

// The selected entry of the list, or the empty text.
QString Seleccion(const QListWidget *list)
{
    // A list can keep a current item that is no longer selected, so both are checked; otherwise a
    // cleared selection could still name a log to open or delete.
    const QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

// Hourglass while a long step runs.
class CursorEspera
{
  public:
    // The override cursor is a stack in Qt, so each push needs exactly one pop. The destructor
    // gives it on every way out of the scope, and copying is disabled because a copy would pop
    // twice.
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;
};

} // namespace

TForm19::TForm19(QWidget *parent) : QDialog(parent)
{
    Form19 = this;
    setObjectName(QStringLiteral("Form19"));
    setWindowTitle(QStringLiteral("Abrir Libro de Guardia"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Selecciona el log a abrir"), this);
    ListBox1 = new QListWidget(this);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setVisible(false);
    SpeedButton3 = new QPushButton(QStringLiteral("C&rear nuevo log"), this);
    SpeedButton1 = new QPushButton(QStringLiteral("&Abrir Log"), this);
    // Stays disabled until ListBox1Click finds a selected entry.
    SpeedButton1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("Importa Nube"), this);
    Button3 = new QPushButton(QStringLiteral("Importa PC"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("&Eliminar"), this);
    SpeedButton2->setStyleSheet(QStringLiteral("color: red;"));
    Button4 = new QPushButton(QStringLiteral("Importa Master"), this);
    Button4->setVisible(false);

    const std::pair<QObject *, const char *> names[] = {{Label1, "Label1"},
                                                        {ListBox1, "ListBox1"},
                                                        {FileListBox1, "FileListBox1"},
                                                        {SpeedButton3, "SpeedButton3"},
                                                        {SpeedButton1, "SpeedButton1"},
                                                        {Button2, "Button2"},
                                                        {Button3, "Button3"},
                                                        {SpeedButton2, "SpeedButton2"},
                                                        {Button4, "Button4"}};
    for (const auto &[o, name] : names)
        o->setObjectName(QLatin1String(name));

    Timer1 = new QTimer(this);
    Timer1->setInterval(5000);
    TrayIcon1 = new QSystemTrayIcon(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon), this);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {SpeedButton3, SpeedButton1, Button2, Button3, SpeedButton2, Button4})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(Label1);
    listColumn->addWidget(ListBox1);
    auto *all = new QHBoxLayout(this);
    all->addLayout(listColumn, 1);
    all->addLayout(buttons);
    setFixedSize(460, 320);

    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TForm19::~TForm19()
{
    // Leaves the pointer alone when another window has taken it over since.
    if (Form19 == this)
        Form19 = nullptr;
}

void TForm19::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event sent by the window system, such as after minimising, must not rebuild the list
    // and drop the selection.
    if (!event->spontaneous())
        FormShow();
}

void TForm19::FormShow()
{
    SpeedButton1->setEnabled(false);
    ActualizarListas();
}

void TForm19::ActualizarListas()
{
    // One reading of the folder feeds both lists, so they hold the same entries in the same order.
    const QStringList headers = ListarCabeceras();
    FileListBox1->clear();
    FileListBox1->addItems(headers);
    ListBox1->clear();
    ListBox1->addItems(headers);
    // Nothing is left selected after a refresh, so an action needs a fresh choice by the operator.
    ListBox1->setCurrentItem(nullptr);
    ListBox1->clearSelection();
}

void TForm19::ListBox1Click()
{
    // The button is only switched on here; FormShow and SpeedButton2Click switch it off, and
    // SpeedButton1Click ignores an empty selection by itself.
    if (!Seleccion(ListBox1).isEmpty())
        SpeedButton1->setEnabled(true);
}

void TForm19::ListBox1DblClick()
{
    if (!Seleccion(ListBox1).isEmpty())
        SpeedButton1Click();
}

void TForm19::SpeedButton1Click()
{
    const QString entry = Seleccion(ListBox1);
    LogBookHost *host = Anfitrion();
    if (entry.isEmpty() || !host)
        return;
    QString err;
    bool ok = false;
    {
        // The inner block ends the hourglass before any warning is shown.
        CursorEspera espera;
        ok = AbrirLibro(*host, CarpetaLogs() + QLatin1Char('/') + entry,
                        OpcionesApertura{/*actualizarAntigua=*/true, /*cuentaEstricta=*/true,
                                         /*terminarEnlace=*/true},
                        &err);
    }
    if (!ok) {
        // completeBaseName cuts just the last extension, so a log named "A.B" keeps its full name
        // in the message. The window stays open for another choice.
        orv::ShowWarning(TextoLibroNoAbierto(QFileInfo(entry).completeBaseName(), err), this);
        return;
    }
    accept();
}

void TForm19::SpeedButton2Click()
{
    const QString entry = Seleccion(ListBox1);
    if (entry.isEmpty()) {
        orv::ShowMessage(QStringLiteral("Antes selecciona un log..."), this);
        return;
    }
    const QString header = CarpetaLogs() + QLatin1Char('/') + entry;
    // Only the file name derived from the header is kept, and BuscarEnLogs gives the path used for
    // every later check and removal.
    const QString contacts = BuscarEnLogs(QFileInfo(RutaContactosDe(header)).fileName());
    // The open log book is recognised by its files, whatever the name of
    // the entry or of the log book says.
    const LogBookHost *host = Anfitrion();
    // A match of either file is enough to refuse: the header against the settings dialog's, the
    // contacts against the host's current log. A missing dialog or host simply drops its half of
    // the test.
    const bool enUso = (Form4 && MismoFichero(header, Form4->RutaCabecera())) ||
                       (host && MismoFichero(contacts, host->ArchivoLogActual()));
    if (enUso) {
        orv::ShowMessage(QStringLiteral("No puedes eliminar el log porque lo estas utilizando..."), this);
        return;
    }
    // Nor while another program of this folder has it open.
    if (QString retenido; LibroRetenidoPorOtro(contacts, &retenido)) {
        orv::ShowMessage(retenido, this);
        return;
    }
    if (!orv::AskYesNo(QStringLiteral("Estas a punto de eliminar un log, ¿seguro que deseas continuar?..."),
                       this))
        return;
    // Another program may have opened the book while the question was up:
    // the files go only while this program holds the book, so none opens it
    // halfway through.
    const EscrituraDeLibro retencion(contacts);
    if (!retencion.Permitida()) {
        orv::ShowMessage(retencion.Mensaje(), this);
        return;
    }
    // retencion lives to the end of the method, so the book stays held through the removals and
    // the journal's deletion.
    QStringList failed;
    // A file that does not exist is no failure, and one that cannot be removed does not stop the
    // other. If the header goes but the contact file stays, failed holds the contact file's name
    // alone and the journal is kept.
    for (const QString &path : {header, contacts})
        if (QFile::exists(path) && !QFile::remove(path))
            failed << QFileInfo(path).fileName();
    // Its journal goes with it: left behind, a new book of the same name
    // would take the deleted book's contacts back from it. While the
    // contact file stays, so does the journal of what it lacks.
    if (!QFile::exists(contacts) && !BorrarDiarioAltas(contacts))
        failed << QFileInfo(RutaDiarioAltas(contacts)).fileName();
    if (!failed.isEmpty()) {
        TrazaError(QStringLiteral("Eliminar log: no se pudo borrar ") + failed.join(QStringLiteral(", ")));
        orv::ShowWarning(QStringLiteral("No se ha podido eliminar: ") + failed.join(QStringLiteral(", ")),
                         this);
    }
    // Read again even after a partial failure, so the list shows what is really left on disk.
    ActualizarListas();
    if (Seleccion(ListBox1).isEmpty())
        SpeedButton1->setEnabled(false);
}

void TForm19::SpeedButton3Click()
{
    if (!Form4)
        return;
    Form4->PrepararNuevo();
    // The dialog is modal for the whole program but does not block here, so
    // a successful creation closes this window from its own end.
    connect(
        Form4, &QDialog::finished, this,
        [this](int result) {
            // Any other result leaves this window open. The single-shot connection is dropped
            // after the first finish, so repeated use of the button does not pile up handlers from
            // finished dialogs.
            if (result == QDialog::Accepted)
                accept();
        },
        Qt::SingleShotConnection);
    // Modality has to be set before show, as Qt applies a change to a visible window only once it
    // is hidden and shown again.
    Form4->setWindowModality(Qt::ApplicationModal);
    Form4->show();
}

void TForm19::Button2Click()
{
    if (LogBookHost *host = Anfitrion())
        host->ImportarNube();
    // Refreshed whatever the import did, since it reports no result here.
    ActualizarListas();
}

void TForm19::Button3Click()
{
    if (LogBookHost *host = Anfitrion())
        host->RecuperarCopiaSeguridad();
    ActualizarListas();
}

void TForm19::Button4Click()
{
    orv::ShowMessage(
        QStringLiteral("Vas a descargar y abrir un LOG desde un Master pero los cambios y nuevos QSOs "
                       "solo se guardarán en este terminal"),
        this);
    {
        // The hourglass covers the download alone and is gone before the window closes.
        CursorEspera espera;
        if (LogBookHost *host = Anfitrion())
            host->DescargaMaster();
    }
    // Closing a visible dialog goes through reject to done, so the focus step in FormCloseQuery
    // runs here too.
    close();
}

void TForm19::FormCloseQuery()
{
    // The focus moves to the callsign field only when an entry is selected; leaving without a
    // choice does not touch the main window.
    if (!Seleccion(ListBox1).isEmpty())
        if (LogBookHost *host = Anfitrion())
            host->EnfocarIndicativo();
}

void TForm19::done(int result)
{
    // accept, reject and close all arrive here, which makes it the one place for the closing step.
    // It runs first, while the list still has its selection.
    FormCloseQuery();
    QDialog::done(result);
}

void TForm19::Timer1Timer()
{
    // Stopping on the first timeout turns the repeating timer into a single shot: once started, it
    // hides the tray icon after 5 seconds.
    Timer1->stop();
    TrayIcon1->hide();
}
