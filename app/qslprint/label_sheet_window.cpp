/*
 * Shows the label sheets in a preview with a tab for each and prints them. Generar reads the
 * settings and groups from the queue window, builds the document, then refreshes paper, preview
 * and tabs from it. The preview asks for its pages through paintRequested and PintarVista answers
 * from documento_, so documento_ must be replaced before updatePreview is called. Printing paints
 * the same document on a separate printer object. Closing the dialog empties the document, and
 * showing labels again takes a new Generar.
 */
#include "qslprint/label_sheet_window.h"

#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "qslprint/label_models.h"
#include "qslprint/label_queue.h"
#include "qslprint/label_queue_window.h"
#include "qslprint/qsl_dialogs.h"
#include "qslprint/qsl_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

TForm29 *Form29 = nullptr;

TForm29::TForm29(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form29"));
    setWindowTitle(QStringLiteral("Documento de etiquetas"));
    // CustomizeWindowHint drops the default title bar hints, so each wanted button has to be
    // named.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SpeedButton1 = new QPushButton(QStringLiteral("&Generar etiquetas"), Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("Imprimir Etiquetas"), Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setEnabled(false);
    auto *barra = new QHBoxLayout(Panel1);
    barra->setContentsMargins(4, 4, 4, 4);
    barra->addWidget(SpeedButton1);
    barra->addWidget(SpeedButton2);
    barra->addStretch(1);

    // The paper of model 0 holds until the first generation. The preview keeps a pointer to
    // impresora_, so a later change of paper reaches it with the next updatePreview.
    PrepararImpresoraEtiquetas(impresora_, 0);
    PrintPreview1 = new QPrintPreviewWidget(&impresora_, this);
    PrintPreview1->setObjectName(QStringLiteral("PrintPreview1"));
    PrintPreview1->setZoomMode(QPrintPreviewWidget::FitToWidth);
    TabSet1 = new QTabBar(this);
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    TabSet1->setShape(QTabBar::RoundedSouth);

    auto *todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->setSpacing(0);
    todo->addWidget(Panel1);
    todo->addWidget(PrintPreview1, 1);
    todo->addWidget(TabSet1);
    resize(760, 900);

    connect(SpeedButton1, &QPushButton::clicked, this, &TForm29::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm29::SpeedButton2Click);
    connect(TabSet1, &QTabBar::currentChanged, this, &TForm29::TabSet1Change);
    connect(PrintPreview1, &QPrintPreviewWidget::paintRequested, this, &TForm29::PintarVista);
    // finished comes from accept, reject and the title bar's close button alike.
    connect(this, &QDialog::finished, this, &TForm29::FormClose);
    // UsarCola cannot have been called yet, so this acts on Form28, if that exists.
    FormCreate();
}

TForm29::~TForm29()
{
    // Form29 may point to another instance, and that pointer must survive.
    if (Form29 == this)
        Form29 = nullptr;
}

TForm28 *TForm29::Cola() const
{
    // Still null when neither window exists; the callers in this class test for that.
    return cola_ ? cola_ : Form28;
}

void TForm29::FormCreate()
{
    if (TForm28 *cola = Cola())
        cola->ComboBox1Change();
}

void TForm29::SpeedButton1Click()
{
    Button1Click();
}

bool TForm29::Button1Click()
{
    QString error;
    if (Generar(&error))
        return true;
    // Without a queue window Generar fails and gives no reason; then nothing is shown or logged.
    if (!error.isEmpty()) {
        TrazaError(QStringLiteral("Documento de etiquetas: ") + error);
        orv::ShowWarning(error, this);
    }
    return false;
}

bool TForm29::Generar(QString *error)
{
    TForm28 *colaVentana = Cola();
    if (!colaVentana)
        return false;
    TEntradaHoja entrada;
    // The combo gives -1 when nothing is selected, which counts as model 0. The measures below do
    // not come from the combo, so they must already belong to the same model when this runs.
    entrada.hoja.modelo = std::max(0, colaVentana->ComboBox1->currentIndex());
    entrada.hoja.x = EtiquetaX;
    entrada.hoja.y = EtiquetaY;
    entrada.hoja.ancho = EtiquetaAncho;
    entrada.hoja.alto = EtiquetaAlto;
    entrada.plantilla = orv::ShippedFile(EtiquetaPlantilla);
    entrada.carpetaLogos = colaVentana->CarpetaLogos();
    entrada.inicio = colaVentana->SpinEdit1->value();
    entrada.recuadro = colaVentana->CheckBox1->isChecked();
    // The groups name rows of StringGrid1, so both grids have to match: rows moved since the
    // grouping would put other contacts on the labels.
    const QList<QList<int>> grupos =
        cola::LeerGrupos(colaVentana->StringGrid2, colaVentana->StringGrid1.RowCount());
    const QList<TDatosEtiqueta> datos = DatosDeGrupos(colaVentana->StringGrid1, grupos,
                                                      colaVentana->Edit2->text(), colaVentana->Edit1->text());

    TDocumentoEtiquetas nuevo;
    // Override cursors stack, so the result is held until after the restore; returning in between
    // would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = GenerarDocumentoEtiquetas(entrada, datos, &nuevo, error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        return false;
    documento_ = std::move(nuevo);
    // The paper is set before the preview redraws, and the tabs come last because selecting one
    // asks the preview for a page that has to exist by then.
    PrepararImpresoraEtiquetas(impresora_, documento_.hoja.modelo);
    PrintPreview1->updatePreview();
    PonerPestanas(documento_.paginas);
    SpeedButton2->setEnabled(true);
    return true;
}

void TForm29::PonerPestanas(int paginas)
{
    // Changes of the current tab call TabSet1Change, also while tabs are removed. Adding the first
    // tab selects it too, so the preview goes to page 1 before the last line picks the final
    // sheet.
    while (TabSet1->count() > 0)
        TabSet1->removeTab(TabSet1->count() - 1);
    for (int i = 1; i <= paginas; ++i)
        TabSet1->addTab(QString::number(i));
    // As the sheets are made, the tab of the last one is the one shown.
    if (paginas > 0)
        TabSet1->setCurrentIndex(paginas - 1);
}

void TForm29::PintarVista(QPrinter *impresora)
{
    // Before a generation and after FormClose the document has no labels, and this yields a single
    // blank sheet.
    if (impresora)
        PintarDocumentoEtiquetas(documento_, *impresora);
}

bool TForm29::ImprimirEn(QPrinter &impresora, QString *error)
{
    return PintarDocumentoEtiquetas(documento_, impresora, error);
}

void TForm29::SpeedButton2Click()
{
    TForm28 *colaVentana = Cola();
    const int modelo = colaVentana ? colaVentana->ComboBox1->currentIndex() : documento_.hoja.modelo;
    orv::ShowMessage(EsHojaPequena(modelo)
                         ? QStringLiteral("Recuerda seleccionar el tamaño del papel A5 en tu impresora...")
                         : QStringLiteral("Recuerda seleccionar el tamaño del papel A4 en tu impresora..."),
                     this);
    // Being separate from impresora_, this printer takes the operator's choices in the dialog
    // without changing the preview's.
    QPrinter impresora(QPrinter::HighResolution);
    // The paper is that of the model the document was generated with, even if the combo has
    // changed since.
    PrepararImpresoraEtiquetas(impresora, documento_.hoja.modelo);
    if (!QslDialogoImpresora(this, impresora))
        return;
    TQslHost *host = QslHost();
    impresora.setDocName(QStringLiteral("Etiquetas ") + (host ? host->IndicativoLibro() : QString()));
    QString error;
    if (!ImprimirEn(impresora, &error)) {
        TrazaError(QStringLiteral("Documento de etiquetas: ") + error);
        orv::ShowError(error, this);
    }
}

void TForm29::TabSet1Change(int NewTab)
{
    // Tabs count from 0 and preview pages from 1, so tab 2 shows page 3. An emptied bar reports
    // -1, which has no page.
    if (NewTab >= 0)
        PrintPreview1->setCurrentPage(NewTab + 1);
}

void TForm29::FormClose()
{
    // Cleared first because updatePreview paints whatever documento_ holds at that moment.
    documento_ = TDocumentoEtiquetas();
    PonerPestanas(0);
    PrintPreview1->updatePreview();
}
