#include "qslprint/label_queue_window.h"

#include "logcore/cie_file.h"
#include "logcore/log_grid_view.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "qslprint/label_models.h"
#include "qslprint/label_queue.h"
#include "qslprint/label_sheet.h"
#include "qslprint/label_sheet_window.h"
#include "qslprint/qsl_dialogs.h"
#include "qslprint/qsl_host.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// The destructor resets this pointer when it refers to the dialog being destroyed, so code that
// tests it does not reach a dead object.
TForm28 *Form28 = nullptr;

namespace
{

const QString kFiltroCola = QStringLiteral("Cola de Impresión de Et. (*.cie)");
const QString kPreguntaBorrar = QStringLiteral("¿De verdad quieres borrar la cola de impresión?");
// The logo picture the "Logo" button makes, in screen pixels.
constexpr int kAnchoLogo = 40;
constexpr int kAltoLogo = 64;

// A row of captions above a grid whose own header is hidden.
QWidget *Titulos(const QStringList &textos, const QList<int> &anchos, QWidget *padre)
{
    auto *w = new QWidget(padre);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(2, 0, 0, 0);
    fila->setSpacing(0);
    for (int i = 0; i < textos.size(); ++i) {
        auto *l = new QLabel(textos.at(i), w);
        // A caption without a matching width gets 60 pixels.
        l->setFixedWidth(anchos.value(i, 60));
        fila->addWidget(l);
    }
    fila->addStretch(1);
    return w;
}

// The picture as a 32-bit Windows bitmap (Qt's own writer makes 24-bit
// ones): the two headers, then the rows bottom up as blue, green, red and
// alpha bytes.
QByteArray Bmp32(const QImage &imagen)
{
    // In this format each pixel is one 32-bit value, alpha in the top byte and blue in the lowest,
    // which is what the loop below writes out.
    const QImage img = imagen.convertToFormat(QImage::Format_ARGB32);
    // Four bytes per pixel keep every row a multiple of four, so the rows need no padding. A 40 by
    // 64 picture takes 10240 bytes, and 10294 with the headers.
    const quint32 datos = quint32(img.width()) * quint32(img.height()) * 4;
    QByteArray r;
    r.reserve(int(54 + datos));
    // Writes the low byte first whatever the machine's own byte order, as the bitmap format
    // requires.
    auto u16 = [&r](quint16 v) { r.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&u16](quint32 v) {
        u16(quint16(v & 0xffff));
        u16(quint16(v >> 16));
    };
    r.append("BM");
    u32(54 + datos);
    u32(0);
    // The pixels start at byte 54: 14 bytes of file header plus the 40 bytes of the header that
    // follows.
    u32(54);
    u32(40);
    u32(quint32(img.width()));
    // A positive height tells readers that the rows are stored bottom up, so it must agree with
    // the loop that starts at the last row.
    u32(quint32(img.height()));
    u16(1);
    u16(32);
    u32(0); // no compression
    u32(datos);
    // The field counts pixels per metre: 96 / 0.0254 is about 3780.
    u32(3780); // 96 dots per inch
    u32(3780);
    u32(0);
    u32(0);
    for (int y = img.height() - 1; y >= 0; --y) {
        // A pixel 0xFF112233 leaves u32 as the bytes 33 22 11 FF: blue, green, red, alpha.
        const QRgb *fila = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            u32(fila[x]);
    }
    return r;
}

TStringGridView *Vista(TStringGrid *rejilla, const char *nombre, QWidget *padre)
{
    auto *v = new TStringGridView(rejilla, padre);
    v->setObjectName(QLatin1String(nombre));
    // The captions made by Titulos stand in for this header.
    v->horizontalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(18);
    return v;
}

} // namespace

TForm28::TForm28(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form28"));
    setWindowTitle(QStringLiteral("Cola de Impresión de Etiquetas"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // The two queue grids get the same shape, since rows pass from the copy to the queue by column
    // number.
    cola::PrepararCola(StringGrid1);
    cola::PrepararCola(StringGrid4);
    StringGrid2.SetFixedRows(0);
    StringGrid2.SetFixedCols(0);
    StringGrid3.SetFixedRows(0);
    StringGrid3.SetFixedCols(0);
    StringGrid3.SetColWidths(0, 85);
    StringGrid3.SetColWidths(1, 70);
    StringGrid3.SetDefaultRowHeight(18);
    Construir();
    // Construir fills the combo box before it connects the signal, so the first model has to be
    // applied by hand; otherwise the start label would have no limit from the model.
    ComboBox1Change();
    // Escape ends a dialog through reject, without a close event of its own, so the reset hangs on
    // finished as well. It just clears a flag, so running it twice changes nothing.
    connect(this, &QDialog::finished, this, [this] { FormCloseQuery(); });
}

TForm28::~TForm28()
{
    if (Form28 == this)
        Form28 = nullptr;
}

// Creates the widgets, lays them out and connects the signals last, so that filling in the initial
// values sets off no handler. Widgets have the dialog as parent and are deleted with it.
void TForm28::Construir()
{
    auto herramienta = [this](const char *nombre, QStyle::StandardPixmap icono, const QString &texto,
                              const QString &pista) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(nombre));
        b->setIcon(style()->standardIcon(icono));
        b->setText(texto);
        b->setToolTip(pista);
        // The three buttons without text show their icon alone and rely on the tool tip to say
        // what they do.
        b->setToolButtonStyle(texto.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        return b;
    };
    SpeedButton1 = herramienta("SpeedButton1", QStyle::SP_DialogOpenButton, QString(),
                               QStringLiteral("Abrir fichero con cola de impresión"));
    SpeedButton2 = herramienta("SpeedButton2", QStyle::SP_DialogSaveButton, QString(),
                               QStringLiteral("Guardar fichero con cola de impresión"));
    SpeedButton3 = herramienta("SpeedButton3", QStyle::SP_TrashIcon, QString(),
                               QStringLiteral("Limpiar la Cola de impresión"));
    SpeedButton4 =
        herramienta("SpeedButton4", QStyle::SP_FileDialogDetailedView, QStringLiteral("Preprocesar Cola"),
                    QStringLiteral("Procesar la cola de impresión para ser impresa"));
    auto *barra = new QHBoxLayout;
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        barra->addWidget(b);
    barra->addStretch(1);

    VistaCola = Vista(&StringGrid1, "StringGrid1", this);
    VistaCola->setToolTip(QStringLiteral("Doble click para imprimir o no..."));
    // The ten columns add up to 566 pixels, so at this width they all fit without scrolling
    // sideways.
    VistaCola->setMinimumWidth(580);
    // Fixed columns cannot be dragged, which keeps them under the separate captions.
    VistaCola->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    VistaCuentas = Vista(&StringGrid3, "StringGrid3", this);
    VistaCuentas->setToolTip(QStringLiteral("Doble click para mostrar QSO's..."));
    // The two column widths, repeated in the captions below and in the constructor, plus 22
    // pixels: 177 in all. A change to one of the widths has to be made in all three places.
    VistaCuentas->setFixedWidth(85 + 70 + 22);
    VistaCuentas->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    Button2 = new QPushButton(QStringLiteral("Mostrar Todos"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *izquierda = new QVBoxLayout;
    izquierda->addWidget(Titulos({QStringLiteral("Impr."), QStringLiteral("Para"), QStringLiteral("Vía"),
                                  QStringLiteral("Fecha"), QStringLiteral("UTC"), QStringLiteral("Banda"),
                                  QStringLiteral("Modo"), QStringLiteral("RST"), QStringLiteral("QSL"),
                                  QStringLiteral("Estación")},
                                 cola::AnchosColumnas(), this));
    izquierda->addWidget(VistaCola, 1);
    auto *derecha = new QVBoxLayout;
    derecha->addWidget(Titulos({QStringLiteral("Indicativo"), QStringLiteral("Contactos")}, {85, 70}, this));
    derecha->addWidget(VistaCuentas, 1);
    derecha->addWidget(Button2);
    auto *rejillas = new QHBoxLayout;
    rejillas->addLayout(izquierda, 1);
    rejillas->addLayout(derecha);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(TextosModelosEtiqueta());
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // Label numbers start at 1; the upper end depends on the model and is set in ComboBox1Change.
    SpinEdit1->setMinimum(1);
    SpinEdit1->setToolTip(
        QStringLiteral("Selecciona el número de etiqueta donde deseas imprimir un unico QSO "
                       "seleccionado, o a partir de que número de etiqueta deseas imprimir "
                       "varios QSO's..."));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    ForzarMayusculas(Edit2);
    Edit1 = new QLineEdit(QStringLiteral("Thank you for this QSO, 73!"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Qt cuts longer text to this length, whether typed or set by code; the default text has 27
    // characters.
    Edit1->setMaxLength(40);
    Edit1->setToolTip(QStringLiteral("40 caracteres máximo..."));
    CheckBox1 = new QCheckBox(QStringLiteral("Imprimir recuadro en la etiqueta"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    RadioButton1 = new QRadioButton(QStringLiteral("Todos"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // The handlers hang on clicked, which a call to setChecked does not emit; FormShow applies the
    // choice to the queue.
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Manual"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(kAnchoLogo, kAltoLogo);
    // A picture of another size is stretched to fill the label, so logos from the folder need not
    // measure 40 by 64.
    Image1->setScaledContents(true);
    Button1 = new QPushButton(QStringLiteral("Logo"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto *opciones = new QGridLayout;
    opciones->addWidget(new QLabel(QStringLiteral("Modelo de etiqueta:"), this), 0, 0);
    opciones->addWidget(ComboBox1, 0, 1, 1, 3);
    opciones->addWidget(new QLabel(QStringLiteral("Imprimir en la etiqueta"), this), 1, 0);
    opciones->addWidget(SpinEdit1, 1, 1);
    opciones->addWidget(RadioButton1, 1, 2);
    opciones->addWidget(RadioButton2, 1, 3);
    opciones->addWidget(new QLabel(QStringLiteral("Distintivo \"DE\""), this), 2, 0);
    opciones->addWidget(Edit2, 2, 1);
    opciones->addWidget(CheckBox1, 2, 2, 1, 2);
    opciones->addWidget(new QLabel(QStringLiteral("Comentario:"), this), 3, 0);
    opciones->addWidget(Edit1, 3, 1, 1, 3);
    opciones->setColumnStretch(3, 1);
    auto *logo = new QVBoxLayout;
    logo->addWidget(Image1, 0, Qt::AlignHCenter);
    logo->addWidget(Button1);
    auto *pie = new QHBoxLayout;
    pie->addLayout(opciones, 1);
    pie->addLayout(logo);

    auto *todo = new QVBoxLayout(this);
    todo->addLayout(barra);
    todo->addLayout(rejillas, 1);
    todo->addLayout(pie);
    resize(820, 520);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm28::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm28::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm28::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm28::SpeedButton4Click);
    connect(Button1, &QPushButton::clicked, this, &TForm28::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm28::Button2Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm28::ComboBox1Change);
    connect(RadioButton1, &QRadioButton::clicked, this, &TForm28::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TForm28::RadioButton2Click);
    connect(VistaCola, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        // The view's row is translated to the grid's row and made current first, because
        // StringGrid1DblClick takes its row from the grid and not from the click.
        const int fila = VistaCola->gridModel()->GridRow(i.row());
        if (fila >= 0 && fila != StringGrid1.Row())
            StringGrid1.SetRow(fila);
        StringGrid1DblClick();
    });
    connect(VistaCuentas, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        // Same translation for the counts: StringGrid3DblClick reads the callsign from the grid's
        // current row.
        const int fila = VistaCuentas->gridModel()->GridRow(i.row());
        if (fila >= 0 && fila != StringGrid3.Row())
            StringGrid3.SetRow(fila);
        StringGrid3DblClick();
    });
}

// A document set on this dialog takes precedence over the global Form29. The result can be null,
// so callers have to test it.
TForm29 *TForm28::Documento() const
{
    return documento_ ? documento_ : Form29;
}

// A folder set on this dialog takes precedence over the common logo folder.
QString TForm28::CarpetaLogos() const
{
    return carpetaLogos_.isEmpty() ? CarpetaLogosEtiquetas() : carpetaLogos_;
}

// Showing a hidden dialog runs FormShow, which marks the queue and recounts it, so callers finish
// changing the queue before they come here. Raising and activating bring forward a dialog that is
// already open behind other windows.
void TForm28::Mostrar()
{
    show();
    raise();
    activateWindow();
}

// ----------------------------------------------------------- Feeders

void TForm28::EnviarContacto(const TStringGrid &log, const QString &indicativoLibro)
{
    // A log of one row or none, with row 0 current, has no contact to queue; the dialog then stays
    // as it is.
    if (log.Row() == 0 && log.RowCount() <= 1)
        return;
    // Appends to what is already queued, while EtiquetarLibro replaces the whole queue. The
    // operator column stays empty here.
    cola::AnadirDesdeLog(StringGrid1, log, log.Row(), cola::Estacion::Vacia);
    Edit2->setText(indicativoLibro);
    Mostrar();
}

void TForm28::EtiquetarLibro(const TStringGrid &log, const QString &indicativoLibro)
{
    cola::LlenarConLog(StringGrid1, log, cola::Estacion::Siempre);
    Edit2->setText(indicativoLibro);
    Mostrar();
}

void TForm28::LimpiarDesdeMenu()
{
    // The question comes up only when there are contacts to lose; an empty queue is cleared at
    // once.
    if (cola::FilasContacto(StringGrid1) > 0 && !orv::AskYesNo(kPreguntaBorrar, this))
        return;
    cola::VaciarCola(StringGrid1);
    Mostrar();
}

// ----------------------------------------------------------- Commands

bool TForm28::LoadStringGrid(TStringGrid &StringGrid, const QString &FileName, QString *error)
{
    // The file is read into a grid of its own, so a failed read or a wrong column count leaves the
    // caller's grid untouched.
    TStringGrid leida(0, 0);
    const CieReadResult r = ReadCieFile(FileName, leida);
    QString motivo = r.error;
    // Tested only after a good read, so that the reader's own message is not replaced by one about
    // columns.
    if (r.ok && leida.ColCount() != cola::kColumnas)
        motivo =
            QStringLiteral("La cola de impresión \"%1\" no es válida: tiene %2 columnas y una cola tiene %3.")
                .arg(FileName)
                .arg(leida.ColCount())
                .arg(cola::kColumnas);
    if (!motivo.isEmpty()) {
        if (error)
            *error = motivo;
        return false;
    }
    // The queue functions take the last row as the empty one, so a file without rows still gets
    // one.
    if (leida.RowCount() == 0)
        leida.SetRowCount(1);
    StringGrid = leida;
    return true;
}

bool TForm28::SaveStringGrid(const TStringGrid &StringGrid, const QString &FileName, QString *error)
{
    return WriteCieFile(FileName, StringGrid, error);
}

void TForm28::InsertRow(TStringGrid &str)
{
    cola::InsertRow(str);
}

void TForm28::SpeedButton1Click()
{
    const QString archivo = QslElegirArchivo(this, QStringLiteral("Abrir cola de impresión de etiquetas"),
                                             kFiltroCola, QStringLiteral("cie"), false);
    if (archivo.isEmpty())
        return;
    // Both grids are replaced after the load has succeeded; on failure the current queue, its copy
    // and the file flag stay as they were.
    TStringGrid leida(cola::kColumnas, 1);
    QString error;
    if (!LoadStringGrid(leida, archivo, &error)) {
        TrazaError(error);
        orv::ShowWarning(error, this);
        return;
    }
    StringGrid1 = leida;
    // Filtering by callsign overwrites StringGrid1, so the full list is kept here for the next
    // filter to draw on.
    StringGrid4 = leida;
    ColaDesdeFichero = true;
    ArchivoCola = archivo;
    // The counts have to exist before the first of them can be selected.
    ReconstruirCuentas();
    SeleccionarPrimeraCuenta();
}

void TForm28::SpeedButton2Click()
{
    const QString archivo = QslElegirArchivo(this, QStringLiteral("Guardar cola de impresión de etiquetas"),
                                             kFiltroCola, QStringLiteral("cie"), true);
    if (archivo.isEmpty())
        return;
    if (QFileInfo::exists(archivo)) {
        orv::DialogRequest pregunta;
        pregunta.kind = orv::DialogKind::Warning;
        pregunta.text = QStringLiteral("¿Sobreinscribir archivo?...");
        pregunta.buttons = orv::BtnYes | orv::BtnCancel;
        // Cancel is the default, so pressing Enter without reading does not overwrite the file.
        pregunta.defaultButton = orv::BtnCancel;
        if (orv::AskDialog(pregunta, this) != orv::BtnYes)
            return;
    }
    QString error;
    if (!SaveStringGrid(StringGrid1, archivo, &error)) {
        TrazaError(error);
        orv::ShowError(error, this);
    }
}

void TForm28::SpeedButton3Click()
{
    // Asks even when the queue is empty, unlike LimpiarDesdeMenu.
    if (!orv::AskYesNo(kPreguntaBorrar, this))
        return;
    cola::VaciarCola(StringGrid1);
    GridUpdate actualizacion(StringGrid3);
    StringGrid3.SetRowCount(1);
    StringGrid3.SetRowCells(0, GridRow(2));
}

// StringGrid2 receives row numbers that point into StringGrid1. Adding, removing or filtering
// queue rows makes them stale, so this has to run again before the groups are used.
void TForm28::PreprocesarCola()
{
    cola::AgruparCola(StringGrid1, QSOsPorEtiqueta, StringGrid2);
}

void TForm28::SpeedButton4Click()
{
    // The groups are made afresh from the current marks before the document is given this dialog.
    // Without a document they are made and nothing opens.
    PreprocesarCola();
    if (TForm29 *documento = Documento()) {
        documento->UsarCola(this);
        QslMostrarModal(documento);
    }
}

// Turns a chosen picture into the personal logo: it is read, scaled to 40 by 64 pixels, written as
// personal.bmp in the logo folder, and shown once the file is written.
void TForm28::Button1Click()
{
    const QString archivo =
        QslElegirArchivo(this, QStringLiteral("Logo"), QStringLiteral("JPEG Image File (*.jpg)"),
                         QStringLiteral("jpg"), false);
    if (archivo.isEmpty())
        return;
    const QImage foto(archivo);
    if (foto.isNull()) {
        orv::ShowWarning(QStringLiteral("No se puede leer la imagen \"%1\".").arg(archivo), this);
        return;
    }
    QImage logo(kAnchoLogo, kAltoLogo, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and transparent parts of the picture let this
    // background through, so it is filled first.
    logo.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read below.
        QPainter p(&logo);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The whole picture is fitted to the rectangle without keeping its proportions: one of 80
        // by 80 comes out 40 wide and 64 high.
        p.drawImage(QRect(0, 0, kAnchoLogo, kAltoLogo), foto);
    }
    const QByteArray bmp = Bmp32(logo);
    const QString carpeta =
        carpetaLogos_.isEmpty() ? orv::ProgramFile(QStringLiteral("etiquetas/logos")) : carpetaLogos_;
    const QString destino = carpeta + QStringLiteral("/personal.bmp");
    QString motivo;
    // If the folder cannot be made, the write is skipped and motivo stays empty; the message below
    // then names the folder as the cause.
    if (!QDir().mkpath(carpeta) || !orv::WriteFileAtomic(destino, bmp, &motivo)) {
        const QString error =
            QStringLiteral("No se puede guardar el logotipo \"%1\": %2")
                .arg(destino, motivo.isEmpty() ? QStringLiteral("no se puede crear la carpeta") : motivo);
        TrazaError(error);
        orv::ShowError(error, this);
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(logo));
}

void TForm28::Button2Click()
{
    if (ColaDesdeFichero) {
        // Reads the file again instead of using StringGrid4, so changes made to it since it was
        // opened appear. A failed read leaves queue and counts alone.
        TStringGrid leida(cola::kColumnas, 1);
        QString error;
        if (!LoadStringGrid(leida, ArchivoCola, &error)) {
            TrazaError(error);
            orv::ShowWarning(error, this);
            return;
        }
        StringGrid1 = leida;
        StringGrid4 = leida;
    } else {
        // Without a host or an open log there is nothing to fill from, and the queue is kept.
        TQslHost *host = QslHost();
        const TStringGrid *log = host ? host->RejillaLog() : nullptr;
        if (!log)
            return;
        // The log's contacts replace whatever is queued, so this asks first if any contact would
        // be lost.
        if (cola::FilasContacto(StringGrid1) > 0 &&
            !orv::AskYesNo(
                QStringLiteral("La cola de impresión se sustituirá por todos los contactos del libro "
                               "actual. ¿Quieres continuar?"),
                this))
            return;
        // The same operator rule as in FiltrarDesdeLog, so a contact looks the same in the full
        // list and in the filtered one.
        cola::LlenarConLog(StringGrid1, *log, cola::Estacion::SoloPse);
    }
    ReconstruirCuentas();
    SeleccionarPrimeraCuenta();
}

void TForm28::ComboBox1Change()
{
    // An empty combo box reports index -1, which is taken as model 0.
    const int modelo = std::max(0, ComboBox1->currentIndex());
    AplicarModeloEtiqueta(modelo);
    SpinEdit1->setMaximum(ModeloEtiqueta(modelo).ultimoInicio);
    // Goes back to the first label, since a position chosen for the previous model's sheet need
    // not suit the new one.
    SpinEdit1->setValue(1);
}

void TForm28::RadioButton1Click()
{
    // Overwrites marks set one by one with a double click.
    cola::MarcarTodas(StringGrid1, QStringLiteral("SI"));
}

void TForm28::RadioButton2Click()
{
    cola::MarcarTodas(StringGrid1, QStringLiteral("NO"));
}

void TForm28::StringGrid1DblClick()
{
    // The row needs no check here: AlternarMarca ignores the empty last row and numbers outside
    // the queue.
    cola::AlternarMarca(StringGrid1, StringGrid1.Row());
}

void TForm28::StringGrid3DblClick()
{
    // ContarIndicativos can leave the grid without rows, and then there is no callsign to read.
    if (StringGrid3.RowCount() == 0)
        return;
    const QString indicativo = StringGrid3.Cells(0, StringGrid3.Row());
    if (ColaDesdeFichero) {
        // The counts are not rebuilt after a filter, so the other callsigns stay listed and can be
        // chosen next.
        cola::FiltrarDesdeCopia(StringGrid1, StringGrid4, indicativo);
        return;
    }
    TQslHost *host = QslHost();
    // The filter reads the log itself, not the queue, so contacts removed by an earlier filter can
    // come back.
    if (const TStringGrid *log = host ? host->RejillaLog() : nullptr)
        cola::FiltrarDesdeLog(StringGrid1, *log, indicativo);
}

void TForm28::ReconstruirCuentas()
{
    cola::ContarIndicativos(StringGrid1, StringGrid3);
}

void TForm28::SeleccionarPrimeraCuenta()
{
    // Row 0 can be selected only if the count found at least one callsign.
    if (StringGrid3.RowCount() > 0)
        StringGrid3.SetRow(0);
}

void TForm28::FormShow()
{
    // The logo folder: its pictures, the first one shown.
    const QString carpeta = CarpetaLogos();
    // This runs each time the dialog is shown, so names from the previous showing have to go
    // first.
    logos_.clear();
    if (!QFileInfo(carpeta).isDir()) {
        const QString error = QStringLiteral("No se encuentra la carpeta de logotipos \"%1\".").arg(carpeta);
        TrazaError(error);
        orv::ShowWarning(error, this);
    } else {
        // Sorted by name, so the first picture does not depend on the order in which the disk
        // lists the files.
        const QStringList archivos =
            QDir(carpeta).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
        // Drops the four characters of the extension: "personal.bmp" becomes "personal".
        for (const QString &a : archivos)
            logos_ << a.left(a.size() - 4);
        if (logos_.isEmpty()) {
            const QString error =
                QStringLiteral("La carpeta de logotipos \"%1\" no tiene ningún logotipo (.bmp).")
                    .arg(carpeta);
            TrazaError(error);
            orv::ShowWarning(error, this);
        } else {
            Image1->setPixmap(QPixmap(carpeta + QLatin1Char('/') + archivos.first()));
        }
    }
    // Applies the chosen option to the whole queue: with "Manual", rows that a feeder has just
    // marked "SI" become "NO", and earlier double clicks are overwritten.
    if (RadioButton1->isChecked())
        RadioButton1Click();
    else
        RadioButton2Click();
    // When this logo can be loaded it takes the place of the folder's first picture shown above.
    const QImage logo = CargarLogoEtiquetas(carpeta);
    if (!logo.isNull())
        Image1->setPixmap(QPixmap::fromImage(logo));
    // Comes after the marking because rows with an empty mark are not counted; by now each contact
    // row has "SI" or "NO".
    ReconstruirCuentas();
}

bool TForm28::FormCloseQuery()
{
    ColaDesdeFichero = false;
    return true;
}

void TForm28::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Running FormShow for them would overwrite the marks the user has set.
    if (!event->spontaneous())
        FormShow();
}

void TForm28::closeEvent(QCloseEvent *event)
{
    // Clears the file flag before the base class decides how the dialog closes; the finished
    // signal may do it a second time without effect.
    FormCloseQuery();
    QDialog::closeEvent(event);
}
