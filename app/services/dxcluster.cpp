/*
 * Runs the DX cluster window: a TCP socket to the chosen node, the list of spots it sends and the
 * tray balloons. Bytes from the socket pass through the line splitter, the login test, the spot
 * parser and the band filter before a spot becomes a grid row marked as worked or not. The grid
 * always ends in one empty row, and much of the row arithmetic rests on that. Timer2 running means
 * the operator is looking at an older spot, so new ones do not move the selection. FormCreate
 * loads the credentials and is not called by the constructor.
 */
#include "services/dxcluster.h"

#include "logcore/callsign_check.h"
#include "logcore/callsign_lookup.h"
#include "logcore/number_parse.h"
#include "logcore/reference_tables.h"
#include "platform/credentials.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "platform/storable_text.h"
#include "platform/text_codec.h"
#include "platform/window_place.h"
#include "rig/rig_entry_link.h"
#include "rig/rig_panel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

TForm33 *Form33 = nullptr;

namespace
{

// Pixel widths used for both the grid columns and the title strip, so the titles stay above their
// columns. They add up to 675.
const int kAnchos[TSpotGrid::kColumnas] = {107, 61, 105, 202, 51, 80, 34, 35};
const char *const kTitulos[TSpotGrid::kColumnas] = {"DX Spot", "UTC",   "Frec.", "Comentario",
                                                    "DXCC",    "Quien", "Ent.",  "Ban."};
// Columns with the SI/NO marks: entity worked, and entity worked on this band. The delegate paints
// them and cargoentis fills them.
constexpr int kColEnt = 6;
constexpr int kColBan = 7;

const QString kTituloConexiones = QStringLiteral("OrvDesktop (conexiones)");

enum { ProgresoNormal, ProgresoPausa, ProgresoError };

// A node's port as written; 8000, the usual one, when it is missing or no
// port number.
quint16 PuertoNodo(const QString &texto)
{
    // " 7300 " gives 7300; "70000", "0" and "abc" give 8000.
    bool ok = false;
    const int p = texto.trimmed().toInt(&ok);
    return ok && p > 0 && p <= 65535 ? quint16(p) : quint16(8000);
}

// Columns 6 and 7 are red for "NO" and lime for anything else, in the
// selected row too; the text sits 2 px in from the cell's corner.
class TMarcasDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        if (idx.column() != kColEnt && idx.column() != kColBan) {
            QStyledItemDelegate::paint(p, opt, idx);
            return;
        }
        // Painted by hand, without the base class, so the selection colour does not cover the
        // mark. Anything but "NO" is green, the blank cells of the spare last row included.
        const QString t = idx.data().toString();
        p->fillRect(opt.rect, t == QLatin1String("NO") ? QColor(255, 0, 0) : QColor(0, 255, 0));
        p->setPen(Qt::black);
        p->drawText(opt.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, t);
    }
};

} // namespace

// ---------------------------------------------------------------- the list

class TSpotModel : public QAbstractTableModel
{
  public:
    using Fila = std::array<QString, TSpotGrid::kColumnas>;
    // Starts with one empty row, the spare that the next spot is written into. AddRow puts a new
    // one after it and RemoveFirst never takes the last row, so the model is never without rows.
    TSpotModel(QObject *parent) : QAbstractTableModel(parent), filas_(1) {}

    // A valid parent means a cell, and the cells of a table have no children, hence 0.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(filas_.size()); }
    int columnCount(const QModelIndex &p = {}) const override
    {
        return p.isValid() ? 0 : TSpotGrid::kColumnas;
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid())
            return {};
        return filas_[size_t(i.row())][size_t(i.column())];
    }

    QString Cell(int c, int r) const
    {
        // Reading outside the table gives an empty text and SetCell outside it does nothing, so
        // callers may pass a row without checking it first.
        if (r < 0 || r >= int(filas_.size()) || c < 0 || c >= TSpotGrid::kColumnas)
            return {};
        return filas_[size_t(r)][size_t(c)];
    }
    void SetCell(int c, int r, const QString &t)
    {
        if (r < 0 || r >= int(filas_.size()) || c < 0 || c >= TSpotGrid::kColumnas)
            return;
        filas_[size_t(r)][size_t(c)] = t;
        // Without this signal the view would go on showing the old text.
        emit dataChanged(index(r, c), index(r, c));
    }
    void AddRow()
    {
        const int n = int(filas_.size());
        // Qt needs the change to filas_ wrapped between the begin and end calls, or the view's
        // indexes and selection go stale. First and last are both n because one row is added.
        beginInsertRows({}, n, n);
        filas_.emplace_back();
        endInsertRows();
    }
    void RemoveFirst(int n)
    {
        // Capped so that the spare row survives: with 5 rows, n = 9 becomes 4. With a single row
        // it becomes 0 and nothing is announced, as an empty range is not valid for
        // beginRemoveRows.
        n = std::min(n, int(filas_.size()) - 1);
        if (n <= 0)
            return;
        beginRemoveRows({}, 0, n - 1);
        filas_.erase(filas_.begin(), filas_.begin() + n);
        endRemoveRows();
    }

  private:
    std::vector<Fila> filas_;
};

TSpotGrid::TSpotGrid(QWidget *parent) : QTableView(parent), model_(new TSpotModel(this))
{
    setObjectName(QStringLiteral("StringGrid1"));
    setModel(model_);
    // The view does not take ownership of a delegate; the parent passed here is what frees it.
    setItemDelegate(new TMarcasDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The window puts its own ScrollBar1 beside the grid, whose positions are row numbers.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(16);
    verticalHeader()->setMinimumSectionSize(16);
    for (int c = 0; c < kColumnas; ++c)
        setColumnWidth(c, kAnchos[c]);
    setToolTip(QStringLiteral("Doble click para QSO..."));
}

TSpotGrid::~TSpotGrid() = default;

int TSpotGrid::RowCount() const
{
    return model_->rowCount();
}

QString TSpotGrid::Cells(int col, int row) const
{
    return model_->Cell(col, row);
}

void TSpotGrid::SetCell(int col, int row, const QString &text)
{
    model_->SetCell(col, row, text);
}

void TSpotGrid::AddRow()
{
    model_->AddRow();
}

void TSpotGrid::RemoveFirstRows(int n)
{
    model_->RemoveFirst(n);
}

int TSpotGrid::Row() const
{
    const QModelIndex i = currentIndex();
    // The current index can outlive the selection, so the row counts only while it is really
    // selected; otherwise the answer is -1.
    return i.isValid() && selectionModel()->isRowSelected(i.row(), {}) ? i.row() : -1;
}

void TSpotGrid::SetRow(int row)
{
    // A row outside the list means "select nothing". The current index is cleared as well, so that
    // Row gives -1 afterwards.
    if (row < 0 || row >= RowCount()) {
        clearSelection();
        setCurrentIndex({});
        return;
    }
    selectRow(row);
    setCurrentIndex(model_->index(row, 0));
    scrollTo(model_->index(row, 0));
}

// ---------------------------------------------------------------- window

TForm33::TForm33(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form33"));
    setWindowTitle(QStringLiteral("DX Clúster"));

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Bandas:"), this));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The combos are filled before their signals are connected below, so filling them does not
    // reach ComboBox3Change.
    ComboBox2->addItems(BandasFiltroCluster());
    arriba->addWidget(ComboBox2);
    arriba->addWidget(new QLabel(QStringLiteral("Modos:"), this));
    ComboBox3 = new QComboBox(this);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->addItems(ModosFiltroCluster());
    arriba->addWidget(ComboBox3);
    // The node list: the operator picks the node to connect to.
    arriba->addWidget(new QLabel(QStringLiteral("Nodo:"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    arriba->addWidget(ComboBox1);
    // The caption doubles as state: "&Desconectar" stands for an attempt or a connection under
    // way, "&Conectar" for one that has ended. SpeedButton1Click and telnetError compare it, so
    // changing the texts changes their behaviour.
    SpeedButton1 = new QPushButton(QStringLiteral("&CONECTAR"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    arriba->addWidget(SpeedButton1);
    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setTextVisible(false);
    ProgressBar2->setMaximumWidth(120);
    arriba->addWidget(ProgressBar2);
    arriba->addStretch();

    // The status gets a row of its own so that a long message shows whole.
    Label6 = new QLabel(this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->hide();

    // The hidden credential fields.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->hide();
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->hide();
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton1Click(); });
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { SpeedButton1Click(); });

    // Column titles in a grey strip above the list.
    auto *tiras = new QWidget(this);
    tiras->setStyleSheet(QStringLiteral("background-color: rgb(192,192,192);"));
    auto *titulos = new QHBoxLayout(tiras);
    titulos->setContentsMargins(0, 0, 0, 0);
    titulos->setSpacing(0);
    for (int c = 0; c < TSpotGrid::kColumnas; ++c) {
        auto *l = new QLabel(QLatin1String(kTitulos[c]), tiras);
        l->setFixedWidth(kAnchos[c]);
        titulos->addWidget(l);
    }
    titulos->addStretch();

    StringGrid1 = new TSpotGrid(this);
    ScrollBar1 = new QScrollBar(Qt::Vertical, this);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    // Empty and hidden until the first spot; MostrarUltimo shows it.
    ScrollBar1->setRange(0, 0);
    ScrollBar1->hide();
    auto *lista = new QHBoxLayout;
    lista->setSpacing(0);
    lista->addWidget(StringGrid1);
    lista->addWidget(ScrollBar1);

    auto *todo = new QVBoxLayout(this);
    todo->addLayout(arriba);
    todo->addWidget(Label6);
    todo->addWidget(tiras);
    todo->addLayout(lista);
    int ancho = 0;
    for (int w : kAnchos)
        ancho += w;
    // The columns take 675, so the window is 715 wide; the 40 over leave room for margins and the
    // scroll bar.
    setFixedSize(ancho + 40, 420);

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    TrayIcon1->setToolTip(QStringLiteral("DX Clúster"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1 takes the tray icon away 5 seconds after a connection has ended.
    Timer1->setInterval(5000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // Timer2 is the hold: for 60 seconds after the operator goes to an older spot, arriving spots
    // do not move the selection.
    Timer2->setInterval(60000);
    Timer2->setSingleShot(true);

    telnet = new QTcpSocket(this);
    telnet->setObjectName(QStringLiteral("telnet"));

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(StringGrid1, &QTableView::clicked, this, [this] { StringGrid1Click(); });
    connect(StringGrid1, &QTableView::doubleClicked, this, [this] { StringGrid1DblClick(); });
    // actionTriggered comes from the operator's actions and not from setValue, so MostrarUltimo
    // does not set off the hold. At that moment the bar's value is still the old one;
    // sliderPosition already has the new.
    connect(ScrollBar1, &QScrollBar::actionTriggered, this,
            [this] { ScrollBar1Scroll(ScrollBar1->sliderPosition()); });
    // Both combos share one handler. The band choice is tested as each spot arrives, so rows
    // already listed stay when it changes.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox3Change(); });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this] { ComboBox3Change(); });
    // The node the operator picks is the one shown selected next time.
    connect(ComboBox1, &QComboBox::activated, this,
            [](int i) { grabakey(QString(), QStringLiteral("DXClusterServer"), QString::number(i)); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            EnlaceTraerVentanaPrincipal();
        else if (r == QSystemTrayIcon::Trigger)
            show();
    });
    connect(TrayIcon1, &QSystemTrayIcon::messageClicked, this, [this] { show(); });
    connect(telnet, &QTcpSocket::connected, this, [this] { telnetConnected(); });
    connect(telnet, &QTcpSocket::disconnected, this, [this] { telnetDisconnect(); });
    connect(telnet, &QTcpSocket::errorOccurred, this, [this] { telnetError(); });
    connect(telnet, &QTcpSocket::readyRead, this, [this] { telnetRead(); });

    EstadoProgreso(ProgresoError);
}

TForm33::~TForm33()
{
    // FormDestroy: the socket goes down with the window, quietly.
    telnet->disconnect(this);
    // With the signals cut first, the abort cannot call telnetDisconnect on a window that is being
    // destroyed.
    telnet->abort();
    // Another window may have taken the global in the meantime; only a pointer to this one is
    // cleared.
    if (Form33 == this)
        Form33 = nullptr;
}

void TForm33::FormCreate()
{
    Edit2->setText(leekey(QString(), QStringLiteral("DXClusterUser")));
    // An old config.ini kept the password in clear; it moves to the store.
    orv::MigrarSecretoDeConfig(QStringLiteral("DXClusterPass"));
    Edit1->setText(orv::LeeSecreto(QStringLiteral("DXClusterPass")));
    // With no cluster user stored, the station's callsign serves as the login name.
    if (Edit2->text().isEmpty())
        Edit2->setText(IndicativoEstacion());
    // The node list is ready before the window is first shown.
    cargalistadx();
}

void TForm33::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore after minimising.
    // Skipping it leaves the window where the operator put it and does not rebuild the node list.
    if (!e->spontaneous())
        FormShow();
}

void TForm33::FormShow()
{
    RestaurarPosicion(this, QStringLiteral("SpotLeft"), QStringLiteral("SpotTop"));
    cargalistadx();
}

void TForm33::closeEvent(QCloseEvent *e)
{
    FormCloseQuery();
    QDialog::closeEvent(e);
}

void TForm33::FormCloseQuery()
{
    // Closing only hides the window: spots keep arriving as balloons.
    GuardarPosicion(this, QStringLiteral("SpotLeft"), QStringLiteral("SpotTop"));
}

void TForm33::cargalistadx()
{
    // Refilling the combo and setting its index do not emit `activated`, so the stored
    // DXClusterServer is not overwritten here.
    ComboBox1->clear();
    const auto tablas = TablasReferencia();
    const auto &filas = tablas->Clusters();
    // The last row of the table is left out: 5 rows give 4 nodes. Writing i + 1 on the left avoids
    // the unsigned wrap that size() - 1 would give on an empty table. NodoElegido uses the same
    // limit, so a combo index is also a table row.
    for (size_t i = 0; i + 1 < filas.size(); ++i)
        ComboBox1->addItem(filas[i].nombre.leftJustified(3, QLatin1Char(' ')));
    bool ok = false;
    const int sel = leekey(QString(), QStringLiteral("DXClusterServer")).trimmed().toInt(&ok);
    // A stored index that is no number or no longer fits the list falls back to the first node: 7
    // with 4 nodes gives 0.
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(ok && sel >= 0 && sel < ComboBox1->count() ? sel : 0);
}

void TForm33::EstadoProgreso(int estado)
{
    switch (estado) {
    case ProgresoNormal:
        ProgressBar2->setRange(0, 0); // marquee
        // Clears the yellow or red left by an earlier state.
        ProgressBar2->setStyleSheet(QString());
        break;
    case ProgresoPausa:
        ProgressBar2->setRange(0, 1);
        ProgressBar2->setValue(1);
        ProgressBar2->setStyleSheet(
            QStringLiteral("QProgressBar::chunk { background-color: rgb(255,255,0); }"));
        break;
    // Takes ProgresoError and any other value: a full bar in red.
    default:
        ProgressBar2->setRange(0, 1);
        ProgressBar2->setValue(1);
        ProgressBar2->setStyleSheet(
            QStringLiteral("QProgressBar::chunk { background-color: rgb(255,0,0); }"));
        break;
    }
}

bool TForm33::Conectado() const
{
    return telnet->state() == QAbstractSocket::ConnectedState;
}

bool TForm33::EnviarTexto(const QString &texto)
{
    if (!Conectado())
        return false;
    // True means the socket took the text into its buffer, not that the node has received it.
    return telnet->write(orv::ToCp1252(texto)) >= 0;
}

void TForm33::SpeedButton1Click()
{
    // The button is a toggle: anything but an idle socket makes this click a disconnect.
    if (telnet->state() != QAbstractSocket::UnconnectedState) {
        // Must be set before the socket is closed, because telnetDisconnect may run inside the
        // calls below and uses it to tell a requested end from a lost connection.
        cerrando_ = true;
        if (telnet->state() == QAbstractSocket::ConnectedState)
            telnet->disconnectFromHost();
        else
            telnet->abort(); // an attempt still under way
        // disconnectFromHost may first have to send what is still buffered. In that case the
        // socket is not idle yet, and telnetDisconnect clears cerrando_ later. When it is already
        // idle, the clean-up finishes here.
        if (telnet->state() == QAbstractSocket::UnconnectedState) {
            // An aborted attempt need not emit `disconnected`. The caption shows whether
            // telnetDisconnect has already run, so it runs once either way.
            if (SpeedButton1->text() != QLatin1String("&Conectar"))
                telnetDisconnect();
            Label6->hide();
            cerrando_ = false;
        }
        return;
    }
    // Only the user name goes to the config file and needs this check; the password goes to the
    // secret store. A refusal stops before anything is stored or connected.
    if (!orv::CamposGuardablesEnConfig({{QStringLiteral("Usuario del DX Cluster"), Edit2->text(), Edit2}},
                                       this))
        return;
    grabakey(QString(), QStringLiteral("DXClusterUser"), Edit2->text());
    orv::GrabaSecreto(QStringLiteral("DXClusterPass"), Edit1->text());
    if (ComboBox1->count() == 0)
        cargalistadx();
    QString host, error;
    quint16 puerto = 0;
    if (!NodoElegido(&host, &puerto, &error)) {
        MostrarEstado("red", error);
        EstadoProgreso(ProgresoError);
        return;
    }
    // A half line left from the previous connection must not be joined to the first bytes of this
    // one.
    lineas_ = TDxLineSplitter();
    // Lets telnetError tell an attempt that never came up from a connection that was lost.
    huboConexion_ = false;
    // Returns at once; the outcome arrives later through the socket's signals. The connecting look
    // is therefore set by hand right after.
    telnet->connectToHost(host, puerto);
    telnetConnecting();
}

bool TForm33::NodoElegido(QString *host, quint16 *puerto, QString *error) const
{
    const int i = ComboBox1->currentIndex();
    const auto tablas = TablasReferencia();
    const auto &filas = tablas->Clusters();
    // Same limit as in cargalistadx, checked against the table as it is now. No selection (-1) or
    // an index past the limit goes on to the node in the settings.
    if (i >= 0 && size_t(i) + 1 < filas.size()) {
        // A node of the list: "name;host;port;".
        const TClusterRow &nodo = filas[size_t(i)];
        *host = nodo.campo1.trimmed();
        // A listed node without an address is an error and does not fall back to the settings, so
        // the operator is not connected to a node other than the one picked.
        if (host->isEmpty()) {
            *error = QStringLiteral("El nodo %1 de la lista no tiene dirección; elige otro nodo.")
                         .arg(nodo.nombre.trimmed());
            return false;
        }
        *puerto = PuertoNodo(nodo.campo2);
        return true;
    }
    // No list to pick from: the node given in the settings, if any.
    *host = leekey(QString(), QStringLiteral("DXClusterHost")).trimmed();
    if (host->isEmpty()) {
        *error = QStringLiteral("No hay ningún nodo de DX Clúster en la lista; no se puede conectar.");
        return false;
    }
    *puerto = PuertoNodo(leekey(QString(), QStringLiteral("DXClusterPort")));
    return true;
}

void TForm33::MostrarEstado(const char *color, const QString &texto)
{
    Label6->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    Label6->setText(texto);
    Label6->show();
}

void TForm33::telnetConnecting()
{
    SpeedButton1->setText(QStringLiteral("&Desconectar"));
    // The icon has to be visible before the balloons for the connection and for new spots can
    // appear from it.
    TrayIcon1->show();
    MostrarEstado("green", QStringLiteral("Recibiendo datos..."));
    EstadoProgreso(ProgresoNormal);
}

void TForm33::telnetConnected()
{
    // From here on telnetError leaves the clean-up to the `disconnected` signal.
    huboConexion_ = true;
    EnlaceMensajeTray(TrayIcon1, kTituloConexiones,
                      QStringLiteral("Conexión al cluster realizada correctamente..."));
}

void TForm33::telnetDisconnect()
{
    // The common end of refused, lost and requested connections. Restoring the caption also marks
    // the clean-up as done for SpeedButton1Click and telnetError.
    SpeedButton1->setText(QStringLiteral("&Conectar"));
    TrayIcon1->hide();
    MostrarEstado("red", QStringLiteral("Error en conexión"));
    EstadoProgreso(ProgresoPausa);
    EnlaceMensajeTray(
        TrayIcon1, kTituloConexiones,
        QStringLiteral("Se ha perdido la conexión al cluster, comprueba tu configuración o tu conexión a "
                       "Internet..."));
    Timer1->start();
    // An end the operator asked for is no error, so the red status set above is hidden again and
    // the flag is reset for the next connection.
    if (cerrando_) {
        Label6->hide();
        cerrando_ = false;
    }
}

void TForm33::telnetError()
{
    // A connection that never came up (refused, host not found) ends like a
    // lost one instead of staying in the connecting look; one that was up
    // ends through its disconnect.
    if (telnet->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    RegistrarError(QStringLiteral("ESocketError"), telnet->errorString(), QStringLiteral("DX Clúster"));
    // Both conditions are needed: the attempt never came up, and it still has the connecting look.
    // telnetDisconnect changes the caption, so a further error does not repeat the clean-up.
    if (!huboConexion_ && SpeedButton1->text() == QLatin1String("&Desconectar")) {
        // Leaves the socket idle, so the next click starts a new attempt and is not taken for a
        // disconnect.
        telnet->abort();
        telnetDisconnect();
    }
}

void TForm33::Timer1Timer()
{
    // Timer1 is a repeating timer; stopping it here makes it act once per start.
    Timer1->stop();
    TrayIcon1->hide();
}

void TForm33::Timer2Timer()
{
    // The end of the hold moves nothing by itself; the next spot to arrive selects the newest row
    // again.
    Timer2->stop();
}

void TForm33::telnetRead()
{
    // One read may hold several lines or only part of one; the splitter keeps the rest for the
    // next read.
    for (const QString &linea : lineas_.Feed(telnet->readAll()))
        ProcesarLinea(linea);
    // The login question comes without a line end.
    if (EsPeticionLogin(lineas_.Pending())) {
        // Dropped before answering, or the next read would find the same question and send the
        // credentials again. If "log" and "in: " come in two reads, the first does not match and
        // the second completes the question.
        lineas_.DropPending();
        telnet->write(RespuestaLogin(Edit2->text(), Edit1->text()));
    }
}

void TForm33::ProcesarLinea(const QString &linea)
{
    // Covers a node that does end its login question with a line end, which Feed then returns as a
    // normal line.
    if (EsPeticionLogin(linea)) {
        telnet->write(RespuestaLogin(Edit2->text(), Edit1->text()));
        return;
    }
    TDxSpot spot;
    if (!ParseDxSpotLine(linea, &spot))
        return;
    // The filter is applied before the spot is stored, so a spot it turns away is not listed later
    // when the choice changes.
    if (!PasaFiltroBanda(ComboBox2->currentIndex(), spot.frecuencia))
        return;
    AnadirSpot(spot);
}

void TForm33::AnadirSpot(const TDxSpot &spot)
{
    // The spare last row takes the spot, and AddRow below supplies the next spare. With 4 rows the
    // spot goes into row 3 and the grid grows to 5.
    int r = StringGrid1->RowCount() - 1;
    StringGrid1->SetCell(0, r, spot.indicativo);
    StringGrid1->SetCell(1, r, spot.hora);
    StringGrid1->SetCell(2, r, spot.frecuencia);
    StringGrid1->SetCell(3, r, spot.comentario);
    StringGrid1->SetCell(5, r, spot.spotter);
    // cargoentis reads the callsign and frequency back from the row, so it must come after the
    // cells above. It fills columns 4, 6 and 7; for a spot without a callsign they stay blank and
    // no balloon is shown.
    if (!spot.indicativo.isEmpty())
        cargoentis(spot.indicativo, r);
    StringGrid1->AddRow();

    // The list keeps the newest spots only.
    const int sobran = StringGrid1->RowCount() - 1 - kMaxSpots;
    if (sobran > 0) {
        // Read before the removal, because the rows move up by `sobran`: a selection on row 7 goes
        // to row 6 when one row is dropped. If the selected row itself was dropped, row 0 is
        // selected.
        const int sel = StringGrid1->Row();
        StringGrid1->RemoveFirstRows(sobran);
        if (sel >= 0)
            StringGrid1->SetRow(std::max(sel - sobran, 0));
    }
    // Scroll positions are row numbers, and the newest spot is at RowCount - 2, just above the
    // spare row.
    ScrollBar1->setMaximum(StringGrid1->RowCount() - 2);
    if (!Timer2->isActive())
        MostrarUltimo();
}

void TForm33::MostrarUltimo()
{
    StringGrid1->SetRow(StringGrid1->RowCount() - 2);
    ScrollBar1->setValue(ScrollBar1->maximum());
    ScrollBar1->show();
}

void TForm33::cargoentis(const QString &indicativo, int fila)
{
    // Looks up the entity of the callsign and searches the log for it. Without a main window or
    // without a known entity both marks stay NO.
    const datosindi d = DatosDeIndicativo(indicativo);
    StringGrid1->SetCell(kColBan, fila, QStringLiteral("NO"));
    StringGrid1->SetCell(4, fila, d.dxcc);
    bool entidad = false, enBanda = false;
    const QString banda = BandOfKhz(StringGrid1->Cells(2, fila));
    // An unknown entity is never "worked": its empty name would match every
    // log row without one.
    if (TEnlaceVentanaPrincipal *m = EnlaceVentanaPrincipal(); m && !d.dxcc.isEmpty()) {
        const int filas = m->FilasLog();
        // Leaves out row 0 and the last row: with 5 rows it reads 1 to 3. It stops at the first
        // match on the band, which settles both marks; an entity match alone goes on searching for
        // the band.
        for (int r = 1; r <= filas - 2 && !enBanda; ++r) {
            if (m->CeldaLog(8, r).compare(d.dxcc, Qt::CaseInsensitive) != 0)
                continue;
            entidad = true;
            // A frequency outside every band gives an empty name, which must not match log rows
            // with an empty band cell.
            enBanda = !banda.isEmpty() && m->CeldaLog(4, r) == banda;
        }
    }
    StringGrid1->SetCell(kColEnt, fila, entidad ? QStringLiteral("SI") : QStringLiteral("NO"));
    StringGrid1->SetCell(kColBan, fila, enBanda ? QStringLiteral("SI") : QStringLiteral("NO"));

    // A balloon is shown only when the list will not bring the spot into view: the window is
    // hidden or the hold is running.
    if (!isVisible() || Timer2->isActive()) {
        BalloonTitle = QStringLiteral("Nuevo Spot");
        // The spot line of the balloon reads like "EA1XYZ >> 14025.0"; the two marks follow on
        // lines of their own.
        BalloonHint = StringGrid1->Cells(0, fila) + QStringLiteral(" >> ") + StringGrid1->Cells(2, fila) +
                      QStringLiteral("\rDXCC Trabajado: ") + StringGrid1->Cells(kColEnt, fila) +
                      QStringLiteral("\rDXCC en Banda : ") + StringGrid1->Cells(kColBan, fila);
        ++BalloonCount;
        TrayIcon1->showMessage(BalloonTitle, BalloonHint, QSystemTrayIcon::Information, 5000);
    }
}

void TForm33::RevisarRetencion()
{
    const int filas = StringGrid1->RowCount();
    // Going back to the newest spot ends the hold at once. An older row starts it only from 10
    // rows on, which is 9 spots and the spare. A hold already running is not restarted, so more
    // clicks do not lengthen it.
    if (StringGrid1->Row() == filas - 2)
        Timer2->stop();
    else if (filas >= 10 && !Timer2->isActive())
        Timer2->start();
}

void TForm33::StringGrid1Click()
{
    RevisarRetencion();
}

void TForm33::ScrollBar1Scroll(int posicion)
{
    // The same threshold as in RevisarRetencion, 9 spots and the spare row. In a shorter list the
    // bar does not change the selection.
    if (StringGrid1->RowCount() > 9)
        StringGrid1->SetRow(posicion);
    RevisarRetencion();
}

void TForm33::StringGrid1DblClick()
{
    const int r = StringGrid1->Row();
    // Shuts out the spare row as well as "nothing selected".
    if (r < 0 || r >= StringGrid1->RowCount() - 1)
        return;
    const QString khzTexto = StringGrid1->Cells(2, r);
    double khz = 0;
    if (StrictParseFloat(khzTexto, khz)) {
        TEnlaceVentanaPrincipal *m = EnlaceVentanaPrincipal();
        // With a radio connected the frequency goes to it; only without one is it typed into the
        // entry panel.
        if (Form13 && Form13->conectado && Form13->OmniRig) {
            try {
                // kHz to whole Hz: 14025.0 gives 14025000. Rounding matters because the product
                // can fall just below the whole number, and a plain cast would then lose 1 Hz.
                Form13->OmniRig->Rig1->SetSimplexMode(qint64(RoundHalfEven(khz * 1000)));
            } catch (const std::exception &e) {
                // A radio that fails to tune is logged and no more; the callsign and band below
                // are still filled in.
                RegistrarError(e, QStringLiteral("DX Clúster: sintonizar"));
            }
        } else if (m) {
            // The entry panel gets MHz, so 14025.0 kHz is passed as 14.025.
            m->PonerFrecuenciaEntrada(FormatGeneral(khz / 1000));
        }
        if (m) {
            m->PonerIndicativoEntrada(StringGrid1->Cells(0, r));
            // A frequency outside every band leaves the band to the operator.
            const QString banda = BandOfKhz(khzTexto);
            if (!banda.isEmpty())
                m->PonerBandaEntrada(banda);
        }
    }
    // The double click may have left an older row selected, which starts the hold just as a single
    // click does.
    RevisarRetencion();
}

void TForm33::ComboBox3Change()
{
    // The operator's place is kept during the hold, and with fewer than 2 rows there is only the
    // spare, so there is nothing to show.
    if (Timer2->isActive() || StringGrid1->RowCount() < 2)
        return;
    // Otherwise a change of filter just goes to the newest spot already listed.
    ScrollBar1->setMaximum(StringGrid1->RowCount() - 2);
    MostrarUltimo();
}

bool EnviarSpotAlta(bool opcionMarcada, const QString &banda, const QString &indicativo)
{
    // Sends nothing unless the option is on, the cluster window exists and its socket is
    // connected. Contacts on 11M are not announced.
    if (!opcionMarcada || !Form33 || !Form33->Conectado() || banda == QLatin1String("11M"))
        return false;
    // The announced frequency is the one the radio reports, so without a connected radio or with a
    // frequency of 0 there is nothing to send.
    if (!Form13 || !Form13->conectado || Form13->frecuencia == 0)
        return false;
    return Form33->EnviarTexto(LineaSpotAlta(Form13->frecuencia, indicativo));
}
