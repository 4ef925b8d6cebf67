/*
 * Lays the log out as a printable listing, previews it page by page and prints it. PrepararListado
 * turns the log into lines, the lines into the RichEdit1 document and a saved file, and then asks
 * the preview to refresh; the preview answers by calling Pintar, which draws the document on the
 * printer it is given. The page tabs and the preview follow each other's current page. Pintar lets
 * events run while it works, so ocupado_ keeps the other steps from starting in the middle of it.
 */
#include "logbooks/views/listing_window.h"

#include "logbooks/views/log_listing.h"
#include "logbooks/views/log_views_host.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTextDocument>
#include <QVBoxLayout>

TForm18 *Form18 = nullptr;

namespace
{

TForm18::DialogoImpresion g_dialogo;

bool PreguntarImpresora(QPrinter *printer, QWidget *parent)
{
    // A hook that is set replaces the dialog on every platform, the headless ones included, and
    // its answer decides whether to print.
    if (g_dialogo)
        return g_dialogo(printer, parent);
    // Nobody can answer a dialog on a headless platform.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return false;
    QPrintDialog dialogo(printer, parent);
    return dialogo.exec() == QDialog::Accepted;
}

// The hourglass while pages are laid out.
class CursorEspera
{
  public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying them to
    // the object's lifetime ensures that on every way out, and a copy is forbidden because it
    // would restore twice.
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;
};

} // namespace

void TForm18::SetDialogoImpresionForTests(DialogoImpresion hook)
{
    g_dialogo = std::move(hook);
}

TForm18::TForm18(QWidget *parent)
    : QDialog(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    Form18 = this;
    setObjectName(QStringLiteral("Form18"));
    setWindowTitle(QStringLiteral("Impimir Log"));
    setModal(true);
    setSizeGripEnabled(true);
    // The printer is set up before the preview is built on it, so the first pages already have the
    // listing's paper settings.
    PrepararImpresoraListado(*printer_);

    RichEdit1 = new QTextDocument(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    Button1 = new QPushButton(QStringLiteral("Print"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto *panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(8, 4, 8, 4);
    panel->addWidget(Button1);
    panel->addStretch();

    // The preview works on the same printer that Button1Click passes to the print dialog, so what
    // the operator chooses there also applies to the preview.
    PrintPreview = new QPrintPreviewWidget(printer_.get(), this);
    PrintPreview->setObjectName(QStringLiteral("PrintPreview"));
    PrintPreview->setViewMode(QPrintPreviewWidget::SinglePageView);
    PrintPreview->setZoomMode(QPrintPreviewWidget::FitInView);

    PageNavigator = new QTabBar(this);
    PageNavigator->setObjectName(QStringLiteral("PageNavigator"));
    PageNavigator->setShape(QTabBar::RoundedSouth);
    PageNavigator->setExpanding(false);
    PageNavigator->setUsesScrollButtons(true);
    QFont fuente(QStringLiteral("Arial"));
    fuente.setStyleHint(QFont::SansSerif);
    fuente.setPixelSize(19);
    fuente.setBold(true);
    PageNavigator->setFont(fuente);
    PageNavigator->setMinimumHeight(29);

    auto *todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->setSpacing(0);
    todo->addWidget(Panel1);
    todo->addWidget(PrintPreview, 1);
    todo->addWidget(PageNavigator);
    resize(963, 525);

    // Pintar is the only place where pages are drawn: the preview emits paintRequested both for
    // updatePreview() and for print().
    connect(PrintPreview, &QPrintPreviewWidget::paintRequested, this, &TForm18::Pintar);
    connect(PrintPreview, &QPrintPreviewWidget::previewChanged, this, &TForm18::PrintPreviewChange);
    connect(PageNavigator, &QTabBar::currentChanged, this, &TForm18::PageNavigatorChange);
    connect(Button1, &QPushButton::clicked, this, &TForm18::Button1Click);
}

TForm18::~TForm18()
{
    if (Form18 == this)
        Form18 = nullptr;
}

void TForm18::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show asked for by the program centres the window and sets its colours, not a restore
    // by the window system.
    if (!event->spontaneous()) {
        CentrarEnPrincipal(this);
        FormShow();
    }
}

void TForm18::FormShow()
{
    // White paper and black text whatever the desktop's colours.
    QPalette pal = PrintPreview->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    PrintPreview->setPalette(pal);
    PrintPreview->update();
}

bool TForm18::PrepararListado()
{
    // False tells the caller that nothing was prepared. RichEdit1 must not be filled anew while
    // Pintar is still drawing from it.
    if (ocupado_)
        return false;
    TLogViewsHost *host = LogViewsHost();
    const TStringGrid *log = host ? host->RejillaLog() : nullptr;
    const TStringGrid vacio(kLogColumns, 2);
    lineas_ =
        LineasListado(log ? *log : vacio, host ? host->IndicativoLibro() : QString(),
                      host ? host->NombreLibro() : QString(), MomentoListado(QDateTime::currentDateTime()));
    // The document has to be complete before RenderRichEdit below, since the preview draws from it
    // at once. A failure to save the file is only reported; the preview is still made.
    ComponerListado(*RichEdit1, lineas_);
    QString error;
    if (!GuardarListaRtf(lineas_, &error))
        orv::ShowError(QStringLiteral("No se pudo guardar lista.rtf: ") + error, this);
    RenderRichEdit();
    return true;
}

void TForm18::RenderRichEdit()
{
    if (ocupado_)
        return;
    PrintPreview->updatePreview();
}

void TForm18::Pintar(QPrinter *printer)
{
    // Set before the first page because the callback below runs events, and one of them could ask
    // for another listing or refresh; PrepararListado, RenderRichEdit and Button1Click then return
    // without doing anything.
    ocupado_ = true;
    CursorEspera espera;
    // Long listings take a while: the windows keep repainting meanwhile,
    // but the operator's input waits until the pages are done.
    PintarListado(*RichEdit1, *printer, [](int pagina) {
        // Running events on every page would slow the layout down, so it is done on pages 50, 100,
        // 150 and so on.
        if (pagina % 50 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    ocupado_ = false;
}

int TForm18::TotalPages() const
{
    return PrintPreview->pageCount();
}

void TForm18::PrintPreviewChange()
{
    const int paginas = PrintPreview->pageCount();
    // Adding the first tab or removing the current one changes the bar's index. Without the
    // blocker that would reach PageNavigatorChange and move the preview to another page during the
    // update.
    const QSignalBlocker bloqueo(PageNavigator);
    // Only the difference is added or removed: going from 3 pages to 5 adds the tabs "4" and "5",
    // and going back takes off the last two.
    while (PageNavigator->count() < paginas)
        PageNavigator->addTab(QString::number(PageNavigator->count() + 1));
    while (PageNavigator->count() > paginas)
        PageNavigator->removeTab(PageNavigator->count() - 1);
    // Preview pages count from 1 and tabs from 0.
    PageNavigator->setCurrentIndex(PrintPreview->currentPage() - 1);
}

void TForm18::PageNavigatorChange(int index)
{
    // The index is -1 when the bar has no tabs left, and there is no page to go to.
    if (index >= 0)
        PrintPreview->setCurrentPage(index + 1);
}

void TForm18::Button1Click()
{
    if (ocupado_)
        return;
    if (!PreguntarImpresora(printer_.get(), this))
        return;
    // This runs Pintar again with the settings just accepted, instead of reusing the pages of the
    // preview.
    PrintPreview->print();
    // The dialog may have chosen another paper: the preview follows it.
    PrintPreview->updatePreview();
}
