// TForm59: creation, showing, hiding and teardown, the settings it loads
// and saves, the audio device choice, the station identity, the status log
// and the keys. The controls and their layout are built in
// ft8_window_controls.cpp, the help window in ft8_help.cpp.
#include "ft8window/ft8_window.h"

#include "ft8window/ft8_audio_devices.h"
#include "ft8window/ft8_decode_threads.h"
#include "ft8window/ft8_settings.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cmath>

TForm59 *Form59 = nullptr;

namespace
{

// How long teardown waits in all for the decode threads to end.
constexpr int kEsperaFinDecodeMs = 15000;

QString OnOff(bool v)
{
    return v ? QStringLiteral("ON") : QStringLiteral("OFF");
}

} // namespace

// ------------------------------------------------------------ life cycle

TForm59::TForm59(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form59"));
    setWindowTitle(QStringLiteral("Orv Desktop - FT8 / FT4"));
    // The controls have to exist before FormCreate, which fills and reads them. Until that is
    // nearly done, creado_ keeps the event handlers below from acting.
    ConstruirControles();
    FormCreate();
}

TForm59::~TForm59()
{
    // Runs while the child widgets are still there, since QWidget's own destructor deletes them
    // later; saving the settings reads them.
    FormDestroy();
}

void TForm59::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored. It
    // must not reach FormShow, which would end a transmission and clear the lists.
    if (creado_ && !event->spontaneous())
        FormShow();
}

void TForm59::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window is still open: only a real hide stops it.
    if (creado_ && !event->spontaneous())
        FormHide();
}

void TForm59::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (creado_)
        FormResize();
}

// Sees the events of every object in the program, since FormCreate installs it on qApp, so each
// case checks which object the event is for. Returning true stops the event there.
bool TForm59::eventFilter(QObject *obj, QEvent *event)
{
    if (!creado_)
        return QWidget::eventFilter(obj, event);
    switch (event->type()) {
    // Qt also sends key presses to the native window object, which is no widget; isWidgetType
    // keeps the cast valid and stops the key acting there. Keys that FormKeyDown does not know
    // return false and reach the focused control.
    case QEvent::KeyPress:
        // Seen before the focused control, wherever the focus is in the
        // window; the key acts once and goes no further.
        if (obj->isWidgetType() && static_cast<QWidget *>(obj)->window() == this)
            return FormKeyDown(static_cast<QKeyEvent *>(event)->key());
        break;
    case QEvent::Resize:
        if (obj == PanelLeyenda)
            ColocarLeyenda();
        else if (obj == PanelInferior)
            RepartirPanelInferior();
        break;
    case QEvent::MouseButtonDblClick:
        // Mouse events of a scrolling control go to its viewport, not to the control. The caret is
        // put under the pointer first, so that MemoQSODblClick finds it at the clicked text;
        // returning true leaves out the word selection Qt would make.
        if (MemoQSO && obj == MemoQSO->viewport()) {
            MemoQSO->setTextCursor(MemoQSO->cursorForPosition(static_cast<QMouseEvent *>(event)->pos()));
            MemoQSODblClick();
            return true;
        }
        break;
    case QEvent::Enter:
        // Notes that the pointer is over the list and when it last did something there; moves and
        // presses below renew the tick, and Leave or FormHide drops the flag.
        if (ListView1 && obj == ListView1->viewport()) {
            FPunteroEnLista = true;
            FPunteroMovidoTick = orv::TickMs();
        }
        break;
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::MouseButtonPress:
        if (ListView1 && obj == ListView1->viewport())
            FPunteroMovidoTick = orv::TickMs();
        break;
    case QEvent::Leave:
        if (ListView1 && obj == ListView1->viewport()) {
            // A pending BajarListaAlFinal is made up for as soon as the pointer has left, with the
            // flag already down when it runs.
            FPunteroEnLista = false;
            if (FListaPorBajar)
                BajarListaAlFinal();
        }
        break;
    case QEvent::FocusOut:
        // While the log has the focus AnotarRegistro leaves its scroll position alone, so the
        // lines added meanwhile are brought into view here.
        if (obj == MemoLog)
            MemoLog->verticalScrollBar()->setValue(MemoLog->verticalScrollBar()->maximum());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(obj, event);
}

// Runs once, from the constructor. Its order matters: the combo boxes are filled before a stored
// choice is selected in them, and creado_ goes up near the end, so that no event handler sees a
// half-built window.
void TForm59::FormCreate()
{
    // Qt's random generator is seeded by the system; the report sender's
    // first-send jitter draws from it.
    TrazaArranqueFT8(QStringLiteral("Form59: Create inicio"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // While this is set CheckBoxSecuenciaEstandarClick returns at once, so setting its box from
    // the store does not write the value back.
    FInicializando = true;
    FuerzaColoresPropios();

    AjustarFuenteLista();
    AjustarRellenoTema();
    AjustarMargenesTema();

    CargarDLL();
    if (FSetSIC)
        FSetSIC(1);
    CargarDLLProfunda();

    AnotarRegistro(QStringLiteral("Decode adelantado: ") + QString::number(1.0, 'f', 1) +
                   QStringLiteral(" s (FT8) y ") + QString::number(0.7, 'f', 1) + QStringLiteral(" s (FT4)"));

    FDecodeDone = std::make_shared<TEventoManual>(true);
    FSlotAudio.assign(192000, 0);
    FEsperaProfunda = CrearEsperaReal();
    TimerTX->setInterval(20);
    // Its keying takes a later slot while it waits: the wait lasts while the
    // rig answers, as long as a slow rig takes to carry out the band's
    // tuning and mode.
    FEsperaGuarda = new TEsperaGuarda([this] { return GuardaBandaTX(); }, false, this);
    FTimerCAT->setInterval(1000);
    FTimerCAT->stop();

    // At least 1, whatever Qt reports. It has to be known before CargarMarcas, which takes the
    // deep engine's default from it.
    FNumCores = std::max(1, QThread::idealThreadCount());
    CargarMarcas();
    AnotarRegistro(QStringLiteral("Núcleos: ") + QString::number(FNumCores) +
                   QStringLiteral("; motor profundo: ") + OnOff(CheckBoxMotorProfundo->isChecked()) +
                   QStringLiteral("; DLL profunda: ") +
                   (FDecodificarExtra ? QStringLiteral("OK") : QStringLiteral("NO")));

    // Fills both device lists with the default entry selected; RestaurarDispositivosAudio, further
    // down, then picks the saved devices from them.
    ListarDispositivosAudio();
    ComboBoxModo->clear();
    ComboBoxModo->addItems({QStringLiteral("FT8"), QStringLiteral("FT4")});
    ComboBoxModo->setCurrentIndex(0);
    ComboBoxParidad->clear();
    ComboBoxParidad->addItems({QStringLiteral("Auto"), QStringLiteral("Par"), QStringLiteral("Impar")});
    ComboBoxParidad->setCurrentIndex(0);
    ComboBoxPaleta->clear();
    ComboBoxPaleta->addItems(
        {QStringLiteral("Clasica"), QStringLiteral("Gris"), QStringLiteral("Contraste")});

    CheckBoxComentSNR->setChecked(
        AjusteBooleano(LeerAjuste(QStringLiteral("FT8ComentSNR"), QStringLiteral("1"))));
    FAutoRespuesta = AjusteBooleano(LeerAjuste(QStringLiteral("FT8AutoResp"), QStringLiteral("1")));
    CheckBoxAutoRespuesta->setChecked(FAutoRespuesta);
    FSeqEstandar = AjusteBooleano(LeerAjuste(QStringLiteral("FT8SecuenciaEstandar"), QStringLiteral("1")));
    CheckBoxSecuenciaEstandar->setChecked(FSeqEstandar);
    FTXInmediato = AjusteBooleano(LeerAjuste(QStringLiteral("FT8TXInmediato"), QStringLiteral("0")));
    CheckBoxTXInmediato->setChecked(FTXInmediato);
    FPreguntarQSO = AjusteBooleano(LeerAjuste(QStringLiteral("FT8PreguntarQSO"), QStringLiteral("1")));
    CheckBoxPreguntarQSO->setChecked(FPreguntarQSO);
    FMiravel = AjusteBooleano(LeerAjuste(QStringLiteral("FT8Miravel"), QStringLiteral("1")));
    CheckBoxMiravel->setChecked(FMiravel);

    FDesfaseUTC = AjusteDesfaseUTC(LeerAjuste(QStringLiteral("FT8DesfaseUTC"), QStringLiteral("0")));
    EditDesfaseUTC->setText(QString::number(FDesfaseUTC, 'f', 2));

    ReiniciarEstadoQSO();
    EditFreq->setText(AjusteFreqTX(LeerAjuste(QStringLiteral("FT8FreqTX"), QStringLiteral("1000"))));
    AvisarFrecuenciaTX();
    EditReporte->setText(QStringLiteral("-10"));
    FEstadoTX = txLibre;
    FTuneActivo = false;

    // If setting the box calls CheckSoloCQClick, that handler takes the value under this flag but
    // neither saves it nor empties the list.
    FCargandoFiltros = true;
    FSoloCQ = AjusteBooleano(LeerAjuste(QStringLiteral("FT8SoloCQ"), QStringLiteral("0")));
    CheckSoloCQ->setChecked(FSoloCQ);
    FCargandoFiltros = false;

    IniciarInformes();
    AnotarRegistro(QStringLiteral("Miravel: ") + OnOff(FMiravel));

    for (QCheckBox *c : {CheckTx1, CheckTx2, CheckTx3, CheckTx4, CheckTx5})
        c->setChecked(true);
    CheckTx6->setChecked(false);

    LlenarCombosLetra();
    CargarVolumenes();
    CargarBandasPorModo();
    RestaurarDispositivosAudio();
    CargarEstacion();
    CargarBandas();

    // These lists must be full before CargarOpcionesMuro: setCurrentIndex on an empty combo box
    // leaves no selection, and that is what would be saved later.
    ComboBoxCalidadMuro->clear();
    ComboBoxCalidadMuro->addItems(
        {QStringLiteral("Rapida"), QStringLiteral("Normal"), QStringLiteral("Alta")});
    ComboBoxSlots->clear();
    ComboBoxSlots->addItems({QStringLiteral("1 ranura"), QStringLiteral("2 ranuras"),
                             QStringLiteral("3 ranuras"), QStringLiteral("4 ranuras")});
    InicializarMuro();
    RedimensionarMuro();
    CargarOpcionesMuro();
    LimpiarMuro();

    ActualizarFrecuenciaTX();
    LeerConfigPTT();
    RestaurarGeometria();
    AjustarAAreaTrabajo();
    AjustarColumnasLista();
    VigilarFrecuenciaCAT();
    ActualizarEstadoCAT();
    ActualizarEstadoTX();

    ButtonParar->setEnabled(false);
    MostrarNivel(0, false);
    ProgressBarRanura->setRange(0, 100);

    ColorearMemoQSO();
    if (PanelLeyenda->findChildren<QWidget *>().isEmpty())
        CrearLeyenda();
    TitulosGruposNegrita();
    AjustarTamanosAFuentes();

    CheckBoxNoDetenerDX->setChecked(false);
    AvisarFrecuenciaTX();

    Timer1->start(500);
    TimerTX->start(20);
    FInicializando = false;
    // From here on the event handlers act. The filter sits on the application because key presses
    // go to the focused control, not to this window.
    creado_ = true;
    qApp->installEventFilter(this);

    AnotarRegistro(QStringLiteral("Ventana FT8/FT4 abierta"));
    TrazaArranqueFT8(QStringLiteral("Form59: Create fin"));
}

// Runs at every real showing, not only the first. It ends whatever was going on, loads the
// settings again, and last opens capture and starts the timers. With capture already open, the
// mode stays and the band and device lists are not rebuilt here.
void TForm59::FormShow()
{
    TrazaArranqueFT8(QStringLiteral("Form59: Show inicio"));
    AjustarFuenteLista();
    AjustarRellenoTema();
    AjustarMargenesTema();
    CargarMarcas();

    // Every showing starts quiet and clean.
    FAutoTX = false;
    CheckBoxEnableTX->setChecked(false);
    // Tested before the state is set to txLibre below; the other way round a running transmission
    // would be forgotten without FinalizarTX.
    if (FTuneActivo || FEstadoTX == txTransmitiendo)
        FinalizarTX(true);
    FEstadoTX = txLibre;
    ReiniciarEstadoQSO();
    EditDX->clear();
    VaciarListaRX();
    ListView1->clearSelection();
    MemoQSO->clear();
    ActivarMensaje(0, true);
    ActualizarEstadoTX();

    RestaurarGeometria();
    AjustarAAreaTrabajo();
    RepartirPanelIzquierdo();

    if (!CapturaAbierta()) {
        ComboBoxModo->setCurrentIndex(0);
        CargarBandas();
    }
    LeerConfigPTT();
    // The band is sent again to whatever link is up, now or later.
    FRigBandaAplicada = nullptr;
    if (CATConectado() && ComboBoxBanda->currentIndex() >= 0)
        AplicarBanda(ComboBoxBanda->currentIndex());
    // Listing again picks up devices connected since the last time, but it also sets both boxes
    // back to the default, so the restore has to follow.
    if (!CapturaAbierta())
        ListarDispositivosAudio();
    RestaurarDispositivosAudio();
    CargarEstacion();

    RedimensionarMuro();
    ActualizarFrecuenciaTX();
    LeerConfigPTT();
    AjustarColumnasLista();
    VigilarFrecuenciaCAT();
    ActualizarEstadoCAT();

    if (!CapturaAbierta()) {
        // The message is copied into the delayed call because this local is gone by then. With the
        // window as context, Qt drops the call if the window is destroyed first.
        QString mensaje;
        if (ValidarDispositivosAudio(&mensaje)) {
            IniciarCaptura();
        } else {
            // Over the window once it is on the screen: a box opened here
            // would keep the window from appearing until it is closed.
            QTimer::singleShot(0, this, [this, mensaje] { orv::ShowMessage(mensaje, this); });
        }
    }

    Timer1->start(500);
    TimerTX->start(20);
    if (FPTTModo == pttCat && PanelRigPresente())
        FTimerCAT->start();
    TrazaArranqueFT8(QStringLiteral("Form59: Show fin"));
}

// The counterpart of FormShow. Transmission ends and the PTT is released while capture, Timer1 and
// TimerTX still run; the settings are saved next, and only then do those three stop.
void TForm59::FormHide()
{
    FPunteroEnLista = false;
    FTimerCAT->stop();
    PanelRigEncima();
    FAutoTX = false;
    CheckBoxEnableTX->setChecked(false);
    if (FTuneActivo || FEstadoTX == txTransmitiendo) {
        FinalizarTX(true);
    } else if (FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ActualizarEstadoTX();
    }
    SoltarPTTAlCerrar();
    GuardarAjustes();
    PararCaptura();
    Timer1->stop();
    TimerTX->stop();
}

void TForm59::FormResize()
{
    AjustarColumnasLista();
    RepartirPanelIzquierdo();
    ColocarLeyenda();
    RedimensionarMuro();
}

// The order follows what depends on what: timers and transmission end first, then the settings are
// read from controls that still exist, then capture stops, then the decode threads are waited for,
// and last the libraries those threads run in are let go.
void TForm59::FormDestroy()
{
    creado_ = false; // no handler of ours runs during the teardown
    FTimerCAT->stop();
    PanelRigEncima();
    if (Form59 == this)
        Form59 = nullptr;

    Timer1->stop();
    TimerTX->stop();
    FAutoTX = false;
    if (FTuneActivo || FEstadoTX == txTransmitiendo)
        FinalizarTX(true);
    // Whatever is still keyed is released here, while the window is whole.
    SoltarPTTAlCerrar();
    FCadenaTX.reset();

    GuardarAjustes();
    TForm59::PararCaptura();

    // The decode threads are asked to end and waited for, all of them
    // together for at most 15 s: a thread that is still running is given
    // up, and the library it runs in stays loaded.
    const QDeadlineTimer plazo(kEsperaFinDecodeMs);
    bool profundoTerminado = true;
    if (FExtraThread) {
        // Only a request, which the thread must notice by itself, hence the wait. The object is
        // deleted only after the wait succeeds, because destroying a QThread that still runs
        // aborts the program.
        FExtraThread->requestInterruption();
        if (FExtraThread->wait(plazo)) {
            delete FExtraThread;
        } else {
            profundoTerminado = false;
            AbandonarHilo(FExtraThread);
        }
        FExtraThread = nullptr;
    }
    // An abandoned thread may still be using the deep decoder, so it is destroyed only when the
    // thread has ended or there was none. Otherwise the library must be retained before the reset
    // below lets go of it.
    if (profundoTerminado) {
        DestruirDecoderProfundo();
    } else {
        RetenerBibliotecaHastaElFin(FDLLExtra);
        AnotarRegistro(QStringLiteral("Cierre: el motor profundo sigue en curso; su DLL queda cargada"));
    }
    FDLLExtra.reset();

    bool principalTerminado = true;
    if (FDecodeThread) {
        FDecodeThread->requestInterruption();
        // The deadline is shared: if the deep thread took 12 s, 3 s are left here, and once it has
        // run out wait only reports whether the thread has already ended.
        if (FDecodeThread->wait(plazo)) {
            delete FDecodeThread;
        } else {
            principalTerminado = false;
            AbandonarHilo(FDecodeThread);
        }
        FDecodeThread = nullptr;
    }
    const bool hecho = FDecodeDone && FDecodeDone->Esperar(plazo);
    // A thread still holding the event keeps it alive; ours goes.
    FDecodeDone.reset();

    FTimerPSK->stop();

    // Both must hold, the event signalled and the thread ended, or the library stays: unloading it
    // under running code would crash the program.
    if (!(hecho && principalTerminado)) {
        RetenerBibliotecaHastaElFin(FDLL);
        AnotarRegistro(QStringLiteral("Cierre: un decode sigue en curso; la DLL de FT8 queda cargada"));
    }
    FDLL.reset();
}

// ------------------------------------------------------------- settings

QString TForm59::LeerAjuste(const QString &nombre, const QString &defecto) const
{
    return LeerAjusteFT8(nombre, defecto);
}

void TForm59::GuardarAjuste(const QString &nombre, const QString &texto)
{
    if (GuardarAjusteFT8(nombre, texto)) {
        // Inside an open batch a success does not clear the error mark; that is left to
        // CerrarLoteAjustes, which goes by the result of closing the batch.
        if (!LoteAjustesFT8Abierto())
            errorAjusteAnotado_ = false;
        return;
    }
    NotarFalloAjuste(QStringLiteral("No se pudo guardar el ajuste ") + nombre);
}

void TForm59::CerrarLoteAjustes(TLoteAjustesFT8 &lote)
{
    if (lote.Cerrar())
        errorAjusteAnotado_ = false;
    else
        NotarFalloAjuste(QStringLiteral("No se pudieron guardar los ajustes FT8/FT4"));
}

void TForm59::NotarFalloAjuste(const QString &que)
{
    // Noted once until a write succeeds again, so a store that cannot be
    // written does not flood the log.
    if (errorAjusteAnotado_)
        return;
    errorAjusteAnotado_ = true;
    AnotarRegistro(que + QStringLiteral(" (la configuración del usuario no se puede escribir)"));
}

// Called when the window hides and again when it is destroyed. FT8SecuenciaEstandar,
// FT8TXInmediato and FT8PreguntarQSO are not in the list; their own click handlers store them.
void TForm59::GuardarAjustes()
{
    // Opened before the first write, so that all of them, those of the three helpers included, go
    // into one batch.
    TLoteAjustesFT8 lote;
    GuardarVolumenes();
    GuardarDispositivosAudio();
    GuardarOpcionesMuro();
    GuardarAjuste(QStringLiteral("FT8ComentSNR"), TextoBooleanoFT8(CheckBoxComentSNR->isChecked()));
    GuardarAjuste(QStringLiteral("FT8SoloCQ"), TextoBooleanoFT8(CheckSoloCQ->isChecked()));
    GuardarAjuste(QStringLiteral("FT8DeepEngine"), TextoBooleanoFT8(CheckBoxMotorProfundo->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkDXCC"), TextoBooleanoFT8(CheckMarcarDXCC->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkPais"), TextoBooleanoFT8(CheckMarcarPais->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkContinente"), TextoBooleanoFT8(CheckMarcarContinente->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkBanda"), TextoBooleanoFT8(CheckMarcarBanda->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkModo"), TextoBooleanoFT8(CheckMarcarModo->isChecked()));
    GuardarAjuste(QStringLiteral("FT8Miravel"), TextoBooleanoFT8(CheckBoxMiravel->isChecked()));
    GuardarAjuste(QStringLiteral("FT8AutoResp"), TextoBooleanoFT8(CheckBoxAutoRespuesta->isChecked()));
    GuardarAjuste(QStringLiteral("FT8DesfaseUTC"), TextoDecimalFT8(FDesfaseUTC));
    // x and y are those of the frame, width and height those of the area inside it, so they pair
    // with move and resize, not with setGeometry.
    GuardarAjuste(QStringLiteral("FT8Left"), QString::number(x()));
    GuardarAjuste(QStringLiteral("FT8Top"), QString::number(y()));
    GuardarAjuste(QStringLiteral("FT8Width"), QString::number(width()));
    GuardarAjuste(QStringLiteral("FT8Height"), QString::number(height()));
    if (EditFreq)
        GuardarAjuste(QStringLiteral("FT8FreqTX"), EditFreq->text().trimmed());
    GuardarAjuste(QStringLiteral("FT8LetraQSO"), QString::number(MemoQSO->font().pointSize()));
    GuardarAjuste(QStringLiteral("FT8BandaFT8"), QString::number(FBandaFT8));
    GuardarAjuste(QStringLiteral("FT8BandaFT4"), QString::number(FBandaFT4));
    CerrarLoteAjustes(lote);
}

void TForm59::CargarVolumenes()
{
    TrackBarRX->setValue(AjusteVolumen(LeerAjuste(QStringLiteral("FT8RxVol"), QStringLiteral("50")), 50));
    TrackBarTX->setValue(AjusteVolumen(LeerAjuste(QStringLiteral("FT8TxVol"), QStringLiteral("60")), 60));
    // The receive slider counts double, the transmit one as it is: the defaults 50 and 60 give
    // gains of 100 and 60.
    FRxGanancia = TrackBarRX->value() * 2;
    FTxGanancia = TrackBarTX->value();
}

void TForm59::GuardarVolumenes()
{
    GuardarAjuste(QStringLiteral("FT8RxVol"), QString::number(TrackBarRX->value()));
    GuardarAjuste(QStringLiteral("FT8TxVol"), QString::number(TrackBarTX->value()));
}

void TForm59::CargarBandasPorModo()
{
    FBandaFT8 = AjusteBanda(LeerAjuste(QStringLiteral("FT8BandaFT8"), QStringLiteral("5")));
    FBandaFT4 = AjusteBanda(LeerAjuste(QStringLiteral("FT8BandaFT4"), QStringLiteral("5")));
}

// ---------------------------------------------------------- audio devices

static QStringList Elementos(const QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

// Entry 0 of each box is the default and system device n, counted from 0, becomes entry n + 1. The
// earlier choice is lost; callers that want it back call RestaurarDispositivosAudio afterwards.
void TForm59::ListarDispositivosAudio()
{
    const std::unique_ptr<TDispositivosAudio> d = CrearDispositivosAudio();
    const struct {
        QComboBox *lista;
        QStringList nombres;
    } lados[] = {{ComboBoxDispositivo, d->Entradas()}, {ComboBoxSalida, d->Salidas()}};
    for (const auto &lado : lados) {
        lado.lista->clear();
        lado.lista->addItem(TextoPredeterminado());
        lado.lista->addItems(lado.nombres);
        lado.lista->setCurrentIndex(0);
    }
}

void TForm59::RestaurarDispositivosAudio()
{
    const struct {
        QComboBox *lista;
        const char *valor;
    } lados[] = {{ComboBoxDispositivo, "FT8InDev"}, {ComboBoxSalida, "FT8OutDev"}};
    for (const auto &lado : lados) {
        const int i =
            BuscarDispositivoAudio(Elementos(lado.lista), LeerAjuste(QLatin1String(lado.valor), QString()));
        // Entry 0 is the default, so a result below 1 picks no particular device and the current
        // selection stays.
        if (i >= 1)
            lado.lista->setCurrentIndex(i);
    }
}

// Stores the device by its name, as its index can change when devices come and go. The default
// entry, or no selection at all, is stored as an empty text instead of its caption.
void TForm59::GuardarDispositivosAudio()
{
    const struct {
        QComboBox *lista;
        const char *valor;
    } lados[] = {{ComboBoxDispositivo, "FT8InDev"}, {ComboBoxSalida, "FT8OutDev"}};
    for (const auto &lado : lados) {
        const int i = lado.lista->currentIndex();
        GuardarAjuste(QLatin1String(lado.valor), i < 1 ? QString() : lado.lista->itemText(i));
    }
}

// Gathers for each side the saved name, the list shown, the chosen entry and the devices the
// system has now, and lets ValidarLadoAudio judge them. On failure the text goes to mensaje, which
// may be null.
bool TForm59::ValidarDispositivosAudio(QString *mensaje)
{
    const std::unique_ptr<TDispositivosAudio> d = CrearDispositivosAudio();
    TDispositivosAudio *sistema = d.get();
    TLadoAudio entrada;
    entrada.entrada = true;
    entrada.guardado = LeerAjuste(QStringLiteral("FT8InDev"), QString());
    entrada.lista = Elementos(ComboBoxDispositivo);
    entrada.elegido = ComboBoxDispositivo->currentIndex();
    entrada.numSistema = int(sistema->Entradas().size());
    entrada.utilizable = [sistema](int n) { return sistema->EntradaUtilizable(n); };
    TLadoAudio salida;
    salida.entrada = false;
    salida.guardado = LeerAjuste(QStringLiteral("FT8OutDev"), QString());
    salida.lista = Elementos(ComboBoxSalida);
    salida.elegido = ComboBoxSalida->currentIndex();
    salida.numSistema = int(sistema->Salidas().size());
    salida.utilizable = [sistema](int n) { return sistema->SalidaUtilizable(n); };
    int dispositivo = -1;
    QString texto;
    // The output is checked only if the input passed, so texto belongs to the side that failed.
    const bool ok =
        ValidarLadoAudio(entrada, &dispositivo, &texto) && ValidarLadoAudio(salida, &dispositivo, &texto);
    if (mensaje)
        *mensaje = ok ? QString() : texto;
    return ok;
}

// ------------------------------------------------------ station, status log

void TForm59::CargarEstacion()
{
    // Filled only when empty, so a call or locator typed by the user survives the next showing.
    // The messages are rebuilt in either case.
    if (EditMiCall->text().isEmpty())
        EditMiCall->setText(LeerConfigIni(QStringLiteral("Callsign")).trimmed().toUpper());
    if (EditMiGrid->text().isEmpty())
        EditMiGrid->setText(LeerConfigIni(QStringLiteral("Locator")).trimmed().toUpper());
    ConstruirMensajes();
}

// Writes each line to the log file first and then to the memo, with one time reading for both.
// Without a memo the file still gets the line.
void TForm59::AnotarRegistro(const QString &texto)
{
    const QDateTime ahora = orv::NowLocal();
    AppendLogText(orv::ProgramFile(QStringLiteral("Orv_ft8.log")),
                  ahora.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + texto +
                      QStringLiteral("\r\n"),
                  2);
    if (!MemoLog)
        return;
    // The memo keeps its last 300 lines (its block limit).
    MemoLog->appendPlainText(ahora.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + texto);
    // With the focus in the log its view stays put, so new lines do not pull the text away from a
    // reader; the FocusOut case of eventFilter scrolls it down later.
    if (!MemoLog->hasFocus()) {
        // The caret goes to the last line, which shows from its start.
        MemoLog->moveCursor(QTextCursor::End);
        MemoLog->moveCursor(QTextCursor::StartOfBlock);
        MemoLog->verticalScrollBar()->setValue(MemoLog->verticalScrollBar()->maximum());
    }
}

void TForm59::TrazaArranqueFT8(const QString &texto)
{
    TrazaArranque(texto);
}

// Lightness runs from 0 to 255 and the limit is its middle: a grey background of 40 is dark, one
// of 240 is not.
bool TForm59::TemaOscuro() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

// -------------------------------------------------------------- handlers

bool TForm59::FormKeyDown(int tecla)
{
    // True tells eventFilter to swallow the key. F5 starts or stops capture, depending on whether
    // it is open, while F6 and F7 act as their buttons do.
    switch (tecla) {
    case Qt::Key_F5:
        if (CapturaAbierta())
            ButtonPararClick();
        else
            ButtonIniciarClick();
        return true;
    case Qt::Key_F6:
        ButtonHaltClick();
        return true;
    case Qt::Key_F7:
        ButtonTuneClick();
        return true;
    default:
        return false;
    }
}

void TForm59::ButtonIniciarClick()
{
    if (!CapturaAbierta())
        IniciarCaptura();
}

void TForm59::ButtonPararClick()
{
    PararCaptura();
}

void TForm59::CheckBoxComentSNRClick()
{
    GuardarAjuste(QStringLiteral("FT8ComentSNR"), TextoBooleanoFT8(CheckBoxComentSNR->isChecked()));
}

void TForm59::CheckBoxAutoRespuestaClick()
{
    FAutoRespuesta = CheckBoxAutoRespuesta->isChecked();
    GuardarAjuste(QStringLiteral("FT8AutoResp"), TextoBooleanoFT8(FAutoRespuesta));
}

void TForm59::CheckBoxSecuenciaEstandarClick()
{
    if (FInicializando)
        return;
    FSeqEstandar = CheckBoxSecuenciaEstandar->isChecked();
    GuardarAjuste(QStringLiteral("FT8SecuenciaEstandar"), TextoBooleanoFT8(FSeqEstandar));
    // Without the grid call, a grid call left active becomes the report.
    if (!FSeqEstandar && FMensajeActivo == 6)
        ActivarMensaje(1, true);
    ConstruirMensajes();
}

void TForm59::CheckBoxTXInmediatoClick()
{
    FTXInmediato = CheckBoxTXInmediato->isChecked();
    GuardarAjuste(QStringLiteral("FT8TXInmediato"), TextoBooleanoFT8(FTXInmediato));
}

void TForm59::CheckBoxPreguntarQSOClick()
{
    FPreguntarQSO = CheckBoxPreguntarQSO->isChecked();
    GuardarAjuste(QStringLiteral("FT8PreguntarQSO"), TextoBooleanoFT8(FPreguntarQSO));
}

void TForm59::CheckBoxMiravelClick()
{
    FMiravel = CheckBoxMiravel->isChecked();
    GuardarAjuste(QStringLiteral("FT8Miravel"), TextoBooleanoFT8(FMiravel));
    if (FInformes)
        FInformes->Activar(FMiravel);
    AnotarRegistro(QStringLiteral("Miravel: ") + OnOff(FMiravel));
}

void TForm59::CheckSoloCQClick()
{
    // Taken before the guard, so loading the stored value still sets the filter; the save, the
    // clearing and the notice are skipped then.
    FSoloCQ = CheckSoloCQ->isChecked();
    if (FCargandoFiltros)
        return;
    GuardarAjuste(QStringLiteral("FT8SoloCQ"), TextoBooleanoFT8(FSoloCQ));
    // Only switching the filter on empties the list; switching it off leaves the lines there.
    if (FSoloCQ) {
        VaciarListaRX();
        AnadirLineaQSO(QStringLiteral("RX limpio: solo se mostraran CQ"), QString(), QColor(), AhoraUTC());
    }
}

void TForm59::CheckMarcasClick()
{
    if (FCargandoFiltros)
        return;
    GuardarMarcas();
    AplicarMarcasChecks();
}

void TForm59::CheckBoxMotorProfundoClick()
{
    if (FCargandoFiltros)
        return;
    GuardarAjuste(QStringLiteral("FT8DeepEngine"), TextoBooleanoFT8(CheckBoxMotorProfundo->isChecked()));
    AnotarRegistro(QStringLiteral("Modo profundo: ") + OnOff(CheckBoxMotorProfundo->isChecked()) +
                   QStringLiteral("; DLL: ") +
                   (FDecodificarExtra ? QStringLiteral("OK") : QStringLiteral("NO")));
}

// ------------------------------------------------------- the marks' store

void TForm59::CargarMarcas()
{
    // A click handler called by one of the setChecked below would save a half-loaded set over the
    // stored one; the flag makes those handlers return.
    FCargandoFiltros = true;
    // With nothing stored, the deep engine starts on with more than two cores: 4 gives ON, 2 gives
    // OFF.
    CheckBoxMotorProfundo->setChecked(AjusteBooleano(LeerAjuste(
        QStringLiteral("FT8DeepEngine"), FNumCores > 2 ? QStringLiteral("1") : QStringLiteral("0"))));
    const struct {
        QCheckBox *caja;
        const char *valor;
    } marcas[] = {{CheckMarcarDXCC, "FT8MarkDXCC"},
                  {CheckMarcarPais, "FT8MarkPais"},
                  {CheckMarcarContinente, "FT8MarkContinente"},
                  {CheckMarcarBanda, "FT8MarkBanda"},
                  {CheckMarcarModo, "FT8MarkModo"}};
    for (const auto &m : marcas)
        m.caja->setChecked(AjusteBooleano(LeerAjuste(QLatin1String(m.valor), QStringLiteral("1"))));
    FCargandoFiltros = false;
    // Has to come after the flag is lowered, or it would return without writing. It puts the
    // defaults of missing settings into the store.
    GuardarMarcas();
    AnotarRegistro(QStringLiteral("Filtros cargados: DXCC=") + OnOff(CheckMarcarDXCC->isChecked()) +
                   QStringLiteral("; Pais=") + OnOff(CheckMarcarPais->isChecked()) +
                   QStringLiteral("; Continente=") + OnOff(CheckMarcarContinente->isChecked()) +
                   QStringLiteral("; Banda=") + OnOff(CheckMarcarBanda->isChecked()) +
                   QStringLiteral("; Modo=") + OnOff(CheckMarcarModo->isChecked()) +
                   QStringLiteral("; Profundo=") + OnOff(CheckBoxMotorProfundo->isChecked()));
}

void TForm59::GuardarMarcas()
{
    if (FCargandoFiltros)
        return;
    TLoteAjustesFT8 lote;
    GuardarAjuste(QStringLiteral("FT8DeepEngine"), TextoBooleanoFT8(CheckBoxMotorProfundo->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkDXCC"), TextoBooleanoFT8(CheckMarcarDXCC->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkPais"), TextoBooleanoFT8(CheckMarcarPais->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkContinente"), TextoBooleanoFT8(CheckMarcarContinente->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkBanda"), TextoBooleanoFT8(CheckMarcarBanda->isChecked()));
    GuardarAjuste(QStringLiteral("FT8MarkModo"), TextoBooleanoFT8(CheckMarcarModo->isChecked()));
    CerrarLoteAjustes(lote);
}

// ---------------------------------------------------- the waterfall's store

void TForm59::CargarOpcionesMuro()
{
    // The gain is a decimal number but the slider takes whole steps, so 2.6 becomes 3.
    TrackBarWF->setValue(
        int(std::lround(AjusteGananciaMuro(LeerAjuste(QStringLiteral("FT8WFGain"), QStringLiteral("0"))))));
    ComboBoxPaleta->setCurrentIndex(
        AjustePaletaMuro(LeerAjuste(QStringLiteral("FT8WFPal"), QStringLiteral("0"))));
    ComboBoxCalidadMuro->setCurrentIndex(
        AjusteCalidadMuro(LeerAjuste(QStringLiteral("FT8WFCalidad"), QStringLiteral("1"))));
    // Stored as a number of slots, from 1, while the box counts from 0: a stored 2 selects entry
    // 1, "2 ranuras". GuardarOpcionesMuro adds the 1 back.
    ComboBoxSlots->setCurrentIndex(
        AjusteRanurasMuro(LeerAjuste(QStringLiteral("FT8WFSlots"), QStringLiteral("1"))) - 1);
    AplicarOpcionesMuro();
}

void TForm59::GuardarOpcionesMuro()
{
    // The gain is written with "." like the clock offset, whatever the
    // user's locale, so that it always reads back.
    GuardarAjuste(QStringLiteral("FT8WFGain"), TextoDecimalFT8(TrackBarWF->value()));
    GuardarAjuste(QStringLiteral("FT8WFSlots"), QString::number(ComboBoxSlots->currentIndex() + 1));
    // Palette and quality are stored as plain list positions, so reordering the entries in
    // FormCreate would change what a saved value means.
    GuardarAjuste(QStringLiteral("FT8WFPal"), QString::number(ComboBoxPaleta->currentIndex()));
    GuardarAjuste(QStringLiteral("FT8WFCalidad"), QString::number(ComboBoxCalidadMuro->currentIndex()));
}
