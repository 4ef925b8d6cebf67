/*
 * Runs an import in two steps, with one pair of windows per format. Showing the progress window
 * reads the chosen file, fills the review model and opens the review window. There the operator
 * changes the marks and confirms; the marked rows then go through AppendImported into the host's
 * log, which is recounted and saved. The progress window serves both steps, so its FormShow looks
 * at the review window's visibility and appending_ to know which one it is in. The windows find
 * each other through the global pointers below.
 */
#include "importexport/import_windows.h"

#include "importexport/adif_reader.h"
#include "importexport/cabrillo_reader.h"
#include "importexport/import_append.h"
#include "importexport/import_export_host.h"
#include "importexport/import_text.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// A constructor stores its window here, and the destructor clears the pointer only while it still
// names that window, so a newer window's entry survives the end of an older one.
TForm6 *Form6 = nullptr;
TForm38 *Form38 = nullptr;
TForm10 *Form10 = nullptr;
TForm40 *Form40 = nullptr;

using namespace orv::ie;

namespace
{

// The marks of column 0. The checks here compare with "SI" exactly, so an empty or other mark
// counts as not marked.
const QString kSi = QStringLiteral("SI");
const QString kNo = QStringLiteral("NO");

const QString kImportacionAbierta =
    QStringLiteral("Ya hay una importación abierta: termínala o cancélala antes de empezar otra.");

// At most this many messages of dropped records are listed in the box.
constexpr int kMessagesShown = 30;

// After reading: the records left out, and the ones whose characters the
// log cannot keep. Nothing to say, no box.
void ShowReadReport(const QStringList &messages, const QStringList &lostCharacters, QWidget *parent,
                    const QStringList &leftOut = {})
{
    // Three parts may follow each other, with a blank line only between parts that have text. Each
    // of the first two is cut on its own: 35 messages give 30 lines and "... y 5 contactos más con
    // errores.".
    QStringList shown = messages.mid(0, kMessagesShown);
    if (messages.size() > kMessagesShown)
        shown << QStringLiteral("... y %1 contactos más con errores.").arg(messages.size() - kMessagesShown);
    const QStringList lost = LostCharacterReport(lostCharacters, kMessagesShown);
    if (!shown.isEmpty() && !lost.isEmpty())
        shown << QString();
    shown << lost;
    if (!shown.isEmpty() && !leftOut.isEmpty())
        shown << QString();
    shown << leftOut;
    if (!shown.isEmpty())
        orv::ShowWarning(shown.join(QLatin1Char('\n')), parent);
}

} // namespace

// --- Review grid model ------------------------------------------------------

TReviewModel::TReviewModel(QStringList titles, QObject *parent)
    : QAbstractTableModel(parent), titles_(std::move(titles))
{
}

int TReviewModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invalid root index has rows, and a cell asked for its children
    // answers 0.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TReviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant TReviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows_.size())
        return {};
    const QStringList &row = rows_[size_t(index.row())];
    // Rows whose characters the log cannot keep stand out in the grid.
    if (role == Qt::BackgroundRole)
        return HasLostCharacters(row) ? QVariant(QColor(255, 215, 215)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    return CellOf(row, index.column());
}

QVariant TReviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < titles_.size() ? titles_[section] : QVariant();
    return section + 1;
}

void TReviewModel::SetRows(std::vector<QStringList> rows)
{
    // A reset makes the views drop their indexes and selection, so no row is current until the
    // operator picks one.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void TReviewModel::SetMark(int row, const QString &mark)
{
    if (row < 0 || size_t(row) >= rows_.size())
        return;
    QStringList &r = rows_[size_t(row)];
    // A row without cells gets an empty one first, since r[0] needs it.
    if (r.isEmpty())
        r.append(QString());
    r[0] = mark;
    // Reporting column 0 is enough: the row's background depends on the cells after the mark,
    // which do not change here.
    emit dataChanged(index(row, 0), index(row, 0));
}

void TReviewModel::SetAllMarks(const QString &mark)
{
    for (QStringList &r : rows_) {
        if (r.isEmpty())
            r.append(QString());
        r[0] = mark;
    }
    // Without rows the last index would be row -1, so nothing is reported.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0));
}

// --- Progress window --------------------------------------------------------

TImportProgressWindow::TImportProgressWindow(const QString &label1, bool runningCount, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Importando"));
    Label1 = new QLabel(label1, this);
    Label2 = new QLabel(this);
    // Stays null without a running count; code that serves both formats must not use it unchecked.
    Label4 = runningCount ? new QLabel(QStringLiteral("0 QSOs"), this) : nullptr;
    Label3 = new QLabel(QStringLiteral("No cierres ninguna ventana hasta que termine el proceso."), this);
    Label3->setStyleSheet(QStringLiteral("color: red"));
    ProgressBar1 = new QProgressBar(this);
    // A starting range only: the ADIF reading sets the maximum from its total, and the append sets
    // the whole range from the marked rows.
    ProgressBar1->setRange(0, 100000);
    ProgressBar1->setValue(0);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    lay->addWidget(Label2);
    if (Label4)
        lay->addWidget(Label4);
    lay->addWidget(ProgressBar1);
    lay->addWidget(Label3);
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

void TImportProgressWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TImportProgressWindow::FormShow()
{
    const TImportReviewWindow *review = Review();
    if (!review)
        return;
    // A visible review window means either its own append, where this window is just a display, or
    // a second import, which is refused. Only with the review hidden does a reading start.
    if (review->isVisible()) {
        if (!review->Appending())
            QTimer::singleShot(0, this, [this] {
                done(QDialog::Rejected);
                orv::ShowMessage(kImportacionAbierta, parentWidget());
            });
        return;
    }
    ProgressBar1->setValue(0);
    // Read ends by closing this window, so it waits until the show event has returned. With this
    // window as the timer's context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { Read(); });
}

void TImportProgressWindow::SetProgress(int value)
{
    // QProgressBar ignores a value outside its range, so it is clamped: 12 with a maximum of 10
    // shows a full bar instead of leaving the old position.
    ProgressBar1->setValue(std::clamp(value, ProgressBar1->minimum(), ProgressBar1->maximum()));
    // Reading and appending hold the UI thread without going back to the event loop, so a plain
    // update would not be drawn until they end.
    if (isVisible())
        repaint();
}

// --- Review window ----------------------------------------------------------

TImportReviewWindow::TImportReviewWindow(const QString &caption, const QStringList &titles, QWidget *parent)
    : QDialog(parent, Qt::Window)
{
    setWindowTitle(caption);
    SpeedButton1 = new QPushButton(QStringLiteral("&Cancelar"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("&Importar Contactos seleccionados"), this);
    Label1 = new QLabel(QStringLiteral("Doble clic para seleccionar o no contacto a importar..."), this);
    QFont italic = Label1->font();
    italic.setItalic(true);
    Label1->setFont(italic);
    Label2 = new QLabel(this);
    Label2->setStyleSheet(QStringLiteral("color: green"));
    RadioGroup1 = new QGroupBox(QStringLiteral("Seleccionar"), this);
    Todos = new QRadioButton(QStringLiteral("Todos"), RadioGroup1);
    Ninguno = new QRadioButton(QStringLiteral("Ninguno"), RadioGroup1);
    auto *radios = new QHBoxLayout(RadioGroup1);
    radios->addWidget(Todos);
    radios->addWidget(Ninguno);
    auto *dupGroup = new QGroupBox(QStringLiteral("Duplicados"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("No Importar"), dupGroup);
    CheckBox1->setChecked(true);
    (new QHBoxLayout(dupGroup))->addWidget(CheckBox1);

    Model = new TReviewModel(titles, this);
    StringGrid1 = new QTableView(this);
    StringGrid1->setModel(Model);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double click switches the mark, so it must not open a cell editor.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);

    auto *top = new QHBoxLayout;
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    top->addLayout(buttons);
    auto *texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addWidget(Label2);
    top->addLayout(texts, 1);
    top->addWidget(RadioGroup1);
    top->addWidget(dupGroup);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(StringGrid1, 1);
    resize(900, 520);

    connect(SpeedButton1, &QPushButton::clicked, this, &TImportReviewWindow::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TImportReviewWindow::SpeedButton2Click);
    connect(Todos, &QRadioButton::clicked, this, &TImportReviewWindow::RadioGroup1Click);
    connect(Ninguno, &QRadioButton::clicked, this, &TImportReviewWindow::RadioGroup1Click);
    connect(StringGrid1, &QTableView::doubleClicked, this, &TImportReviewWindow::StringGrid1DblClick);
}

void TImportReviewWindow::limpiaimporta()
{
    Model->SetRows({});
}

void TImportReviewWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TImportReviewWindow::FormShow()
{
    Label2->setText(QStringLiteral("Se han encontrado ") + QString::number(Model->rowCount()) +
                    QStringLiteral(" QSOs."));
    Label2->show();
    Todos->setChecked(true);
    CheckBox1->setChecked(true);
}

void TImportReviewWindow::RadioGroup1Click()
{
    Model->SetAllMarks(Todos->isChecked() ? kSi : kNo);
}

void TImportReviewWindow::StringGrid1DblClick()
{
    // The slot takes no index from the signal and uses the current row, which is -1 when there is
    // none.
    const int row = StringGrid1->currentIndex().row();
    if (row < 0 || row >= Model->rowCount())
        return;
    Model->SetMark(row, CellOf(Model->Rows()[size_t(row)], 0) == kSi ? kNo : kSi);
}

void TImportReviewWindow::SpeedButton1Click()
{
    close();
}

// Reached by "Cancelar", by the window's own close button and at the end of an append, so the
// header is written in all three cases, also when nothing was imported.
void TImportReviewWindow::closeEvent(QCloseEvent *e)
{
    Label2->hide();
    if (TImportExportHost *host = ImportExportHost())
        host->WriteLogHeader();
    if (TImportProgressWindow *progress = Progress())
        progress->close();
    e->accept();
}

void TImportReviewWindow::SpeedButton2Click()
{
    // The order matters: the question comes before any change, the marks are copied before the
    // append, the recounts follow it, and the save comes after them. The result is told once the
    // progress window is closed.
    TImportExportHost *host = ImportExportHost();
    TImportProgressWindow *progress = Progress();
    if (!host || !progress) {
        orv::ShowWarning(QStringLiteral("No hay ningún log abierto."), this);
        return;
    }
    // The buttons and the append mark come back however the append ends.
    struct Running {
        TImportReviewWindow *w;
        explicit Running(TImportReviewWindow *window) : w(window)
        {
            w->SpeedButton1->setEnabled(false);
            w->SpeedButton2->setEnabled(false);
            // Must be true before the progress window is shown; otherwise its FormShow would take
            // the append for a second import, refuse it and close.
            w->appending_ = true;
        }
        ~Running()
        {
            w->appending_ = false;
            w->SpeedButton1->setEnabled(true);
            w->SpeedButton2->setEnabled(true);
        }
    };
    // A marked contact whose characters the log cannot keep is stored with
    // "?" only when the operator says so, before anything is written.
    int lossy = 0;
    for (const QStringList &r : Model->Rows())
        if (CellOf(r, 0) == kSi && HasLostCharacters(r))
            ++lossy;
    // A "no" leaves before Running exists, so the marks, the buttons and the log stay as they
    // were. %2 makes the verb plural: "1 ... tiene", "3 ... tienen".
    if (lossy > 0 &&
        !orv::AskYesNo(QStringLiteral("%1 de los contactos marcados tiene%2 caracteres que el log no puede "
                                      "guardar; se guardarán como \"?\".\n¿Importarlos así? Si no, no se "
                                      "importa nada y puedes desmarcarlos (doble clic).")
                           .arg(lossy)
                           .arg(lossy == 1 ? QString() : QStringLiteral("n")),
                       this))
        return;
    QString error;
    bool saved = false;
    TAppendResult result;
    int unmarked = 0;
    {
        // Lives only in this inner block, so the buttons work again and appending_ is false before
        // a result box opens.
        const Running running(this);
        // The marks are taken once, before anything can change them.
        const std::vector<TLogRow> rows = MarkedLogRows();
        // Whatever MarkedLogRows does not return counts as unmarked: 10 review rows with 7
        // returned give 3.
        unmarked = std::max(0, int(Model->Rows().size()) - int(rows.size()));
        // The maximum is at least 1 because Qt draws a 0..0 range as a busy indicator without end.
        progress->ProgressBar1->setRange(0, std::max<int>(1, int(rows.size())));
        progress->ProgressBar1->setValue(0);
        ShowAppendStart(int(rows.size()));
        // Set while the window is hidden, since Qt applies a change of modality only at the next
        // show.
        progress->setModal(false);
        progress->show();
        progress->SetProgress(0);

        // The bar advances by the done count alone; its range was set above from the same rows, so
        // the callback's total is not needed.
        result = AppendImported(*host, rows, CheckBox1->isChecked(), ImportEntityCells,
                                [progress](int done, int) { progress->SetProgress(done); });
        host->AfterImport();
        if (host->ContestPanelVisible())
            host->RecalcularPuntos();
        // Comes after the rows and the recounts because it writes the grid as it stands at this
        // moment. The error text is used only when this returns false.
        saved = host->SaveLog(&error);
    }
    progress->close();
    // The operator hears what happened even when nothing was added (a
    // re-import of contacts the log already holds).
    const QString summary = QStringLiteral("Importación terminada: ") +
                            ImportSummary(result, refused_, unmarked, leftOut_) + QLatin1Char('.');
    // What the grid took is no import until the file holds it.
    if (!saved)
        orv::ShowWarning(error +
                             QStringLiteral("\nNo se ha guardado nada de esta importación en el fichero "
                                            "del log (") +
                             ImportSummary(result, refused_, unmarked, leftOut_) + QStringLiteral(")."),
                         this);
    else
        orv::ShowMessage(summary, this);
    // Runs closeEvent, which writes the header after the log was saved. The review rows stay in
    // the hidden model until the next import empties or replaces it.
    close();
}

// --- ADIF -------------------------------------------------------------------

TForm6::TForm6(QWidget *parent)
    : TImportReviewWindow(QStringLiteral("Importar desde ADIF"), AdifReviewTitles(), parent)
{
    setObjectName(QStringLiteral("Form6"));
    Form6 = this;
}

TForm6::~TForm6()
{
    if (Form6 == this)
        Form6 = nullptr;
}

TImportProgressWindow *TForm6::Progress() const
{
    return Form38;
}

std::vector<TLogRow> TForm6::MarkedLogRows() const
{
    return SelectedAdifRows(Model->Rows());
}

void TForm6::ShowAppendStart(int marked)
{
    // Form38 is not null here: SpeedButton2Click has already checked Progress(). Label4 exists
    // because TForm38 asks for the running count.
    Form38->Label2->setText(QStringLiteral("Importando fichero..."));
    Form38->Label4->setText(QString::number(marked) + QStringLiteral(" QSOs"));
}

TForm38::TForm38(QWidget *parent) : TImportProgressWindow(QStringLiteral("Procesando"), true, parent)
{
    setObjectName(QStringLiteral("Form38"));
    Form38 = this;
}

TForm38::~TForm38()
{
    if (Form38 == this)
        Form38 = nullptr;
}

TImportReviewWindow *TForm38::Review() const
{
    return Form6;
}

void TForm38::importar()
{
    TAdifReadResult read;
    QString error;
    const bool ok = ReadAdifFile(ImportFileName(), &read, &error, [this](int done, int total) {
        // The maximum goes first because SetProgress clamps to it, and the texts are set before
        // its repaint. A total of 0 still gives the range 0..1.
        ProgressBar1->setMaximum(std::max(1, total));
        Label2->setText(QStringLiteral("Se han encontrado ") + QString::number(total) +
                        QStringLiteral(" contactos..."));
        Label4->setText(QString::number(done) + QStringLiteral(" QSOs"));
        SetProgress(done);
    });
    // Two failures end here: the file could not be read (error), or it was read but is not ADIF
    // (notAdif holds the text to show). The review model is not touched.
    if (!ok || !read.notAdif.isEmpty()) {
        // Closed before the warning, because this window stays on top and could cover the box.
        done(QDialog::Rejected);
        orv::ShowWarning(ok ? read.notAdif : error, parentWidget());
        return;
    }
    Form6->SetRefused(int(read.messages.size()));
    Form6->SetLeftOut(AdifLeftOutSummary(read.leftOut));
    // Only the rows are moved out; the messages, notes and left-out fields of the result are still
    // needed for the report below.
    Form6->Model->SetRows(std::move(read.rows));
    done(QDialog::Accepted);
    ShowReadReport(read.messages, read.lostCharacters, parentWidget(), AdifLeftOutReport(read.leftOut));
    // Shown after the model is filled, because the review's FormShow takes its "Se han encontrado"
    // count from the model.
    Form6->show();
}

// --- Cabrillo ---------------------------------------------------------------

TForm10::TForm10(QWidget *parent)
    : TImportReviewWindow(QStringLiteral("Importar desde Cabrillo"), CabrilloReviewTitles(), parent)
{
    // Set before the first show, since changing a window flag hides a window that is already
    // visible.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("Form10"));
    Form10 = this;
}

TForm10::~TForm10()
{
    if (Form10 == this)
        Form10 = nullptr;
}

TImportProgressWindow *TForm10::Progress() const
{
    return Form40;
}

std::vector<TLogRow> TForm10::MarkedLogRows() const
{
    return SelectedCabrilloRows(Model->Rows());
}

void TForm10::ShowAppendStart(int marked)
{
    // This import has no Label4, so the number of marked rows goes into the sentence of Label2.
    Form40->Label2->setText(QStringLiteral("Se van a incluir ") + QString::number(marked) +
                            QStringLiteral(" contactos..."));
}

TForm40::TForm40(QWidget *parent)
    : TImportProgressWindow(QStringLiteral("Procesando espere..."), false, parent)
{
    setObjectName(QStringLiteral("Form40"));
    Form40 = this;
}

TForm40::~TForm40()
{
    if (Form40 == this)
        Form40 = nullptr;
}

TImportReviewWindow *TForm40::Review() const
{
    return Form10;
}

void TForm40::importacabrillo()
{
    TCabrilloReadResult read;
    QString error;
    // The reader gets no progress callback, so the bar stays at 0 during a Cabrillo reading.
    if (!ReadCabrilloFile(ImportFileName(), &read, &error)) {
        done(QDialog::Rejected);
        orv::ShowWarning(error, parentWidget());
        return;
    }
    // The count is taken before the rows are moved into the model; afterwards read.rows could no
    // longer be relied on for it.
    Label2->setText(QStringLiteral("Se han encontrado ") + QString::number(read.rows.size()) +
                    QStringLiteral(" contactos..."));
    Form10->SetRefused(int(read.messages.size()));
    Form10->Model->SetRows(std::move(read.rows));
    done(QDialog::Accepted);
    ShowReadReport(read.messages, read.lostCharacters, parentWidget());
    Form10->show();
}

// --- Menu entry points ------------------------------------------------------

void LimpiarRevisionADIF()
{
    // The review stays visible during its append too, so its rows are kept then as well.
    if (Form6 && !Form6->isVisible())
        Form6->limpiaimporta();
}

void LimpiarRevisionCabrillo()
{
    // Only the Cabrillo review counts here: an open ADIF review does not keep this grid from being
    // emptied.
    if (Form10 && !Form10->isVisible())
        Form10->limpiaimporta();
}
