/*
 * Builds the digital modes window and handles what its main modem engine reports and what the
 * operator does with the signal controls. Received characters are coloured and go to the terminal;
 * characters to send are taken one at a time from the transmit buffer at TxSentPos. Keying runs
 * from the engine's PTT event through VARIPTT and PushToTalk to PulsarPTT, which asks the band
 * guard before touching the rig. Timers then follow the radio's confirmation and repeat the band
 * check until the transmission ends. A refusal, a failed keying or a cut puts the engine back to
 * receive and stops the automatic macro repeat.
 */
#include "digimodes/digi_conexion.h"
#include "digimodes/digi_tables.h"
#include "digimodes/digimodes_enlaces.h"

#include "logcore/band_plan.h"
#include "platform/dialogs.h"
#include "platform/omnirig.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/ptt.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace
{

// The literals hold blue in the high byte and red in the low one: 0x0000FF is pure red, and
// 0x808000 is blue 0x80 with green 0x80, which gives teal.
const QColor kRojo = ColorFromBgr(0x0000FF);
const QColor kGranate = ColorFromBgr(0x000080);
const QColor kTeal = ColorFromBgr(0x808000);
const QColor kLima = ColorFromBgr(0x00FF00);
const QColor kOliva = ColorFromBgr(0x008080);

void Pintar(QWidget *w, const QColor &c)
{
    // A child widget does not paint its own background by default, so without this the palette
    // colour would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

QSlider *Deslizador(QWidget *parent, const char *name, Qt::Orientation o, int min, int max, int pos)
{
    auto *s = new QSlider(o, parent);
    s->setObjectName(QLatin1String(name));
    // The range goes in before the value, because the slider clamps a value to the range it has
    // then: under Qt's default 0..99, a start of 16384 would end up as 99.
    s->setRange(min, max);
    s->setValue(pos);
    return s;
}

QLabel *Etiqueta(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

EPTTVentana::EPTTVentana(const QString &texto) : std::runtime_error(texto.toStdString()), Texto(texto) {}

int SnToDb(int sn)
{
    // The sign comes from the cast of the low byte. 276 has low byte 20 and gives -6; 240 becomes
    // -16 and stays so; 37 gives 11, but 38 is outside the mapped range and stays 38.
    const int v = static_cast<int8_t>(static_cast<uint8_t>(sn & 0xFF));
    return v >= 0 && v <= 37 ? v - 26 : v;
}

void AppendKalvi64Log(const QString &text)
{
    AppendLogText(orv::ProgramFile(QStringLiteral("Orv_kalvi64.log")),
                  LogTimeStamp() + QStringLiteral("  ") + text + QStringLiteral("\r\n"), 1);
}

// The order matters: controls get their starting values before the signals are connected, so the
// handlers do not run on them, and FormCreate comes last, when the push-to-talk, the guard and the
// timers it may need exist.
TForm11_64::TForm11_64(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form11_64"));
    setWindowTitle(QStringLiteral("Modos digitales 64"));

    VARI = new TKalvi(this);
    VARI->setObjectName(QStringLiteral("VARI"));
    VARI2 = new TKalvi(this);
    VARI2->setObjectName(QStringLiteral("VARI2"));
    VARI3 = new TKalvi(this);
    VARI3->setObjectName(QStringLiteral("VARI3"));
    MainKalviHandle = VARI->dwHandle();

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setAcceptRichText(false);
    RichEdit2 = new QTextEdit(this);
    RichEdit2->setObjectName(QStringLiteral("RichEdit2"));
    RichEdit2->setAcceptRichText(false);

    VIEW = new TXKlvView(this);
    VIEW->setObjectName(QStringLiteral("VIEW"));
    VIEW->setMinimumHeight(120);
    XKlvView1 = new TXKlvView(this);
    XKlvView1->setObjectName(QStringLiteral("XKlvView1"));
    XKlvView1->setFixedHeight(40);
    LEVEL = new TXKlvLvl(this);
    LEVEL->setObjectName(QStringLiteral("LEVEL"));
    LEVEL->setFixedWidth(16);

    // Label11 and Label37 start with the same numbers as TrackBar2 (3) and TrackBar4 (12). Their
    // handlers only run on a later change, so the texts and the slider starts must be changed
    // together.
    Label4 = Etiqueta(this, "Label4", QStringLiteral("--"));
    Label7 = Etiqueta(this, "Label7", QStringLiteral("RX"));
    Label9 = Etiqueta(this, "Label9", QStringLiteral("0"));
    Label11 = Etiqueta(this, "Label11", QStringLiteral("3"));
    Label12 = Etiqueta(this, "Label12", QString());
    Label12->hide();
    Label14 = Etiqueta(this, "Label14", QStringLiteral("----"));
    Label28 = Etiqueta(this, "Label28", QString());
    Label28->hide();
    Label37 = Etiqueta(this, "Label37", QStringLiteral("12"));
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFixedSize(16, 16);
    Pintar(Shape1, kLima);
    S_Meter = new QProgressBar(this);
    S_Meter->setObjectName(QStringLiteral("S_Meter"));
    // The limits are the two ends of SnToDb's mapped range: 0 becomes -26 and 37 becomes 11.
    S_Meter->setRange(-26, 11);
    S_Meter->setValue(-26);
    S_Meter->setTextVisible(false);

    BtnTX = new QPushButton(QStringLiteral("TX"), this);
    BtnTX->setObjectName(QStringLiteral("BtnTX"));
    BtnTX->setCheckable(true);
    BtnTune = new QPushButton(QStringLiteral("TUNE"), this);
    BtnTune->setObjectName(QStringLiteral("BtnTune"));
    BtnTune->setCheckable(true);
    GrupoTx = new QButtonGroup(this);
    // In an exclusive group, checking one of the two buttons unchecks the other. VARITxState
    // relies on this and lifts it for the one state where TUNE must go off by itself.
    GrupoTx->setExclusive(true);
    GrupoTx->addButton(BtnTX);
    GrupoTx->addButton(BtnTune);
    BtnTune->setChecked(true);
    btnAFC = new QPushButton(QStringLiteral("AFC"), this);
    btnAFC->setObjectName(QStringLiteral("btnAFC"));
    btnAFC->setCheckable(true);

    // The label panels of F1..F11.
    const int paneles[11] = {26, 35, 34, 33, 32, 31, 30, 29, 28, 27, 25};
    // The panel numbers do not follow the key order: F1 sits on Panel26, F2 on Panel35 and F11 on
    // Panel25. Code that looks a panel up by object name depends on this table.
    for (int i = 0; i < 11; i++) {
        Panels[i] = Etiqueta(this, "", QStringLiteral("F%1").arg(i + 1));
        Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(paneles[i]));
        Panels[i]->setAlignment(Qt::AlignCenter);
        Pintar(Panels[i], kOliva);
    }

    TrackBar1 = Deslizador(this, "TrackBar1", Qt::Horizontal, 250, 3000, 3000);
    TrackBar1->hide();
    TrackBar2 = Deslizador(this, "TrackBar2", Qt::Horizontal, 0, 20, 3);
    TrackBar3 = Deslizador(this, "TrackBar3", Qt::Vertical, 0, 32767, 16384);
    TrackBar4 = Deslizador(this, "TrackBar4", Qt::Horizontal, 3, 60, 12);
    TrackBar5 = Deslizador(this, "TrackBar5", Qt::Horizontal, -50, 10, 0);
    TrackBar5->hide();
    WaveView = new QComboBox(this);
    WaveView->setObjectName(QStringLiteral("WaveView"));
    // The item order is part of the behaviour: WaveViewChange passes the index straight to the
    // view as its display type.
    WaveView->addItems({QStringLiteral("FFT"), QStringLiteral("WaterFall")});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    SetNotch1 = PopupMenu1->addAction(QStringLiteral("&Set Notch"));
    SetNotch1->setObjectName(QStringLiteral("SetNotch1"));
    DeleteallNotches1 = PopupMenu1->addAction(QStringLiteral("&Delete all Notches"));
    DeleteallNotches1->setObjectName(QStringLiteral("DeleteallNotches1"));
    // popup() returns at once, unlike exec(), so the mouse handler ends before a choice is made;
    // the frequency clicked waits in NotchMenuFreq.
    AbrirMenuNotch = [this](const QPoint &p) { PopupMenu1->popup(p); };

    // These three timers only get their intervals here. Timer2 counts the tune down, Timer3
    // refreshes the readings and Timer5 passes the gain slider on.
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    Timer3 = new QTimer(this);
    Timer3->setInterval(1000);
    Timer5 = new QTimer(this);
    Timer5->setInterval(100);

    CrearShell();
    ConectarEntregaModosDigitales(*this);

    connect(VARI, &TKalvi::OnRxChar, this,
            [this](int16_t n, const QString &s, int16_t) { VARIRxChar(n, s); });
    connect(VARI, &TKalvi::OnGetTxChar, this, [this](int16_t &) { VARIGetTxChar(); });
    connect(VARI, &TKalvi::OnTxState, this, &TForm11_64::VARITxState);
    connect(VARI, &TKalvi::OnPTT, this, &TForm11_64::VARIPTT);
    connect(VARI, &TKalvi::OnRxCarrier, this, &TForm11_64::VARIRxCarrier);
    connect(VARI, &TKalvi::OnDrawFFT, this, [this] { VARIDrawFFT(); });
    connect(VARI, &TKalvi::OnDrawWave, this, [this] { VARIDrawWave(); });
    connect(VARI, &TKalvi::OnError, this, &TForm11_64::VARIError);
    connect(VIEW, &TXKlvView::OnLMouseUp, this, &TForm11_64::VIEWLMouseUp);
    connect(VIEW, &TXKlvView::OnRMouseDown, this, &TForm11_64::VIEWRMouseDown);
    connect(SetNotch1, &QAction::triggered, this, &TForm11_64::SetNotch1Click);
    connect(DeleteallNotches1, &QAction::triggered, this, &TForm11_64::DeleteallNotches1Click);
    connect(XKlvView1, &TXKlvView::OnLMouseDown, this, [this] { XKlvView1LMouseDown(); });
    connect(WaveView, &QComboBox::currentIndexChanged, this, &TForm11_64::WaveViewChange);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm11_64::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &TForm11_64::TrackBar2Change);
    connect(TrackBar4, &QSlider::valueChanged, this, &TForm11_64::TrackBar4Change);
    connect(TrackBar5, &QSlider::valueChanged, this, &TForm11_64::TrackBar5Change);
    connect(Timer2, &QTimer::timeout, this, &TForm11_64::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TForm11_64::Timer3Timer);
    connect(Timer5, &QTimer::timeout, this, &TForm11_64::Timer5Timer);

    // Created before FormCreate and before any of the timers below can tick, since VigilarPTT and
    // VigilarBandaTX use it without a null test.
    FPTT = std::make_unique<TPTT>();
    TimerPTT = new QTimer(this);
    TimerPTT->setInterval(50);
    connect(TimerPTT, &QTimer::timeout, this, &TForm11_64::VigilarPTT);
    TimerBanda = new QTimer(this);
    TimerBanda->setInterval(250);
    connect(TimerBanda, &QTimer::timeout, this, &TForm11_64::VigilarBandaTX);
    // The guard is handed over as a function, not as a verdict, so a waiting request can be judged
    // again with the carrier, mode and preset of that moment.
    EsperaGuarda = new TEsperaGuarda([this] { return GuardaBandaTX(); }, true, this);
    TimerAvisoBanda = new QTimer(this);
    TimerAvisoBanda->setInterval(1000);
    connect(TimerAvisoBanda, &QTimer::timeout, this, &TForm11_64::AvisarBanda);
    TimerAvisoBanda->start();
    PushToTalk = [this](bool on) { PulsarPTT(on); };
    FormCreate();
}

// The body runs while the child controls and the push-to-talk object still exist; Qt deletes the
// children later, in the base destructor. FMacrosEnlazados is a QPointer, so it reads as null if
// the setup window was destroyed first.
TForm11_64::~TForm11_64()
{
    // An engine switched off while transmitting reports no release: the
    // transmitter is released here, whatever keyed it.
    FormDestroy();
    // The setup window outlives this one: it must not write to buttons
    // that are gone.
    if (FMacrosEnlazados)
        FMacrosEnlazados->SetBotones(nullptr);
}

void TForm11_64::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; FormShow must run only when the program itself shows the window.
    if (!e->spontaneous())
        FormShow();
}

TVeredictoBanda TForm11_64::GuardaBandaTX() const
{
    TSenalTX senal;
    // Index 0 and "nothing selected" (-1) both count as no preset. The band then stays empty and
    // the guard is not given one to compare with.
    const double khzPreset = Frecuencia->currentIndex() > 0 ? KHzDePreset(Frecuencia->currentText()) : -1;
    senal.banda = khzPreset > 0 ? BandaDePreset(khzPreset) : QString();
    const qint64 portadora = VARI->GetRxCarrier(0);
    const int medio = MedioAnchoSenal(CBMode->currentIndex());
    // The signal is taken as centred on the receive carrier: a carrier of 1500 with a half width
    // of 50 is judged as 1450 to 1550, so a signal near a band edge is measured by its sides and
    // not just its centre.
    senal.audioDesdeHz = portadora - medio;
    senal.audioHastaHz = portadora + medio;
    return GuardaBanda(LeerConfigPTT().modo, senal);
}

// The continuation is stored in the guard's callback, so it may run before this method returns or
// later from the wait. Callers must put everything that depends on the permission inside `seguir`,
// not after the call.
void TForm11_64::PedirTX(std::function<void()> seguir)
{
    EsperaGuarda->Pedir([this, seguir = std::move(seguir)](const TVeredictoBanda &v) {
        // Only the text set by the waiting branch below is taken back; a label that has meanwhile
        // changed to something else is left alone.
        if (Label7->text() == QLatin1String("TX en espera")) {
            Label7->setText(QStringLiteral("RX"));
            Label7->setToolTip(QString());
        }
        AvisarBanda();
        if (v.PuedeLlave()) {
            // The guard can allow keying without having checked the band, so the log keeps a trace
            // of it.
            if (v.permiso == TPermisoTX::sinComprobar)
                LogKalvi64(QStringLiteral("TX sin CAT: la banda no se comprueba"));
            seguir();
            return;
        }
        LogKalvi64(QStringLiteral("TX abortado: ") + v.motivo);
        // Nothing goes out by itself either until the operator has looked.
        if (Macros)
            Macros->CancelaAuto();
        orv::ShowWarning(QStringLiteral("TX bloqueado: ") + v.motivo, this);
    });
    // If the guard has already answered, the callback has run and the label is final; marking it
    // as waiting now would leave a stale text.
    if (!EsperaGuarda->Esperando())
        return;
    // Our tuning (a preset, a sideband) on its way to the rig: the keying
    // waits for it on the guard's timer and says it waits.
    const QString espera = QStringLiteral("TX en espera: ") + GuardaBandaTX().motivo;
    LogKalvi64(espera);
    Label7->setText(QStringLiteral("TX en espera"));
    Label7->setToolTip(espera);
}

void TForm11_64::AvisarBanda()
{
    // The pointer starts out null, so a call before the label exists does nothing.
    if (!LabelBanda)
        return;
    // Only where no CAT rig is set up does the band go unchecked: said
    // where the operator looks before keying, as the FT8/FT4 window says it.
    TSenalTX senal;
    // An empty signal is enough here: the text depends only on whether the band can be checked at
    // all, not on where the carrier is.
    const QString texto =
        JuzgarBanda(LeerEstadoRigGuarda(LeerConfigPTT().modo), senal).permiso == TPermisoTX::sinComprobar
            ? QStringLiteral("Sin CAT: la banda no se comprueba")
            : QString();
    // The timer calls this every second; writing only a changed text spares needless updates of
    // the label.
    if (LabelBanda->text() != texto)
        LabelBanda->setText(texto);
}

void TForm11_64::VigilarBandaTX()
{
    // Both must be idle before the watch ends: the rig may still be keyed when the engine has
    // stopped, and the engine may be sending while this window holds no keying. PulsarPTT starts
    // the timer again on the next keying.
    if (!FPTT->Activo() && !VARI->bTX()) {
        TimerBanda->stop();
        return;
    }
    const TVeredictoBanda v = GuardaBandaTX();
    // Whether the key still awaits confirmation is passed along, because the decision to cut takes
    // it into account besides the verdict.
    if (TEsperaGuarda::HayQueCortar(v, FPTT->EsperaLlave()))
        CortarTX(v.motivo);
}

void TForm11_64::CortarTX(const QString &motivo)
{
    // Stopped first, so that no further tick cuts the same transmission again while this one is
    // being wound up and the warning is shown.
    TimerBanda->stop();
    LogKalvi64(QStringLiteral("TX cortado: ") + motivo);
    if (Macros)
        Macros->CancelaAuto();
    Timer2->stop();
    TuneCaption(QStringLiteral("TUNE"));
    // The engine stops sending at once (no tail drained), and the rig is
    // released the way it was keyed.
    VARI->SetbTX(false);
    // Tested after the engine has stopped: if its PTT event has released the rig by then, there is
    // nothing left to undo.
    if (FPTT->Activo())
        SoltarPTT();
    Label7->setText(QStringLiteral("RX"));
    Pintar(Shape1, kLima);
    orv::ShowWarning(QStringLiteral("TX cortado: ") + motivo, this);
}

// Default behaviour behind PushToTalk. A release logs a CAT error instead of raising it here,
// while a refused or failed keying raises EPTTVentana, which VARIPTT turns into the message for
// the operator.
void TForm11_64::PulsarPTT(bool on)
{
    if (!on) {
        if (FPTT->Activo()) {
            // A CAT keying the radio confirmed meanwhile is told first.
            VigilarPTT();
        }
        // Asked a second time because VigilarPTT may have handled a failed keying and already
        // released it.
        if (FPTT->Activo()) {
            FPTT->Desactivar();
            // A release that awaits the radio's answer needs the 50 ms poll; one that is complete
            // at once does not. In CAT mode with nothing keyed by this window, the branch below
            // still sends the rig to receive, unless a release is already under way.
            if (FPTT->SueltaPendiente())
                TimerPTT->start();
        } else if (LeerConfigPTT().modo == pttCat && CATConectado() && !FPTT->SueltaPendiente()) {
            try {
                EnlaceCAT()->OmniRig()->Rig1->SetTx(PM_RX);
            } catch (const std::exception &e) {
                LogKalvi64(QStringLiteral("PTT CAT: ") + QString::fromLocal8Bit(e.what()));
            }
        }
        return;
    }
    // The last guard: a transmission started by any road stops here
    // before the rig is keyed. Nothing waits inside the engine's callback:
    // a tuning still on its way refuses the keying (the window's own
    // roads wait for it before they ask the engine).
    if (const TVeredictoBanda v = GuardaBandaTX(); !v.PuedeLlave()) {
        if (Macros)
            Macros->CancelaAuto();
        throw EPTTVentana(QStringLiteral("TX bloqueado: ") + v.motivo);
    }
    // The settings are read at each keying, so a change of the selector applies from the next
    // transmission on, while a release follows the way the current one was keyed.
    const TConfigPTT cfg = LeerConfigPTT();
    FPTT->Configurar(cfg);
    QString error, registro;
    if (FPTT->Activar(&error, &registro)) {
        if (FPTT->EsperaConfirmacion())
            TimerPTT->start();
        // Watched all through the transmission.
        TimerBanda->start();
        return;
    }
    if (!registro.isEmpty())
        LogKalvi64(registro);
    // The case is recognised by a phrase in the push-to-talk trace. If that wording changes there,
    // the operator gets the general error instead of the name of the port.
    if (cfg.modo == pttCom && registro.contains(QLatin1String("no se pudo abrir")))
        throw EPTTVentana(QStringLiteral("No se puede abrir el puerto ") + cfg.Puerto());
    throw EPTTVentana(error);
}

void TForm11_64::VigilarPTT()
{
    const TPTT::TEventoPTT e = FPTT->Vigilar();
    // The timer is settled before the event is handled: after a failed keying AtenderPTT starts it
    // again to follow the release, and that start must stand.
    if (!FPTT->EsperaConfirmacion() && !FPTT->SueltaPendiente())
        TimerPTT->stop();
    AtenderPTT(e);
}

void TForm11_64::SoltarPTTAlCerrar()
{
    // A keying still waiting for the rig goes with the window.
    if (EsperaGuarda)
        EsperaGuarda->Olvidar();
    // A serial release is normally finished after this call; only an unanswered CAT keying or
    // release goes on to the bounded wait below.
    SoltarPTT();
    if (!FPTT || (!FPTT->EsperaConfirmacion() && !FPTT->SueltaPendiente()))
        return;
    FPTT->Cerrar(FPTT->PlazoCierreMs(), [this](const TPTT::TEventoPTT &e) { AtenderPTT(e); });
    // Stopped after the wait, since an event handled during it may have started the timer again.
    TimerPTT->stop();
}

// Acts on one event from the push-to-talk layer. It is reached from the poll in VigilarPTT and
// from the wait on closing, so the messages are the same on both roads.
void TForm11_64::AtenderPTT(const TPTT::TEventoPTT &e)
{
    switch (e.aviso) {
    case TPTT::TAvisoPTT::nada:
        return;
    case TPTT::TAvisoPTT::llaveConfirmada:
        LogKalvi64(QStringLiteral("PTT ON (CAT)"));
        return;
    case TPTT::TAvisoPTT::llaveFallida: {
        const QString texto = QStringLiteral("PTT CAT: ") + e.motivo;
        LogKalvi64(QStringLiteral("PTT CAT error: ") + e.motivo);
        // Back to receive, the release following the keying.
        Label7->setText(QStringLiteral("RX"));
        Pintar(Shape1, kLima);
        // The radio may have keyed without confirming it, so a release is still sent, and the
        // timer runs on to follow its answer.
        if (FPTT->Activo()) {
            FPTT->Desactivar();
            TimerPTT->start();
        }
        if (Macros)
            Macros->CancelaAuto();
        // The error is shown only after the engine has stopped and the repeat is cancelled, so
        // nothing is left running behind the message.
        VARI->SetbTX(false);
        orv::ShowError(QStringLiteral("No se pudo activar la transmisión (PTT): ") + texto, this);
        return;
    }
    case TPTT::TAvisoPTT::sueltaConfirmada:
        LogKalvi64(QStringLiteral("PTT OFF (CAT)"));
        return;
    case TPTT::TAvisoPTT::sueltaSinConfirmar:
    case TPTT::TAvisoPTT::sueltaAbandonada: {
        // Both cases warn and stop the repeat alike; the flag only changes the wording of the
        // trace and of the message.
        const bool abandonada = e.aviso == TPTT::TAvisoPTT::sueltaAbandonada;
        LogKalvi64(TrazaSueltaSinConfirmar(e.motivo, abandonada));
        // Nothing more goes out by itself while the radio may be keyed.
        if (Macros)
            Macros->CancelaAuto();
        orv::ShowError(TextoSueltaSinConfirmar(e.motivo, abandonada), this);
        return;
    }
    }
}

void TForm11_64::VARIRxChar(int16_t nIndex, const QString &strChar)
{
    // Only channel 0 feeds the terminal. Line feeds are removed, so a string made only of them
    // adds nothing, and a string with a backspace (code 8) is treated as a deletion.
    if (nIndex != 0)
        return;
    QString s = strChar;
    s.remove(QLatin1Char('\n'));
    if (s.isEmpty())
        return;
    if (s.contains(QChar(8))) {
        RxDeleteLast();
        return;
    }
    QColor color = kTeal;
    // Text that arrives while the engine transmits gets its own colour, to tell it from what was
    // received; the Carbon style uses the brighter red.
    if (VARI->bTX())
        color = StyleName.compare(QLatin1String("Carbon"), Qt::CaseInsensitive) == 0 ? kRojo : kGranate;
    // RxAppend takes its colour from this field, so it has to be set first.
    FColorRx = color;
    RxAppend(s);
}

void TForm11_64::VARIGetTxChar()
{
    // One character per request, queued with SendText; the engine is
    // handed 0 through the request itself.
    if (VARI->GetSpeed(0) >= 63) {
        const QString text = RichEdit2->toPlainText();
        // At the end of the buffer nothing is queued and the position stays, so text typed later
        // is picked up by a later request.
        if (TxSentPos >= text.size())
            return;
        QChar ch = text.at(TxSentPos);
        if (ch == QLatin1Char('\n'))
            ch = QLatin1Char('\r');
        VARI->SendText(QString(ch));
        TxSentPos++;
        return;
    }
    // Slow speeds: the character leaves coloured red, so the operator sees
    // how far the transmission has gone.
    QTextCursor c(RichEdit2->document());
    // characterCount() includes the document's closing paragraph mark. With "CQ" it is 3, so
    // positions 0 and 1 can be sent and 2 means there is nothing new yet.
    if (TxSentPos < 0 || TxSentPos >= RichEdit2->document()->characterCount() - 1)
        return;
    c.setPosition(TxSentPos);
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QString sel = c.selectedText();
    if (sel.isEmpty())
        return;
    // selectedText() returns a paragraph break as U+2029, not as a line feed, so it is turned into
    // the carriage return that the fast branch sends too.
    sel.replace(QChar::ParagraphSeparator, QLatin1Char('\r'));
    VARI->SendText(sel);
    QTextCharFormat f;
    f.setForeground(kRojo);
    c.mergeCharFormat(f);
    TxSentPos++;
}

void TForm11_64::TuneCaption(const QString &caption)
{
    BtnTune->setText(caption);
}

void TForm11_64::VARITxState(int16_t wState)
{
    switch (wState) {
    case 0:
        // The position and the buffer are reset together: a position left over from the last
        // message would skip the first characters of the next one.
        TxSentPos = 0;
        RichEdit2->clear();
        BtnTX->setText(QStringLiteral("TX"));
        // Checking TUNE is what unchecks TX in state 0, through the group. In state 1 the check at
        // the end of the method moves the mark back to TX.
        BtnTune->setChecked(true);
        Timer2->stop();
        TuneCaption(QStringLiteral("TUNE"));
        Label14->setText(QStringLiteral("----"));
        break;
    case 1:
        BtnTX->setText(QStringLiteral("RX"));
        BtnTune->setChecked(true);
        Timer2->stop();
        TuneCaption(QStringLiteral("TUNE"));
        break;
    case 2:
        BtnTX->setText(QStringLiteral("ReqRX"));
        break;
    case 3:
        TuneCaption(QStringLiteral("Wait"));
        break;
    default:
        BtnTX->setText(QStringLiteral("Tone"));
        // An exclusive group ignores a request to uncheck its checked button, so the rule is
        // lifted for this one call and restored before TX is checked below.
        GrupoTx->setExclusive(false);
        BtnTune->setChecked(false);
        GrupoTx->setExclusive(true);
        break;
    }
    if (wState != 0)
        BtnTX->setChecked(true);
}

void TForm11_64::VARIPTT(int16_t wTX)
{
    const bool on = wTX != 0;
    Label7->setText(on ? QStringLiteral("TX") : QStringLiteral("RX"));
    Pintar(Shape1, on ? kRojo : kLima);
    if (!PushToTalk)
        return; // Vox: the radio keys itself on the audio
    QString why;
    QString mensaje;
    // A message carried by EPTTVentana is shown to the operator as it is; other exceptions only
    // fill `why`, and the general PTT sentence is put in front of it further down.
    try {
        PushToTalk(on);
        return;
    } catch (const EPTTVentana &e) {
        why = e.Texto;
        mensaje = e.Texto;
    } catch (const std::exception &e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("error desconocido");
    }
    // Nothing unwinds into the engine. A refused keying stops the engine
    // here, inside its callback (it takes calls from its callbacks), so
    // not even the audio it has ready for the keying leaves the sound
    // card; the release and the message follow once the callback has
    // returned.
    LogKalvi64(QStringLiteral("PTT falló: ") + why);
    if (on)
        VARI->SetbTX(false);
    Label7->setText(QStringLiteral("RX"));
    Pintar(Shape1, kLima);
    if (mensaje.isEmpty())
        mensaje = QStringLiteral("No se pudo activar la transmisión (PTT): ") + why;
    // With the window as context, Qt drops this call if the window is destroyed before it runs.
    QTimer::singleShot(0, this, [this, on, mensaje] {
        VARI->SetbTX(false);
        if (on && PushToTalk) {
            // A refused keying may have got part of the way, so a release follows it. Its own
            // failure is swallowed because an exception must not leave a handler called from Qt's
            // event loop.
            try {
                PushToTalk(false);
            } catch (...) {
            }
        }
        orv::ShowError(mensaje, this);
    });
}

void TForm11_64::VARIRxCarrier(int16_t nIndex, int16_t wFreq)
{
    // With AFC off, the cursor stays where the operator put it, whatever carrier the engine
    // reports.
    if (nIndex != 0 || !btnAFC->isChecked())
        return;
    Label4->setText(QString::number(wFreq) + QStringLiteral("Hz"));
    VIEW->SetwCursorFreq(wFreq);
    XKlvView1->SetwCursorFreq(wFreq);
}

void TForm11_64::VARIDrawFFT()
{
    VIEW->Draw(MainKalviHandle);
    LEVEL->Draw(MainKalviHandle, 0);
    XKlvView1->Draw(MainKalviHandle);
}

void TForm11_64::VARIDrawWave()
{
    VIEW->DrawWave(MainKalviHandle);
    XKlvView1->Draw(MainKalviHandle);
}

namespace
{

// The codes the engine reports, told in words: a bare number leaves the
// operator guessing that the sound card is missing. Other codes keep the
// number alone.
QString LineaErrorModem(int codigo)
{
    const char *causa = nullptr;
    switch (codigo) {
    case 1:
        causa = "se cortó el sonido; se vuelve a abrir";
        break;
    case 2:
        causa = "la salida de sonido no avanza";
        break;
    case 3:
        causa = "no se puede abrir la tarjeta de sonido; se reintenta cada segundo";
        break;
    case 4:
        causa = "no se puede abrir el puerto del PTT";
        break;
    default:
        return QStringLiteral("[Error del módem %1]").arg(codigo);
    }
    // The causes are narrow literals with accents, hence the UTF-8 conversion. Code 2 gives
    // "[Error del módem 2: la salida de sonido no avanza]".
    return QStringLiteral("[Error del módem %1: %2]").arg(codigo).arg(QString::fromUtf8(causa));
}

} // namespace

void TForm11_64::VARIError(int16_t nErrorCode)
{
    // Never into the transmit buffer: that would go on air.
    LogKalvi64(QStringLiteral("Error del módem ") + QString::number(nErrorCode));
    const QString linea = LineaErrorModem(nErrorCode);
    QTextCursor c(RichEdit1->document());
    c.movePosition(QTextCursor::End);
    // Without a sound card the engine retries every second: the same line
    // right above, with nothing received since, is not written again.
    if (c.block().text().isEmpty() && c.block().previous().text() == linea)
        return;
    // An error that arrives in the middle of received text starts on its own line; an empty
    // document or an empty last line needs no break.
    if (c.position() > 0 && !c.block().text().isEmpty())
        c.insertBlock();
    FColorRx = kOliva;
    // The closing line end also serves the repeat test above, which looks for an empty last line
    // with the same error just before it.
    RxAppend(linea + QLatin1Char('\r'));
}

void TForm11_64::VIEWLMouseUp(int16_t wFreq)
{
    if (wFreq <= 0)
        return;
    // The views and the label are set here directly, because VARIRxCarrier updates them only while
    // AFC is on.
    VARI->SetRxCarrier(0, wFreq);
    VIEW->SetwCursorFreq(wFreq);
    XKlvView1->SetwCursorFreq(wFreq);
    Label4->setText(QString::number(wFreq) + QStringLiteral("Hz"));
}

void TForm11_64::VIEWRMouseDown(int16_t wFreq)
{
    // wMouseNotch counts from 1, with 0 for no notch under the pointer, while DeleteNotch counts
    // from 0: a value of 3 deletes notch 2. Without the zero test the call would pass -1, which
    // deletes them all.
    if (VIEW->wMouseNotch != 0) {
        VARI->DeleteNotch(static_cast<int16_t>(VIEW->wMouseNotch - 1));
        VIEW->wMouseNotch = 0;
        VIEW->update();
        return;
    }
    // Kept until SetNotch1Click runs, as the menu action carries no frequency.
    NotchMenuFreq = wFreq;
    if (AbrirMenuNotch)
        AbrirMenuNotch(QCursor::pos());
}

void TForm11_64::SetNotch1Click()
{
    VARI->AddNotchFreq(static_cast<int16_t>(NotchMenuFreq));
    VIEW->update();
    XKlvView1->update();
}

void TForm11_64::DeleteallNotches1Click()
{
    VARI->DeleteNotch(-1);
    // The notch remembered under the pointer no longer exists; left set, the next right click
    // would try to delete it instead of opening the menu.
    VIEW->wMouseNotch = 0;
    VIEW->update();
    XKlvView1->update();
}

void TForm11_64::XKlvView1LMouseDown()
{
    Macros->SmallViewClicked();
}

void TForm11_64::WaveViewChange(int index)
{
    VIEW->SetwType(static_cast<int16_t>(index));
    VARI->SetwCollectType(0);
}

void TForm11_64::TrackBar1Change(int position)
{
    VIEW->SetwWidthFreq(position);
    XKlvView1->SetwWidthFreq(position);
}

void TForm11_64::TrackBar2Change(int position)
{
    Label11->setText(QString::number(position));
    // The slider's 0..20 becomes 0..2000 for the engine; position 3 sends 300.
    VARI->SetSQLevel(0, static_cast<int16_t>(position * 100));
}

void TForm11_64::TrackBar4Change(int position)
{
    VARI->SetwAFCLevel(static_cast<int16_t>(position));
    Label37->setText(QString::number(position));
}

void TForm11_64::TrackBar5Change(int position)
{
    // The scanner may not exist yet when the slider moves; the change then has no effect here.
    if (Scan)
        Scan->FSnrThresholdDb = position;
}

void TForm11_64::Timer2Timer()
{
    // With TuneCountdown at 2, the first tick shows 1, and the second shows 0, stops the timer and
    // ends the carrier through the TX button, the same road as an operator's click.
    TuneCountdown--;
    Label12->setText(QString::number(TuneCountdown));
    TuneCaption(QString::number(TuneCountdown));
    if (TuneCountdown > 0)
        return;
    // The countdown ends once: a carrier already gone must not make the
    // click key a new transmission.
    Timer2->stop();
    if (VARI->bTX())
        BtnTX->click();
}

void TForm11_64::Timer3Timer()
{
    const bool tx = VARI->bTX();
    // The TX button can only be clicked while the engine transmits, up to one tick of this timer
    // late.
    BtnTX->setEnabled(tx);
    if (!tx)
        for (QLabel *p : Panels)
            Pintar(p, kOliva);
    const int db = SnToDb(VARI->GetSN(0));
    // Values that SnToDb leaves unmapped can fall outside the bar: 38 is drawn as 11 and -100 as
    // -26, while the labels show the number itself.
    S_Meter->setValue(std::clamp(db, S_Meter->minimum(), S_Meter->maximum()));
    Label9->setText(QString::number(db));
    Label28->setText(QString::number(db));
    // The original keyed the transmitter once here after every show; that
    // sends an unrequested carrier, so only the flag is kept.
    if (!TxToggleDone)
        TxToggleDone = true;
    Label14->setText(QLocale().toString(VARI->GetSpeed(0)));
}

void TForm11_64::Timer5Timer()
{
    // The scale is turned round, because a vertical slider has its maximum at the top: the start
    // value 16384 sends 16383, the top sends 0 and the bottom 32767, which just fits int16_t. The
    // slider has no change handler here, so this tick is what carries its position to the engine.
    VARI->SetwModGain(static_cast<int16_t>(TrackBar3->maximum() + TrackBar3->minimum() - TrackBar3->value()));
}
