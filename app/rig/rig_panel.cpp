/*
 * Shows and drives the transceiver from a small tool window. Connecting creates a CAT client and
 * waits for it in a local event loop; from then on a 100 ms poll reads the dial and mode, redraws
 * the display and fills the main window's entry panel. Band, step, mode and pointer actions write
 * to the rig through LlamadaRig, and the next poll shows what the rig really did. The window
 * limits, the dial pointer and the band memories are shared by the poll and the clicks, so the
 * limits must be set before the pointer is placed.
 */
#include "rig/rig_panel.h"

#include "logcore/band_plan.h"

#include "logcore/number_parse.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/window_place.h"
#include "rig/rig_entry_link.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <clocale>
#include <locale>

TForm13 *Form13 = nullptr;

// ------------------------------------------------------------- band tables

namespace
{

TVentanaDial V(const char *banda, qint64 desde, qint64 hasta, const char *min, const char *max)
{
    return {QLatin1String(banda), desde, hasta, QLatin1String(min), QLatin1String(max)};
}

// Left and right end of the bar's usable span.
constexpr int kBarraIzq = 8;
// Limits for the pointer's left edge, not its right one. The pointer is 8 pixels wide, so at 424
// it covers up to 432, which is why the bar is drawn 8 pixels wider than this span.
constexpr int kBarraDer = 424;
constexpr int kBarraAncho = kBarraDer - kBarraIzq;

} // namespace

// The windows the poll frames the dial with, in hertz, with labels in kHz up to 10M and in MHz
// above. They do not overlap: 11M stops at 27999999, one hertz below 10M.
const std::vector<TVentanaDial> &VentanasSondeo()
{
    static const std::vector<TVentanaDial> t = {
        V("160M", 1800000, 2000000, "1800", "2000"),    V("80M", 3500000, 3900000, "3500", "3900"),
        V("60M", 5200000, 5500000, "5200", "5500"),     V("40M", 7000000, 7300000, "7000", "7300"),
        V("30M", 10100000, 10150000, "10100", "10150"), V("20M", 14000000, 14350000, "14000", "14350"),
        V("17M", 18068000, 18168000, "18068", "18168"), V("15M", 21000000, 21450000, "21000", "21450"),
        V("12M", 24890000, 24990000, "24890", "24990"), V("11M", 26500000, 27999999, "26500", "27999"),
        V("10M", 28000000, 29700000, "28000", "29700"), V("6M", 50000000, 54000000, "50", "54"),
        V("2M", 144000000, 146000000, "144", "146"),    V("70CM", 430000000, 440000000, "430", "440"),
    };
    return t;
}

// Both ends of a window belong to it. Outside them all, the window is built around the dial:
// 10500000 gives "OUT" with labels 10400 and 10600, which puts the pointer in the middle of the
// bar.
TVentanaDial VentanaDeFrecuencia(qint64 hz)
{
    for (const TVentanaDial &v : VentanasSondeo())
        if (hz >= v.desde && hz <= v.hasta)
            return v;
    TVentanaDial out;
    out.banda = QStringLiteral("OUT");
    out.desde = hz - 100000;
    out.hasta = hz + 100000;
    out.etiquetaMin = QString::number(out.desde / 1000);
    out.etiquetaMax = QString::number(out.hasta / 1000);
    return out;
}

// Each button's own window and first memory. A window may be narrower than the poll's: the 60M
// button frames 5250 to 5410, and with a rig linked the next poll on that band reframes it to 5200
// to 5500. The band names must match those of VentanasSondeo, because the memories are looked up
// by the name on display.
const std::vector<TBotonBanda> &BotonesBanda()
{
    static const std::vector<TBotonBanda> t = {
        {QStringLiteral("SpeedButton8"), V("160M", 1800000, 2000000, "1800", "2000"), 1870000},
        {QStringLiteral("SpeedButton9"), V("80M", 3500000, 3900000, "3500", "3900"), 3580000},
        // The 60 m memory starts on the band's FT8 channel, inside the
        // button's window like every other memory.
        {QStringLiteral("SpeedButton24"), V("60M", 5250000, 5410000, "5250", "5410"), 5357000},
        {QStringLiteral("SpeedButton10"), V("40M", 7000000, 7300000, "7000", "7300"), 7042500},
        {QStringLiteral("SpeedButton20"), V("30M", 10100000, 10150000, "10100", "10150"), 10140000},
        {QStringLiteral("SpeedButton11"), V("20M", 14000000, 14350000, "14000", "14350"), 14070000},
        {QStringLiteral("SpeedButton21"), V("17M", 18068000, 18168000, "18068", "18168"), 18100000},
        {QStringLiteral("SpeedButton12"), V("15M", 21000000, 21450000, "21000", "21450"), 21070000},
        {QStringLiteral("SpeedButton22"), V("12M", 24890000, 24990000, "24890", "24990"), 24910000},
        {QStringLiteral("SpeedButton25"), V("11M", 26500000, 27900000, "26500", "27900"), 27165000},
        {QStringLiteral("SpeedButton13"), V("10M", 28000000, 29700000, "28000", "29700"), 28120000},
        {QStringLiteral("SpeedButton14"), V("6M", 50000000, 54000000, "50000", "54000"), 51000000},
        {QStringLiteral("SpeedButton15"), V("2M", 144000000, 146000000, "144", "146"), 144300000},
        {QStringLiteral("SpeedButton23"), V("70CM", 430000000, 440000000, "430", "440"), 433300000},
    };
    return t;
}

const std::vector<TBotonModo> &BotonesModo()
{
    static const std::vector<TBotonModo> t = {
        {QStringLiteral("SpeedButton1"), QStringLiteral("AM"), PM_AM},
        {QStringLiteral("SpeedButton2"), QStringLiteral("FM"), PM_FM},
        {QStringLiteral("SpeedButton3"), QStringLiteral("USB"), PM_SSB_U},
        {QStringLiteral("SpeedButton4"), QStringLiteral("LSB"), PM_SSB_L},
        {QStringLiteral("SpeedButton6"), QStringLiteral("DIG/U"), PM_DIG_U},
        {QStringLiteral("SpeedButton7"), QStringLiteral("DIG/L"), PM_DIG_L},
        {QStringLiteral("SpeedButton5"), QStringLiteral("CW"), PM_CW_U},
    };
    return t;
}

QString RigModeName(int mode)
{
    switch (mode) {
    case PM_CW_U:
    case PM_CW_L:
        return QStringLiteral("CW");
    case PM_SSB_U:
        return QStringLiteral("USB");
    case PM_SSB_L:
        return QStringLiteral("LSB");
    case PM_DIG_U:
        return QStringLiteral("DIG/U");
    case PM_DIG_L:
        return QStringLiteral("DIG/L");
    case PM_AM:
        return QStringLiteral("AM");
    case PM_FM:
        return QStringLiteral("FM");
    default:
        return QStringLiteral("FSK");
    }
}

QString TextoKhz(qint64 hz)
{
    // The sign is handled apart because the division would lose it below one kilohertz: -500 gives
    // "-0.500". The remainder is padded to three digits, so 7042500 gives "7042.500" and 14000005
    // gives "14000.005".
    const qint64 a = hz < 0 ? -hz : hz;
    return QStringLiteral("%1%2.%3")
        .arg(hz < 0 ? QStringLiteral("-") : QString())
        .arg(a / 1000)
        .arg(a % 1000, 3, 10, QLatin1Char('0'));
}

QString KhzSinCeros(qint64 hz)
{
    QString t = TextoKhz(hz);
    // The decimal point stops the loop, so zeros of the whole kilohertz survive: 14070000 goes
    // from "14070.000" to "14070", and 7042500 gives "7042.5".
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// Maps a frequency linearly onto the bar. In the 20M window 14175000 is halfway, so 8 + 175000 *
// 416 / 350000 gives 216. The window must not be empty, or this divides by zero; the caller checks
// that.
int PosicionPuntero(qint64 hz, qint64 desde, qint64 hasta)
{
    return int(RoundHalfEven(kBarraIzq + double(hz - desde) * kBarraAncho / double(hasta - desde)));
}

// The inverse of PosicionPuntero, as coarse as the pixels: on 20M one pixel is about 841 Hz, while
// 216 gives back exactly 14175000.
qint64 FrecuenciaDePuntero(int x, qint64 desde, qint64 hasta)
{
    return qint64(RoundHalfEven(double(desde) + double(x - kBarraIzq) * double(hasta - desde) / kBarraAncho));
}

void FijarSeparadorDecimalPunto()
{
    // Qt, the C++ library and the C library each keep their own locale, so all three are set. This
    // acts on the whole process, and Qt applies it to QLocale objects built from then on.
    QLocale::setDefault(QLocale::c());
    std::locale::global(std::locale::classic());
    std::setlocale(LC_NUMERIC, "C");
}

// ------------------------------------------------------------------ window

namespace
{
QToolButton *Boton(QWidget *padre, const QString &nombre, const QString &texto, const QRect &geo)
{
    auto *b = new QToolButton(padre);
    b->setObjectName(nombre);
    b->setText(texto);
    b->setGeometry(geo);
    return b;
}
} // namespace

TForm13::TForm13(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("Transceptor"));
    setFixedSize(440, 196);

    conecta = Boton(this, QStringLiteral("conecta"), QStringLiteral("Conectar"), QRect(8, 8, 96, 28));
    conecta->setCheckable(true);
    connect(conecta, &QToolButton::clicked, this, [this] { conectaClick(); });

    Panel1 = new QLabel(QStringLiteral("----"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(112, 6, 150, 32);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    QFont f = Panel1->font();
    f.setPointSize(16);
    f.setBold(true);
    Panel1->setFont(f);

    Label1 = new QLabel(QStringLiteral("USB"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(272, 12, 60, 20);
    Label7 = new QLabel(QStringLiteral("10M"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(340, 12, 90, 20);

    Shape3 = new QFrame(this);
    Shape3->setObjectName(QStringLiteral("Shape3"));
    Shape3->setGeometry(kBarraIzq, 58, kBarraAncho + 8, 6);
    Shape3->setFrameShape(QFrame::Box);
    Shape3->setStyleSheet(QStringLiteral("background-color: rgb(0,0,128);"));
    Shape4 = new QFrame(this);
    Shape4->setObjectName(QStringLiteral("Shape4"));
    Shape4->setGeometry(kBarraIzq, 46, 8, 30);
    Shape4->setStyleSheet(QStringLiteral("background-color: rgb(255,0,0);"));
    Shape4->setCursor(Qt::SizeHorCursor);
    // A plain frame has no mouse signals, so dragging the pointer goes through eventFilter.
    Shape4->installEventFilter(this);

    Label9 = new QLabel(QStringLiteral("MIN"), this);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setGeometry(kBarraIzq, 78, 80, 16);
    Label10 = new QLabel(QStringLiteral("MAX"), this);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setGeometry(kBarraDer - 72, 78, 80, 16);
    Label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Step and mode buttons.
    SpeedButton18 = Boton(this, QStringLiteral("SpeedButton18"), QStringLiteral("<<"), QRect(8, 100, 30, 24));
    SpeedButton16 = Boton(this, QStringLiteral("SpeedButton16"), QStringLiteral("<"), QRect(40, 100, 30, 24));
    SpeedButton17 = Boton(this, QStringLiteral("SpeedButton17"), QStringLiteral(">"), QRect(72, 100, 30, 24));
    SpeedButton19 =
        Boton(this, QStringLiteral("SpeedButton19"), QStringLiteral(">>"), QRect(104, 100, 30, 24));
    // The steps are in hertz: 100 for the single arrows and 2500 for the double ones.
    connect(SpeedButton16, &QToolButton::clicked, this, [this] { PasoClick(-100); });
    connect(SpeedButton17, &QToolButton::clicked, this, [this] { PasoClick(100); });
    connect(SpeedButton18, &QToolButton::clicked, this, [this] { PasoClick(-2500); });
    connect(SpeedButton19, &QToolButton::clicked, this, [this] { PasoClick(2500); });

    int x = 144;
    for (const TBotonModo &m : BotonesModo()) {
        QToolButton *b = Boton(this, m.boton, m.texto, QRect(x, 100, 40, 24));
        x += 42;
        connect(b, &QToolButton::clicked, this, [this, m] { ModoClick(m); });
    }
    // The buttons were made from the table, so the members are found by object name. This must
    // follow the loop, and a name changed in the table would leave its member null.
    SpeedButton1 = findChild<QToolButton *>(QStringLiteral("SpeedButton1"));
    SpeedButton2 = findChild<QToolButton *>(QStringLiteral("SpeedButton2"));
    SpeedButton3 = findChild<QToolButton *>(QStringLiteral("SpeedButton3"));
    SpeedButton4 = findChild<QToolButton *>(QStringLiteral("SpeedButton4"));
    SpeedButton5 = findChild<QToolButton *>(QStringLiteral("SpeedButton5"));
    SpeedButton6 = findChild<QToolButton *>(QStringLiteral("SpeedButton6"));
    SpeedButton7 = findChild<QToolButton *>(QStringLiteral("SpeedButton7"));

    // Band buttons, two rows of seven.
    int i = 0;
    for (const TBotonBanda &b : BotonesBanda()) {
        // Button 8, for example, falls in column 1 of the second row, at x 68 and y 160.
        QToolButton *btn =
            Boton(this, b.boton, b.ventana.banda, QRect(8 + (i % 7) * 60, 132 + (i / 7) * 28, 58, 26));
        ++i;
        connect(btn, &QToolButton::clicked, this, [this, b] { BandaClick(b); });
    }
    auto porNombre = [this](const char *n) { return findChild<QToolButton *>(QLatin1String(n)); };
    SpeedButton8 = porNombre("SpeedButton8");
    SpeedButton9 = porNombre("SpeedButton9");
    SpeedButton10 = porNombre("SpeedButton10");
    SpeedButton11 = porNombre("SpeedButton11");
    SpeedButton12 = porNombre("SpeedButton12");
    SpeedButton13 = porNombre("SpeedButton13");
    SpeedButton14 = porNombre("SpeedButton14");
    SpeedButton15 = porNombre("SpeedButton15");
    SpeedButton20 = porNombre("SpeedButton20");
    SpeedButton21 = porNombre("SpeedButton21");
    SpeedButton22 = porNombre("SpeedButton22");
    SpeedButton23 = porNombre("SpeedButton23");
    SpeedButton24 = porNombre("SpeedButton24");
    SpeedButton25 = porNombre("SpeedButton25");

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(10000);
    // One shot per attempt: conectaClick starts it, and it fires only if the radio has not
    // answered within 10 seconds.
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

    AspectoConectado(false);
}

TForm13::~TForm13()
{
    // Cleared only if it still points here, so destroying another instance does not drop the
    // program's panel.
    if (Form13 == this)
        Form13 = nullptr;
    KillRigControl();
}

void TForm13::FormCreate()
{
    FijarSeparadorDecimalPunto();
    // Gives each band button its first memory. Until this runs the memories are empty, and a
    // dragged frequency is not remembered.
    for (const TBotonBanda &b : BotonesBanda())
        memorias_[b.ventana.banda] = b.memoriaInicial;
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().width() - width() - 10, 92);
}

void TForm13::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // A spontaneous event comes from the window system, as when the window is restored after being
    // minimised; the stored place must not move it then.
    if (!e->spontaneous())
        FormShow();
}

void TForm13::FormShow()
{
    // A place never stored keeps the creation place.
    RestaurarPosicion(this, QStringLiteral("CatLeft"), QStringLiteral("CatTop"));
}

void TForm13::closeEvent(QCloseEvent *e)
{
    FormCloseQuery();
    FormClose();
    QWidget::closeEvent(e);
}

void TForm13::FormCloseQuery()
{
    GuardarPosicion(this, QStringLiteral("CatLeft"), QStringLiteral("CatTop"));
    // The poll locks these fields while the rig drives them, so closing must give them back to the
    // operator.
    if (TEnlaceVentanaPrincipal *m = EnlaceVentanaPrincipal())
        m->HabilitarFrecuenciaYBanda(true);
}

void TForm13::FormClose()
{
    // Unchecking from code does not emit clicked, so the disconnection has to be called by hand.
    conecta->setChecked(false);
    conectaClick();
}

void TForm13::AspectoConectado(bool linked)
{
    if (linked) {
        conecta->setText(QStringLiteral("Desconectar"));
        conecta->setStyleSheet(QStringLiteral("background-color: rgb(255,128,128);"));
    } else {
        conecta->setText(QStringLiteral("Conectar"));
        conecta->setStyleSheet(QStringLiteral("background-color: rgb(255,255,128);"));
    }
}

void TForm13::conectaClick()
{
    // The button has already toggled when clicked arrives, so unchecked means a request to
    // disconnect. This also serves as the way to give up an attempt that is still waiting.
    if (!conecta->isChecked()) {
        KillRigControl();
        AspectoConectado(false);
        Timer2->stop();
        if (TEnlaceVentanaPrincipal *m = EnlaceVentanaPrincipal())
            m->HabilitarFrecuenciaYBanda(true);
        return;
    }
    // Already linked, or an attempt is waiting for the radio.
    if (conectado || conectando_)
        return;
    // Started before the attempt because CreateRigControl does not return until its wait ends; the
    // event loop inside it delivers this time-out.
    Timer2->start();
    bool ok = false;
    try {
        ok = CreateRigControl();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        KillRigControl();
        // A failed attempt goes back through the disconnect branch, so the button, the time-out
        // and the entry fields are reset in one place. The two lines after it then repeat harmless
        // work, as `conectado` is false.
        conecta->setChecked(false);
        conectaClick();
    }
    Timer2->stop();
    AspectoConectado(conectado);
}

bool TForm13::CreateRigControl()
{
    conectando_ = true;
    OmniRig = new TOmniRigX(this);
    // KillRigControl can delete the client during the wait. This pointer then turns null by
    // itself, where a plain one would dangle.
    QPointer<TOmniRigX> cliente = OmniRig;
    // Rig type, status and parameter changes need no handler: the poll
    // drives everything.
    QEventLoop espera;
    bool terminado = false, ok = false;
    // The loop is the connection's context, so the connection ends with it and a late answer
    // cannot touch the local variables captured here.
    connect(OmniRig, &TOmniRigX::ConnectFinished, &espera, [&](bool r, const QString &) {
        terminado = true;
        ok = r;
        espera.quit();
    });
    // Lets KillRigControl end this wait from a time-out or a click handled inside it.
    esperaConexion_ = &espera;
    OmniRig->Connect();
    // The time-out (or a disconnect) may end the wait before the radio
    // answers; the attempt is then abandoned to the client's own thread.
    if (!terminado)
        espera.exec();
    esperaConexion_ = nullptr;
    conectando_ = false;
    // A success counts only if the client that reported it is still the current one.
    if (!cliente || cliente != OmniRig || !ok)
        return false;
    Timer1->start();
    conectado = true;
    return true;
}

// Ends the link or an attempt under way, and may be called repeatedly: a time-out calls it, and
// conectaClick calls it again when the abandoned attempt returns.
void TForm13::KillRigControl()
{
    TOmniRigX *viejo = OmniRig;
    // Cleared before the deletion, so code that runs meanwhile finds no client instead of a dying
    // one.
    OmniRig = nullptr;
    if (esperaConexion_)
        esperaConexion_->quit();
    delete viejo;
    Timer1->stop();
    conectado = false;
    sondeoFallando_ = false;
}

void TForm13::Timer2Timer()
{
    // Ends the attempt before the dialog opens, so no client is left working behind the message.
    KillRigControl();
    AspectoConectado(false);
    Timer2->stop();
    orv::DialogRequest r;
    r.kind = orv::DialogKind::Error;
    r.title = QStringLiteral("Transceptor");
    r.text = QStringLiteral("Error al iniciar CAT, compruebe su equipo de radio...");
    orv::AskDialog(r, this);
}

// Sets the limits that turn frequencies into pointer positions and back. Callers place the pointer
// after this, or it would be measured against the previous band.
void TForm13::PonerVentana(const TVentanaDial &v)
{
    ventanaMin_ = v.desde;
    ventanaMax_ = v.hasta;
    Label7->setText(v.banda);
    Label9->setText(v.etiquetaMin);
    Label10->setText(v.etiquetaMax);
}

void TForm13::Timer1Timer()
{
    if (!OmniRig)
        return;
    try {
        // Both values are read before anything changes, so a failure in either one leaves the last
        // good frequency and mode in place and goes straight to the handler.
        const qint64 f = OmniRig->Rig1->Freq();
        const int modo = OmniRig->Rig1->Mode();
        sondeoFallando_ = false;
        Panel1->setToolTip(QString());
        frecuencia = f;
        // The first reading has no earlier value to compare with, so it sends no signal. An
        // unchanged dial sends none either, though it is read ten times a second.
        if (ultimaFrecuencia_ != 0 && ultimaFrecuencia_ != f)
            emit FrecuenciaCambiada(ultimaFrecuencia_, f);
        ultimaFrecuencia_ = f;
        Label1->setText(RigModeName(modo));
        const TVentanaDial v = VentanaDeFrecuencia(f);
        PonerVentana(v);
        Panel1->setText(TextoKhz(f));
        // A dial of 0 is written in the readout but does not move the pointer.
        if (f > 0)
            ShowDialPosition(f);
        if (TEnlaceVentanaPrincipal *m = EnlaceVentanaPrincipal()) {
            // The dial's window only frames the display; the band the
            // contact is logged on is the station's band plan's. Outside
            // every band the entry panel is left to the operator.
            const QString banda = NombreBandaDeKhz(double(f) / 1000.0);
            if (!banda.isEmpty()) {
                // Repeated on each reading, so the fields lock again by themselves when the dial
                // comes back into a band.
                m->HabilitarFrecuenciaYBanda(false);
                m->PonerBandaEntrada(banda);
                m->PonerFrecuenciaEntrada(FormatAdifFreq(banda, KhzSinCeros(f)));
            } else {
                m->HabilitarFrecuenciaYBanda(true);
            }
        }
    } catch (const std::exception &e) {
        // The last frequency is no longer the radio's: the display says the
        // radio is silent until it answers again.
        Panel1->setText(QStringLiteral("----"));
        Panel1->setToolTip(QString::fromStdString(e.what()));
        // A radio switched off fails every 100 ms: one line per streak.
        if (!sondeoFallando_) {
            sondeoFallando_ = true;
            RegistrarError(e, QStringLiteral("Transceptor: sondeo del equipo"));
        }
    }
}

void TForm13::ShowDialPosition(qint64 f)
{
    // An empty window would make PosicionPuntero divide by zero, so the pointer stays where it is.
    if (ventanaMax_ != ventanaMin_)
        Shape4->move(PosicionPuntero(f, ventanaMin_, ventanaMax_), Shape4->y());
    // A step moves only the pointer and leaves the readout to the next poll. The flag lasts for
    // one call, whoever makes it.
    if (!pasoManual_)
        Panel1->setText(TextoKhz(f));
    pasoManual_ = false;
}

// The single way to write to the rig from the buttons and the pointer. Without a link it does
// nothing, and a failure is logged under the given context instead of reaching the Qt event
// handler, which must not let exceptions out.
template <typename Fn> void TForm13::LlamadaRig(const char *contexto, Fn fn)
{
    if (!conectado || !OmniRig)
        return;
    try {
        fn(*OmniRig->Rig1);
    } catch (const std::exception &e) {
        RegistrarError(e, QStringLiteral("Transceptor: ") + QLatin1String(contexto));
    }
}

void TForm13::BandaClick(const TBotonBanda &b)
{
    PonerVentana(b.ventana);
    // The first press on 20M gives 14070000, which puts the pointer at 91; after a drag on that
    // band it gives the frequency dragged to.
    const qint64 mem = memorias_.value(b.ventana.banda, b.memoriaInicial);
    ShowDialPosition(mem);
    LlamadaRig("banda", [mem](TRigX &r) { r.SetSimplexMode(mem); });
}

void TForm13::PasoClick(qint64 paso)
{
    pasoManual_ = true;
    // Adds to the value kept here rather than to a new reading, so two quick presses of 2500
    // between polls ask for 5000 in all.
    frecuencia += paso;
    ShowDialPosition(frecuencia);
    const qint64 f = frecuencia;
    LlamadaRig("paso", [f](TRigX &r) { r.SetSimplexMode(f); });
}

void TForm13::ModoClick(const TBotonModo &m)
{
    // Tested here as well as in LlamadaRig, so the label does not announce a mode when there is no
    // rig to take it. With a rig, the label shows the mode asked for until the next poll writes
    // the one read.
    if (!conectado || !OmniRig)
        return;
    LlamadaRig("modo", [&m](TRigX &r) { r.SetMode(m.modo); });
    Label1->setText(m.texto);
}

void TForm13::Shape4MouseDown(int x)
{
    xInicio_ = x;
    arrastrando_ = true;
    // The poll would pull the pointer back to the rig's dial during the drag.
    Timer1->stop();
}

void TForm13::Shape4MouseMove(int x)
{
    if (!arrastrando_)
        return;
    // The mouse position is relative to the pointer, which moves along with it, so only the offset
    // from the press is added. Pressed at 3 with the pointer at 216, a move to 13 gives 226, which
    // on 20M reads 14183.413. The clamp keeps the result inside the window.
    const int left = std::clamp(Shape4->x() + x - xInicio_, kBarraIzq, kBarraDer);
    Shape4->move(left, Shape4->y());
    Panel1->setText(TextoKhz(FrecuenciaDePuntero(left, ventanaMin_, ventanaMax_)));
}

void TForm13::Shape4MouseUp()
{
    if (!arrastrando_)
        return;
    arrastrando_ = false;
    // The frequency is taken from the readout, so the rig gets exactly what the operator sees. A
    // readout of "----", as when the pointer is released without moving while the radio is silent,
    // gives -1 and tunes nothing.
    const double khz = ParseLooseFloatDef(Panel1->text(), -1);
    if (khz >= 0) {
        // Rounded because a decimal number of kilohertz times 1000 can land just below the whole
        // hertz, which truncation would lose.
        frecuencia = qint64(RoundHalfEven(khz * 1000));
        // Every band with a button remembers where the operator dragged to.
        const QString banda = Label7->text();
        // "OUT" is not among the memories, so a drag outside the bands tunes the rig but is not
        // remembered.
        if (memorias_.contains(banda))
            memorias_[banda] = frecuencia;
        const qint64 f = frecuencia;
        LlamadaRig("puntero", [f](TRigX &r) { r.SetSimplexMode(f); });
    }
    // The pointer can be dragged without a link too, and then there is no poll to resume.
    if (conectado)
        Timer1->start();
}

bool TForm13::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == Shape4) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            Shape4MouseDown(int(static_cast<QMouseEvent *>(e)->position().x()));
            // Returning true keeps the event from the frame, so a drag on the pointer is handled
            // here alone; other events go on to the base class.
            return true;
        case QEvent::MouseMove:
            Shape4MouseMove(int(static_cast<QMouseEvent *>(e)->position().x()));
            return true;
        case QEvent::MouseButtonRelease:
            Shape4MouseUp();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(obj, e);
}
