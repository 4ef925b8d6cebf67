// The digital modes window's shell: its controls and their placement, what
// it does when it is created, shown, closed and destroyed, its settings,
// the mode and speed lists, the ON/OFF, AFC and TX buttons, the function
// keys and the reception-report switch.
#include "digimodes/digi_tables.h"
#include "digimodes/digimodes_enlaces.h"
#include "digimodes/digimodes_host.h"
#include "digimodes/memory_dialog.h"

#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/omnirig.h"
#include "platform/ptt.h"
#include "platform/settings_store.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <miravel.h>

#include <cmath>
#include <exception>

namespace
{

// The low byte is red and the high byte blue, so 0x0000FF is pure red and 0x00FF00 pure green.
const QColor kRojo = ColorFromBgr(0x0000FF);
const QColor kLima = ColorFromBgr(0x00FF00);
const QColor kCampo = ColorFromBgr(16642303);

orv::THostSlot<TAnfitrionModosDigitales> g_anfitrion;

// Sets Window and Base together because plain widgets paint the first and text fields the second,
// so one call suits both kinds. An invalid text colour leaves the text roles alone.
void Fondo(QWidget *w, const QColor &fondo, const QColor &letra = QColor())
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, fondo);
    p.setColor(QPalette::Base, fondo);
    if (letra.isValid()) {
        p.setColor(QPalette::Text, letra);
        p.setColor(QPalette::WindowText, letra);
        p.setColor(QPalette::ButtonText, letra);
    }
    w->setPalette(p);
}

// Changes the text roles only. The palette is copied, altered and set back, so a background given
// by Fondo survives.
void Letra(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

QPushButton *Boton(QWidget *parent, const char *name, const QString &text, bool toggle = false)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(toggle);
    return b;
}

QString Texto16(const char16_t *s)
{
    // Reads up to the terminating zero, so the buffer must contain one.
    return QString::fromUtf16(s);
}

// A setting read as an integer; false when absent or not a number.
bool EnteroIni(const char *clave, int *valor)
{
    bool ok = false;
    const int v = leekey(QString(), QLatin1String(clave)).trimmed().toInt(&ok);
    // The caller's value is written only on success, so a default or an earlier value stays in
    // place when the setting is missing.
    if (ok)
        *valor = v;
    return ok;
}

// The rig's client while the rig panel is linked, else null.
TRigX *RigConectado()
{
    return CATConectado() ? EnlaceCAT()->OmniRig()->Rig1 : nullptr;
}

} // namespace

orv::THostSlot<TAnfitrionModosDigitales> &AnfitrionModosDigitalesSlot()
{
    return g_anfitrion;
}

TAnfitrionModosDigitales &AnfitrionModosDigitales()
{
    // A plain base object whose setters do nothing and whose getters return defaults. Callers
    // therefore get a usable reference and need no null check.
    static TAnfitrionModosDigitales ninguno;
    TAnfitrionModosDigitales *a = g_anfitrion.Get();
    return a ? *a : ninguno;
}

// The setting replaces the built-in server only when something is left after trimming; a blank one
// counts as absent. The port and the map address follow the same rule.
QString TForm11_64::HostInformes()
{
    const QString h = leekey(QString(), QStringLiteral("MiravelHost")).trimmed();
    return h.isEmpty() ? QStringLiteral("report.pskreporter.info") : h;
}

QString TForm11_64::PuertoInformes()
{
    const QString p = leekey(QString(), QStringLiteral("MiravelPuerto")).trimmed();
    return p.isEmpty() ? QStringLiteral("4739") : p;
}

QString TForm11_64::MapaInformes()
{
    const QString m = leekey(QString(), QStringLiteral("MiravelMapaURL")).trimmed();
    return m.isEmpty() ? QStringLiteral("https://pskreporter.info/pskmap.html") : m;
}

// Adds the controls this part owns and lays out the whole window. WaveView, btnAFC, the sliders,
// RichEdit1, RichEdit2 and Panels are used here without being created, so they must exist before
// the call.
void TForm11_64::CrearShell()
{
    setMinimumSize(1075, 690);
    // Changing window flags hides a widget in Qt, so this belongs here, before the window is first
    // shown.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint);

    CBMode = new QComboBox(this);
    CBMode->setObjectName(QStringLiteral("CBMode"));
    CBMode->addItems(TextosModos());
    CBMode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    CBSpeed = new QComboBox(this);
    CBSpeed->setObjectName(QStringLiteral("CBSpeed"));
    Frecuencia = new QComboBox(this);
    Frecuencia->setObjectName(QStringLiteral("Frecuencia"));
    Frecuencia->addItems(PresetsFrecuencia());
    Frecuencia->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    WaveView->setCurrentIndex(1);

    BtnActive = Boton(this, "BtnActive", QStringLiteral("&ON Digi"), true);
    BtnSCN = Boton(this, "BtnSCN", QStringLiteral("STSCN"), true);
    BtnSCN->setToolTip(QStringLiteral("Activa/Desactiva SmartScan"));
    SpeedButton17 = Boton(this, "SpeedButton17", QStringLiteral("RESET"));
    SpeedButton17->setToolTip(QStringLiteral("Reiniciar SmartScan"));
    SpeedButton18 = Boton(this, "SpeedButton18", QStringLiteral("HITS "), true);
    SpeedButton18->setToolTip(QStringLiteral("Activar aviso visual SmartScan"));
    SpeedButton18->setChecked(true);
    SpeedButton8 = Boton(this, "SpeedButton8", QStringLiteral("Añadir QSO"));
    SpeedButton3 = Boton(this, "SpeedButton3", QStringLiteral("Limpia QSO"));
    SpeedButton15 = Boton(this, "SpeedButton15", QStringLiteral("ABRIR"));
    Button2 = Boton(this, "Button2", QStringLiteral("Tono"));
    // The tone button is kept out of the layout and hidden, though its click is still connected
    // below.
    Button2->hide();
    CheckBox1 = new QCheckBox(QStringLiteral(" Activar"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("Activar envío de datos a MiravelMap..."));
    // Starting states for this and the AFC button; FormCreate replaces them with the saved
    // settings where there are any.
    CheckBox1->setChecked(true);
    btnAFC->setChecked(true);
    TrackBar5->setValue(-10);

    // Addresses of the members, so one loop can create the buttons and fill the members. Index 0
    // is M1, and Button2 is not among them.
    QPushButton **memorias[6] = {&Button1, &Button3, &Button4, &Button5, &Button6, &Button7};
    const char *nombresMemoria[6] = {"Button1", "Button3", "Button4", "Button5", "Button6", "Button7"};
    for (int i = 0; i < 6; i++) {
        *memorias[i] = Boton(this, nombresMemoria[i], QStringLiteral("M%1").arg(i + 1));
        (*memorias[i])->setContextMenuPolicy(Qt::CustomContextMenu);
        (*memorias[i])->setMinimumWidth(56);
        (*memorias[i])->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    const char *etiquetas[6] = {"Indicativo:", "Operador:", "Locator:", "Ciudad:", "País:", "Intercambio:"};
    QLineEdit **campos[6] = {&Edit2, &Edit3, &Edit4, &Edit5, &Edit6, &Edit7};
    auto *datos = new QGridLayout;
    for (int i = 0; i < 6; i++) {
        auto *e = new QLineEdit(this);
        // The names run from Edit2 to Edit7, in step with the labels above: i = 0 is Edit2, the
        // callsign, and i = 5 is Edit7, the exchange.
        e->setObjectName(QStringLiteral("Edit%1").arg(i + 2));
        ForzarMayusculas(e);
        Fondo(e, kCampo);
        *campos[i] = e;
        datos->addWidget(new QLabel(QString::fromUtf8(etiquetas[i]), this), i, 0);
        datos->addWidget(e, i, 1);
    }
    auto *altas = new QHBoxLayout;
    altas->addWidget(SpeedButton8);
    altas->addWidget(SpeedButton3);
    datos->addLayout(altas, 6, 0, 1, 2);
    auto *informes = new QHBoxLayout;
    informes->addWidget(CheckBox1);
    informes->addWidget(SpeedButton15);
    datos->addLayout(informes, 7, 0, 1, 2);

    TXWindow = new QTextEdit(this);
    TXWindow->setObjectName(QStringLiteral("TXWindow"));
    TXWindow->hide();
    // Never shown: it holds the lines of the default macro file, which ColorearMacros loads and
    // DefaultFileLine reads back by number.
    Memo3 = new QTextEdit(this);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    Memo3->hide();
    Memo4 = new QPlainTextEdit(this);
    Memo4->setObjectName(QStringLiteral("Memo4"));
    Memo4->setReadOnly(true);
    Memo4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo4->setMaximumHeight(90);
    // Each bar has 1500 positions, 0 to 1499. FormCreate places the two scanner engines at 0 and
    // 1500.
    for (QProgressBar **b : {&ProgressBar1, &ProgressBar2}) {
        *b = new QProgressBar(this);
        (*b)->setObjectName(b == &ProgressBar1 ? QStringLiteral("ProgressBar1")
                                               : QStringLiteral("ProgressBar2"));
        (*b)->setRange(0, 1499);
        (*b)->setTextVisible(false);
        (*b)->setFixedHeight(6);
    }
    Label38 = new QLabel(this);
    Label38->setObjectName(QStringLiteral("Label38"));
    Label38->hide();
    Label39 = new QLabel(this);
    Label39->setObjectName(QStringLiteral("Label39"));
    Label39->hide();
    Label34 = new QLabel(QStringLiteral("ORVDESKTOP"), this);
    Label34->setObjectName(QStringLiteral("Label34"));
    Label34->setAlignment(Qt::AlignCenter);

    // Macro k+1 on its button and panel.
    const int botonesMacro[12] = {1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14};
    // The button numbers skip 3 and 8, which are "Limpia QSO" and "Añadir QSO". Macro 3 is
    // therefore SpeedButton4 on Panel11.
    const int panelesMacro[12] = {21, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    auto *macros = new QHBoxLayout;
    for (int k = 0; k < 12; k++) {
        auto *panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(panelesMacro[k]));
        Fondo(panel, QColor(Qt::lightGray));
        auto *b = new QToolButton(panel);
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(botonesMacro[k]));
        b->setText(QStringLiteral("Macro %1").arg(k + 1));
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *l = new QHBoxLayout(panel);
        l->setContentsMargins(2, 2, 2, 2);
        l->addWidget(b);
        // Arrays count from 0 and macros from 1: macro 1 is MacroBotones[0]. The code in the
        // macros part relies on this offset.
        MacroBotones[k] = b;
        MacroPaneles[k] = panel;
        macros->addWidget(panel);
    }
    // With this policy Qt emits customContextMenuRequested instead of opening the edit's built-in
    // menu, so the menus connected below appear.
    RichEdit2->setContextMenuPolicy(Qt::CustomContextMenu);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    RichEdit1->setMinimumHeight(150);
    RichEdit1->setMaximumHeight(300);

    // The timers are only configured here. ScanTimer is started by SpeedButton17Click while
    // SmartScan is on.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    ScanTimer = new QTimer(this);
    // The default coarse timer may be about five percent off; the short scan step asks for
    // millisecond accuracy.
    ScanTimer->setTimerType(Qt::PreciseTimer);
    ScanTimer->setInterval(21);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    auto accion = [](QMenu *m, const char *name, const QString &text) {
        QAction *a = m->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    Indicativo1 = accion(PopupMenu2, "Indicativo1", QStringLiteral("Indicativo"));
    Nombre1 = accion(PopupMenu2, "Nombre1", QStringLiteral("Operador"));
    Locator1 = accion(PopupMenu2, "Locator1", QStringLiteral("Locator"));
    Ciudad1 = accion(PopupMenu2, "Ciudad1", QStringLiteral("Ciudad"));
    Pas1 = accion(PopupMenu2, "Pas1", QStringLiteral("País"));
    Intercambio1 = accion(PopupMenu2, "Intercambio1", QStringLiteral("Intercambio"));
    PopupMenu2->addSeparator();
    MenuItem1 = accion(PopupMenu2, "MenuItem1", QStringLiteral("Limpiar"));
    PopupMemorias = new QMenu(this);
    Editar1 = accion(PopupMemorias, "Editar1", QStringLiteral("&Editar"));
    Borrar1 = accion(PopupMemorias, "Borrar1", QStringLiteral("&Limpiar"));
    PopupTx = new QMenu(this);
    Limpiar1 = accion(PopupTx, "Limpiar1", QStringLiteral("Limpiar"));
    PopupMenu5 = new QMenu(this);
    Limpiar2 = accion(PopupMenu5, "Limpiar2", QStringLiteral("Limpiar"));
    // The field and memory handlers open their menus through these two functions and test them
    // first, so they also work where no menu has been set.
    AbrirMenuDatos = [this](const QPoint &p) { PopupMenu2->popup(p); };
    AbrirMenuMemoria = [this](const QPoint &p) { PopupMemorias->popup(p); };

    Form39 = new TForm39(this);

    // Placement.
    auto *barra = new QHBoxLayout;
    barra->addWidget(BtnActive);
    barra->addWidget(new QLabel(QStringLiteral("Modo:"), this));
    barra->addWidget(CBMode);
    barra->addWidget(new QLabel(QStringLiteral("Velocidad:"), this));
    barra->addWidget(CBSpeed);
    barra->addWidget(Frecuencia);
    for (QPushButton **m : memorias)
        barra->addWidget(*m);

    auto *senal = new QGridLayout;
    senal->addWidget(new QLabel(QStringLiteral("Portadora:"), this), 0, 0);
    senal->addWidget(Label4, 0, 1);
    senal->addWidget(new QLabel(QStringLiteral("S/N:"), this), 1, 0);
    senal->addWidget(Label9, 1, 1);
    senal->addWidget(S_Meter, 2, 0, 1, 2);
    senal->addWidget(new QLabel(QStringLiteral("Velocidad:"), this), 3, 0);
    senal->addWidget(Label14, 3, 1);
    senal->addWidget(new QLabel(QStringLiteral("Squelch:"), this), 4, 0);
    senal->addWidget(Label11, 4, 1);
    senal->addWidget(TrackBar2, 5, 0, 1, 2);
    senal->addWidget(new QLabel(QStringLiteral("Nivel AFC:"), this), 6, 0);
    senal->addWidget(Label37, 6, 1);
    senal->addWidget(TrackBar4, 7, 0, 1, 2);
    senal->addWidget(WaveView, 8, 0, 1, 2);
    auto *lampara = new QHBoxLayout;
    lampara->addWidget(Shape1);
    lampara->addWidget(Label7);
    senal->addLayout(lampara, 9, 0, 1, 2);
    auto *botones = new QHBoxLayout;
    botones->addWidget(BtnTX);
    botones->addWidget(BtnTune);
    botones->addWidget(btnAFC);
    senal->addLayout(botones, 10, 0, 1, 2);
    LabelBanda = new QLabel(this);
    LabelBanda->setObjectName(QStringLiteral("LabelBanda"));
    LabelBanda->setWordWrap(true);
    LabelBanda->setStyleSheet(QStringLiteral("color: #a05000;"));
    senal->addWidget(LabelBanda, 11, 0, 1, 2);
    // An empty row takes the spare height, which keeps the signal controls together at the top.
    senal->setRowStretch(12, 1);

    auto *vistas = new QVBoxLayout;
    vistas->addWidget(XKlvView1);
    vistas->addWidget(VIEW, 1);
    // The two sweep positions, each half as wide as the spectrum.
    auto *barrido = new QHBoxLayout;
    barrido->setSpacing(0);
    barrido->addWidget(ProgressBar1, 1);
    barrido->addWidget(ProgressBar2, 1);
    vistas->addLayout(barrido);
    auto *escaner = new QVBoxLayout;
    auto *botonesScan = new QHBoxLayout;
    botonesScan->addWidget(BtnSCN);
    botonesScan->addWidget(SpeedButton17);
    botonesScan->addWidget(SpeedButton18);
    escaner->addLayout(botonesScan);
    escaner->addWidget(Memo4);
    auto *arriba = new QHBoxLayout;
    arriba->addLayout(vistas, 1);
    arriba->addWidget(LEVEL);
    arriba->addWidget(TrackBar3);
    arriba->addLayout(senal);

    auto *terminal = new QHBoxLayout;
    terminal->addWidget(RichEdit1, 1);
    auto *derecha = new QVBoxLayout;
    derecha->addLayout(datos);
    derecha->addLayout(escaner);
    terminal->addLayout(derecha);

    auto *teclas = new QHBoxLayout;
    // One panel for each of F1 to F11, in key order; Panels[0] belongs to F1 and macro 2.
    for (int i = 0; i < 11; i++)
        teclas->addWidget(Panels[i]);
    teclas->addWidget(Label34);

    auto *todo = new QVBoxLayout(this);
    todo->addLayout(barra);
    todo->addLayout(arriba, 2);
    todo->addLayout(terminal, 3);
    todo->addLayout(macros);
    todo->addLayout(teclas);
    todo->addWidget(RichEdit2, 1);
    resize(1100, 720);

    // The lists use activated, which fires for the operator's choice and not for changes made by
    // code. CBModeChange can therefore refill CBSpeed without running CBSpeedChange, and code that
    // sets an index must call the handler itself.
    connect(CBMode, &QComboBox::activated, this, [this] { CBModeChange(); });
    connect(CBSpeed, &QComboBox::activated, this, [this] { CBSpeedChange(); });
    connect(Frecuencia, &QComboBox::activated, this, [this] { FrecuenciaChange(); });
    // In the same way clicked does not fire on setChecked, which is why FormClose calls
    // BtnActiveClick by hand.
    connect(BtnActive, &QPushButton::clicked, this, [this] { BtnActiveClick(); });
    connect(btnAFC, &QPushButton::clicked, this, [this] { BtnAFCClick(); });
    connect(BtnTX, &QPushButton::clicked, this, [this] { BtnTXClick(); });
    connect(BtnTune, &QPushButton::clicked, this, [this] { BtnTuneClick(); });
    connect(BtnSCN, &QPushButton::clicked, this, [this] { BtnSCNClick(); });
    connect(SpeedButton17, &QPushButton::clicked, this, [this] { SpeedButton17Click(); });
    connect(SpeedButton18, &QPushButton::clicked, this, [this] { SpeedButton18Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] {
        PedirTX([this] {
            VARI->SetbTX(true);
            VARI->SetbSendSingleTone(true);
            VARI->SetbReqRX(true);
        });
    });
    connect(LEVEL, &TXKlvLvl::OnLMouseUp, this, [this] { LEVELLMouseUp(); });
    for (int i = 0; i < 6; i++) {
        // A copy for each pass, so every button's handler keeps its own memory number after the
        // loop has moved on.
        const int n = i + 1;
        connect(*memorias[i], &QPushButton::clicked, this, [this, n] { MemoriaClick(n); });
        connect(*memorias[i], &QWidget::customContextMenuRequested, this,
                [this, n](const QPoint &p) { MemoriaMenu(n, BotonMemoria(n)->mapToGlobal(p)); });
    }
    connect(Editar1, &QAction::triggered, this, [this] { Editar1Click(); });
    connect(Borrar1, &QAction::triggered, this, [this] { Borrar1Click(); });
    connect(Limpiar1, &QAction::triggered, this, [this] { Limpiar1Click(); });
    connect(Limpiar2, &QAction::triggered, this, [this] { MenuItem1Click(); });
    connect(RichEdit2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupTx->popup(RichEdit2->mapToGlobal(p)); });
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { AbrirMenuDatos(RichEdit1->mapToGlobal(p)); });
    connect(Indicativo1, &QAction::triggered, this, [this] { Indicativo1Click(); });
    connect(Nombre1, &QAction::triggered, this, [this] { Nombre1Click(); });
    connect(Locator1, &QAction::triggered, this, [this] { Locator1Click(); });
    connect(Ciudad1, &QAction::triggered, this, [this] { Ciudad1Click(); });
    connect(Pas1, &QAction::triggered, this, [this] { Pas1Click(); });
    connect(Intercambio1, &QAction::triggered, this, [this] { Intercambio1Click(); });
    connect(MenuItem1, &QAction::triggered, this, [this] { MenuItem1Click(); });

    // Needs the macro buttons and SpeedButton3, all created above. It also has to run before
    // FormCreate, whose CBModeChange already uses the macro logic.
    CrearMacros();

    // Key preview: the function keys and the field events reach the
    // window whatever control has the focus.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // A text edit receives mouse events on its viewport, which is what eventFilter compares with.
    // Installing the same filter on an object again does not make it run twice.
    RichEdit1->viewport()->installEventFilter(this);
    RichEdit2->viewport()->installEventFilter(this);
    Memo4->viewport()->installEventFilter(this);
}

// Loads the settings into the controls, then the engine, then the memories and colours, and
// finishes by applying the first mode. CrearShell must have run before.
void TForm11_64::FormCreate()
{
    const QString mirvmap = leekey(QString(), QStringLiteral("mirvmap"));
    // A setting that was never saved counts as on; apart from that, only the exact text "true"
    // does.
    CheckBox1->setChecked(mirvmap.isEmpty() || mirvmap == QLatin1String("true"));
    int v = 0;
    if (EnteroIni("PWR", &v))
        TrackBar3->setValue(v);
    const QString afc = leekey(QString(), QStringLiteral("DigiAFC"));
    // Without a saved value the button keeps the checked state from CrearShell. FormClose writes
    // "1" or "0"; "TRUE" in any case is also accepted.
    if (!afc.isEmpty())
        btnAFC->setChecked(afc == QLatin1String("1") ||
                           afc.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
    // 12 is the level used when the setting is absent or not a number.
    TrackBar4->setValue(EnteroIni("DigiAFCLevel", &v) ? v : 12);

    // Taken from the slider and not from the setting, so the engine, the label and the slider
    // agree on one value.
    VARI->SetwAFCLevel(static_cast<int16_t>(TrackBar4->value()));
    Label37->setText(QString::number(TrackBar4->value()));
    Label11->setText(QString::number(TrackBar2->value()));
    MainKalviHandle = VARI->dwHandle();

    CBMode->setCurrentIndex(0);
    VARI->SetCharset(0, static_cast<int16_t>(VARI->wDefaultCharset() & 0xFF));
    move(10, 92);

    // An empty setting leaves the "M1" style caption in place, and that caption is what marks the
    // memory as free.
    for (int n = 1; n <= 6; n++) {
        const QString m = leekey(QString(), QStringLiteral("M%1").arg(n));
        if (!m.isEmpty())
            BotonMemoria(n)->setText(m);
    }

    // The buttons show the default file's colours from the start: the
    // setup window writes them back with its file before the first show.
    ColorearMacros();

    VARI2->SetRxCarrier(0, 0);
    VARI3->SetRxCarrier(0, 1500);
    CrearSmartScan();
    BtnSCN->setChecked(true);
    // Set before CBModeChange below, which reads it to decide whether a scanning mode starts with
    // SmartScan on.
    ScanAntesDeModo = true;
    SetSmartScan(true);

    // The entry panel keeps its own mode until the window is shown: a
    // window created hidden at start-up changes nothing the operator sees.
    FCreando = true;
    // Called directly because setting the index emitted no activated signal. It comes last since
    // it reaches the speed list, the scan timer, the scanner state and the macro logic.
    CBModeChange();
    FCreando = false;
}

// Applies what can differ from one showing to the next: style, engine readings, timers, <AUTO>
// time, reporting, macro colours, the rig's sideband and the saved position. It ends with a fresh
// scan.
void TForm11_64::FormShow()
{
    TAnfitrionModosDigitales &main = AnfitrionModosDigitales();
    // Read before anything is coloured: ColoresEdit2 and ColorearMacros choose their colours by
    // this name. A style other than the two below keeps its own palette.
    StyleName = main.Estilo();
    if (StyleName == QLatin1String("Windows")) {
        Fondo(S_Meter, palette().color(QPalette::Button));
        Fondo(Edit2, kCampo, palette().color(QPalette::WindowText));
        Letra(RichEdit2, ColorFromBgr(0x4000));
    } else if (StyleName == QLatin1String("Carbon")) {
        const QColor fondo = palette().color(QPalette::Base);
        Fondo(S_Meter, palette().color(QPalette::Button));
        Fondo(RichEdit1, fondo);
        Fondo(RichEdit2, fondo, ColorFromBgr(65280));
        Fondo(Edit2, fondo, Qt::white);
    }
    Memo4SetNormalColor();
    AvisarBanda();

    Label37->setText(QString::number(VARI->wAFCLevel()));
    TrackBar4->setValue(VARI->wAFCLevel());
    // One reading feeds both displays and the label, so the three show the same carrier.
    const int16_t portadora = VARI->GetRxCarrier(0);
    VIEW->SetwCursorFreq(portadora);
    XKlvView1->SetwCursorFreq(portadora);
    Label4->setText(QString::number(portadora) + QStringLiteral("Hz"));

    Timer5->start();
    main.PonerReportes(QStringLiteral("599"));
    Timer3->start();

    // An empty or unreadable field gives 10 seconds, and the repeat keeps
    // within 1..20: 0 would never count down to the next CQ.
    AutoTime = orv::AutoTimeOf(main.TextoTiempoAuto());
    Macros->SetAutoTime(AutoTime);
    XKlvView1->SetwType(0);

    if (CheckBox1->isChecked())
        IniciarInformes();

    // FormCreate coloured the buttons before StyleName was read here, so they are coloured again
    // for the style in force.
    ColorearMacros();

    TxToggleDone = false;
    // FormCreate held this back through FCreando; the entry panel gets the mode now that the
    // window is shown.
    ModoPrincipalDesdeLista();

    // Sideband 0 sends no command, so modes without one leave the rig's mode alone. A linked rig
    // is enough here, whatever the PTT setting.
    const int lateral = ModoDigital(CBMode->currentIndex()).bandaLateral;
    if (TRigX *rig = RigConectado(); rig && lateral != 0) {
        try {
            rig->SetMode(lateral);
        } catch (const std::exception &e) {
            LogKalvi64(QStringLiteral("Banda lateral: ") + QString::fromLocal8Bit(e.what()));
        }
    }

    QPoint lugar = pos();
    QSize tamano = size();
    int v = 0;
    // Each value is restored on its own: a missing or unreadable one keeps the current coordinate
    // or size.
    if (EnteroIni("DigiTop", &v))
        lugar.setY(v);
    if (EnteroIni("DigiLeft", &v))
        lugar.setX(v);
    // A saved size below the minimum is raised to it: a height of 500 becomes 690.
    if (EnteroIni("DigiHeight", &v))
        tamano.setHeight(std::max(v, minimumHeight()));
    if (EnteroIni("DigiWidth", &v))
        tamano.setWidth(std::max(v, minimumWidth()));
    move(lugar);
    resize(tamano);

    // The scan starts with an empty hit list, without hits from an earlier showing.
    Memo4->clear();
    SpeedButton17Click();
}

void TForm11_64::IniciarInformes()
{
    // Named variables, because utf16 returns a pointer into the string, which has to live through
    // the call.
    const QString host = HostInformes();
    const QString puerto = PuertoInformes();
    if (ReporterInitialize(reinterpret_cast<const char16_t *>(host.utf16()),
                           reinterpret_cast<const char16_t *>(puerto.utf16())) != 0) {
        // Zero-filled, so the text reads as empty if the call writes nothing. The failure is
        // logged and the window works on without reporting.
        char16_t estado[128] = {};
        ReporterGetInformation(estado, 128);
        LogKalvi64(QStringLiteral("MiravelMap ") + host + QLatin1Char(':') + puerto + QStringLiteral(": ") +
                   Texto16(estado));
    }
}

// Ends the repeat before emptying the texts, stops the timers before releasing the PTT, and
// switches the engine off last. It runs from done() while the window is still visible, so the
// saved position and size are those on screen.
void TForm11_64::FormClose()
{
    grabakeys({{QStringLiteral("DigiAFC"), btnAFC->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
               {QStringLiteral("DigiAFCLevel"), QString::number(TrackBar4->value())}});
    Timer5->stop();
    // Cancelled first, so that the <AUTO> repeat cannot put new text into the buffer being
    // emptied.
    TerminarAuto();
    AnfitrionModosDigitales().PonerEsmgm(0);
    RichEdit2->clear();
    RichEdit1->clear();
    VARI->SetbReqRX(true);
    Label7->setText(QStringLiteral("RX"));
    Fondo(Shape1, kLima);
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    SoltarPTTAlCerrar();
    ReporterUninitialize();
    grabakeys({{QStringLiteral("mirvmap"),
                CheckBox1->isChecked() ? QStringLiteral("true") : QStringLiteral("false")},
               {QStringLiteral("DigiHeight"), QString::number(height())},
               {QStringLiteral("DigiWidth"), QString::number(width())},
               {QStringLiteral("DigiLeft"), QString::number(x())},
               {QStringLiteral("DigiTop"), QString::number(y())}});
    StopSmartScan();
    // Unchecking does not emit clicked, so the handler is called to deactivate the engine and
    // restore the caption.
    BtnActive->setChecked(false);
    BtnActiveClick();
}

// done() runs FormClose only for a visible window. Saving the AFC settings and releasing the PTT
// again here covers a window destroyed without that step.
void TForm11_64::FormDestroy()
{
    grabakeys({{QStringLiteral("DigiAFC"), btnAFC->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
               {QStringLiteral("DigiAFCLevel"), QString::number(TrackBar4->value())}});
    SoltarPTTAlCerrar();
}

// Callers go on after this whatever happens: with no PTT function set it does nothing, and no
// exception leaves it.
void TForm11_64::SoltarPTT()
{
    if (!PushToTalk)
        return;
    try {
        PushToTalk(false);
    } catch (const std::exception &e) {
        LogKalvi64(QStringLiteral("PTT al soltar: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
}

void TForm11_64::done(int r)
{
    // QDialog sends accepting, rejecting and closing through done(). The visibility test skips a
    // window already hidden, and FCerrando stops a second FormClose if done() is entered again
    // from within the first.
    if (isVisible() && !FCerrando) {
        FCerrando = true;
        FormClose();
        FCerrando = false;
    }
    QDialog::done(r);
}

void TForm11_64::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
}

// Does nothing while FormCreate runs, nor for a mode whose text is null; in both cases the panel's
// mode stays.
void TForm11_64::ModoPrincipalDesdeLista()
{
    if (FCreando)
        return;
    if (const char *modo = ModoDigital(CBMode->currentIndex()).modo)
        AnfitrionModosDigitales().PonerModo(QLatin1String(modo));
}

void TForm11_64::TerminarAuto()
{
    Macros->WindowChangeCancels();
}

void TForm11_64::CBModeChange()
{
    // With nothing selected the index is -1; it is treated as the first mode.
    const int item = std::max(0, CBMode->currentIndex());
    const TModoDigital &m = ModoDigital(item);
    Memo4->clear();
    SpeedButton17Click();
    TerminarAuto();

    // A negative mode means the engine keeps the one it has, so nothing is sent.
    if (m.kalviMode >= 0)
        VARI->SetMode(0, static_cast<int16_t>(m.kalviMode));
    // Comes after the main engine has its new mode, which the scanners are to follow.
    SyncScannerModes();

    CBSpeed->clear();
    CBSpeed->addItems(ListaVelocidades(m.lista));
    // Selects the mode's usual speed in the refilled list. This is a change by code, so
    // CBSpeedChange does not run and no speed is set from here.
    CBSpeed->setCurrentText(QLatin1String(m.velocidad));

    ModoPrincipalDesdeLista();

    // Stricter than FormShow: the PTT setting must be CAT as well as the rig linked. A rig error
    // is logged and the mode change goes on.
    if (LeerConfigPTT().modo == pttCat && m.bandaLateral != 0) {
        if (TRigX *rig = RigConectado()) {
            try {
                rig->SetMode(m.bandaLateral);
            } catch (const std::exception &e) {
                LogKalvi64(QStringLiteral("Banda lateral: ") + QString::fromLocal8Bit(e.what()));
            }
        }
    }

    if (m.smartScan) {
        ApplyScanProfile();
        SyncScannerModes();
        BtnSCN->setEnabled(true);
        // Say SmartScan is on and the operator picks a mode that does not scan: true is saved and
        // the button is switched off and disabled. Back in a scanning mode, this branch turns it
        // on again.
        if (ScanAntesDeModo) {
            BtnSCN->setChecked(true);
            SetSmartScan(true);
        } else {
            SetSmartScan(BtnSCN->isChecked());
        }
    } else {
        // Only a mode that scans can tell whether SmartScan was on: a
        // second mode without it must not forget the state to return to.
        if (BtnSCN->isEnabled())
            ScanAntesDeModo = BtnSCN->isChecked() || ScanTimer->isActive();
        // Must follow the saving above, since switching off clears both the button and the state
        // it was read from.
        SetSmartScan(false);
        BtnSCN->setChecked(false);
        BtnSCN->setEnabled(false);
    }
    // Blocks the slider's signals while it is set, so showing the threshold does not count as the
    // operator moving it.
    const QSignalBlocker sinEco(TrackBar5);
    TrackBar5->setValue(Scan->FSnrThresholdDb);
}

// Sets the main engine first and then copies its speed to both scanners. The frequency holds and
// the hit list go as well, since they were gathered at the old speed.
void TForm11_64::CBSpeedChange()
{
    SpeedButton17Click();
    TerminarAuto();
    bool ok = false;
    const double v = CBSpeed->currentText().toDouble(&ok);
    if (ok)
        VARI->SetSpeed(0, v);
    // Read back from the engine instead of using v, so the scanners still match it when the list
    // text is not a number.
    VARI2->SetSpeed(0, VARI->GetSpeed(0));
    VARI3->SetSpeed(0, VARI->GetSpeed(0));
    Scan->ClearFreqHolds();
    Memo4->clear();
    SyncScannerModes();
}

void TForm11_64::BtnActiveClick()
{
    TerminarAuto();
    // The button has already toggled when clicked arrives, so its checked state is the one wanted
    // now.
    if (!BtnActive->isChecked()) {
        VARI->SetbActive(false);
        BtnActive->setText(QStringLiteral("&ON Digi"));
        Letra(BtnActive, palette().color(QPalette::ButtonText));
        return;
    }
    // The engine is switched on first; then the button states and slider values that the operator
    // may have changed while it was off are applied, and the displays take the carrier from it.
    VARI->ResyncCarrier();
    VARI->SetbActive(true);
    VARI->SetbNET(true);
    VIEW->SetwType(static_cast<int16_t>(WaveView->currentIndex()));
    XKlvView1->SetwType(0);
    VARI->SetbReqRX(true);
    BtnActive->setText(QStringLiteral("&OFF Digi"));
    Letra(BtnActive, kRojo);
    // Applied again at each start, so the engine follows the AFC button as it stands now.
    VARI->SetAFC(0, btnAFC->isChecked() ? 1 : 0);
    VIEW->SetwWidthFreq(TrackBar1->value());
    XKlvView1->SetwWidthFreq(TrackBar1->value());
    const int16_t portadora = VARI->GetRxCarrier(0);
    VIEW->SetwCursorFreq(portadora);
    XKlvView1->SetwCursorFreq(portadora);
    Label4->setText(QString::number(portadora) + QStringLiteral("Hz"));
}

void TForm11_64::BtnAFCClick()
{
    VARI->SetAFC(0, btnAFC->isChecked() ? 1 : 0);
}

void TForm11_64::BtnTuneClick()
{
    // Only a receiving station starts the carrier; otherwise TUNE asks the
    // running transmission to end.
    if (BtnTX->text() != QStringLiteral("TX")) {
        VARI->SetbReqRX(true);
        return;
    }
    PedirTX([this] {
        // The station may have started something else meanwhile.
        if (BtnTX->text() != QStringLiteral("TX"))
            return;
        // The full count is shown before Timer2 starts, so the display begins at 20 and not at the
        // first tick's value.
        TuneCountdown = 20;
        TuneCaption(QString::number(TuneCountdown));
        Timer2->start();
        VARI->SendTone();
    });
}

// One button with several meanings, tested in order: cancel a macro's pending work, take back a
// keying that still waits, stop a running transmission, and only then start a new one. Each of the
// first three ends the call.
void TForm11_64::BtnTXClick()
{
    if (Macros->TxButtonCancels())
        return;
    if (EsperaGuarda->Esperando()) {
        // Pressed again while the keying waits for the rig: taken back.
        EsperaGuarda->Olvidar();
        Label7->setText(QStringLiteral("RX"));
        Label7->setToolTip(QString());
        LogKalvi64(QStringLiteral("TX en espera cancelado"));
        return;
    }
    if (VARI->bTX()) {
        // Emptied before the request to receive, so no unsent text is left to hold the
        // transmission open.
        RichEdit2->clear();
        SoltarPTT();
        VARI->SetbReqRX(true);
        RichEdit2->clear();
        Label7->setText(QStringLiteral("RX"));
        Fondo(Shape1, kLima);
        Timer1->stop();
        Timer2->stop();
        return;
    }
    if (LeerConfigPTT().modo == pttCat && !CATConectado()) {
        orv::ShowMessage(QStringLiteral("Antes debe de abrir el control del CAT..."), this);
        return;
    }
    // A new transmission sends the buffer from its first character, including text already sent in
    // an earlier one.
    TxSentPos = 0;
    Timer1->stop();
    Timer2->stop();
    if (TRigX *rig = RigConectado()) {
        // A rig that already transmits is not keyed again.
        try {
            if (rig->Tx() != PM_RX || rig->Tx() != PM_RX)
                return;
        } catch (const std::exception &e) {
            LogKalvi64(QStringLiteral("Estado TX del equipo: ") + QString::fromLocal8Bit(e.what()));
            // If the rig's state cannot be read it is not keyed.
            return;
        }
    }
    // The function may run after a wait, so it checks again that the engine is not already
    // transmitting.
    PedirTX([this] {
        if (!VARI->bTX())
            VARI->SetbTX(true);
    });
}

// Returns true for the keys it has used, which makes eventFilter swallow them. The keys act
// through click(), so a disabled button ignores its key too.
bool TForm11_64::FormKeyDown(int key)
{
    if (key == Qt::Key_F12) {
        SpeedButton8->click();
        return true;
    }
    if (key < Qt::Key_F1 || key > Qt::Key_F11)
        return false;
    // F1 gives 0 and so MacroBotones[1], which is macro 2; F11 gives 10 and macro 12.
    const int i = key - Qt::Key_F1;
    // F1 is macro 2 ... F11 macro 12; macro 1 (CQ) has no key. The click
    // lights the key's panel.
    MacroBotones[i + 1]->click();
    return true;
}

// The macro buttons and the hit list see each event first, then the keys, then the field events.
// Returning true hides an event from its control; the cases that break still let the control
// handle it.
bool TForm11_64::eventFilter(QObject *o, QEvent *e)
{
    if (MacroEvent(o, e) || Memo4Event(o, e))
        return true;
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        if (FormKeyDown(k->key()))
            return true;
        // Enter adds the contact from the receive terminal and the data fields. RichEdit2 is left
        // out because there Enter is text to send.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (o == RichEdit1 || o == Edit2 || o == Edit3 || o == Edit4 || o == Edit5 || o == Edit6 ||
             o == Edit7)) {
            SpeedButton8->click();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        // A held key repeats its release events; skipping these keeps the callsign from being sent
        // to the entry panel over and over.
        if (static_cast<QKeyEvent *>(e)->isAutoRepeat())
            break;
        if (o == Edit2)
            Edit2KeyUp();
        else if (o == Edit7)
            Edit7KeyUp();
        break;
    // Setting a field's text from code does not move the focus, so the handlers that fill Edit2 do
    // not trigger this clearing.
    case QEvent::FocusIn:
        if (o == Edit2)
            Edit2Enter();
        break;
    case QEvent::FocusOut:
        if (o == Edit2)
            Edit2Exit();
        else if (o == Edit7)
            Edit7Exit();
        break;
    case QEvent::MouseButtonRelease:
        if (o == RichEdit1->viewport() || o == RichEdit2->viewport())
            RichEdit1Click();
        break;
    case QEvent::MouseButtonDblClick:
        if (o == RichEdit1->viewport() || o == RichEdit2->viewport()) {
            // The terminal selects the word first.
            QTimer::singleShot(0, this, [this] { RichEdit1DblClick(); });
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(o, e);
}

// Also records the operator's own choice, so that a later mode change does not switch SmartScan
// back on after it was turned off here.
void TForm11_64::BtnSCNClick()
{
    ScanAntesDeModo = BtnSCN->isChecked();
    SetSmartScan(BtnSCN->isChecked());
}

void TForm11_64::SpeedButton17Click()
{
    // Stopped first, so no scan step runs on half-cleared state. The timer starts again only if
    // SmartScan is on, so a reset alone never turns scanning on.
    ScanTimer->stop();
    Scan->ClearFreqHolds();
    Scan->ClearLastHits();
    StartScanners();
    SyncScannerModes();
    if (BtnSCN->isChecked())
        ScanTimer->start();
    Memo4SetNormalColor();
}

void TForm11_64::SpeedButton18Click()
{
    // Switching the flash off also restores the list's normal colour, since a flash in progress
    // could otherwise leave it coloured.
    Scan->FMemo4FlashEnabled = SpeedButton18->isChecked();
    if (!SpeedButton18->isChecked())
        Memo4SetNormalColor();
}

void TForm11_64::CheckBox1Click()
{
    // Reporting starts or stops at once; the choice itself is saved when the window closes.
    if (CheckBox1->isChecked())
        IniciarInformes();
    else
        ReporterUninitialize();
}

void TForm11_64::LEVELLMouseUp()
{
    // The engine's level is a hundred times the slider's and is rounded to the nearest step: 4260
    // shows as 43.
    const int nivel = static_cast<int>(std::lround(VARI->GetSQLevel(0) / 100.0));
    Label11->setText(QString::number(nivel));
    TrackBar2->setValue(nivel);
}

void TForm11_64::Limpiar1Click()
{
    // Empties the text waiting to be sent; it does not end a transmission that is running.
    RichEdit2->clear();
}
