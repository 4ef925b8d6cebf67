// The FT8/FT4 station window "Orv Desktop - FT8 / FT4": its frame (how it
// comes to life, shows, hides and goes away, in a fixed order of steps),
// its settings, its status log, its layout, fonts, theme, keys and help.
// Receive, decoding, the decode list, the QSO sequencer, transmit, the rig
// and the waterfall hang their work on the steps named here.
//
// The window is a top-level window of its own (its own taskbar entry). The
// main window creates it on first use and keeps it to the end of the
// program; closing it only hides it.
#pragma once

#include "ft8window/decode_sync.h"
#include "ft8window/ft8_audio_input.h"
#include "ft8window/ft8_bandas.h"
#include "ft8window/ft8_cadena_tx.h"
#include "ft8window/ft8_cascada.h"
#include "ft8window/ft8_codec_binding.h"
#include "ft8window/ft8_host.h"
#include "ft8window/ft8_informes.h"
#include "ft8window/ft8_lista_rx.h"
#include "ft8window/ft8_rutinas.h"
#include "ft8window/ft8_settings.h"
#include "ft8window/ft8_widgets.h"
#include "logcore/callsign_lookup.h"
#include "platform/ptt.h"
#include "rig/rig_espera_guarda.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <array>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPainter;
class QProgressBar;
class QPushButton;
class QSlider;
class QStandardItemModel;
class QTextEdit;
class QThread;
class QTimer;
class QTreeView;
class QVBoxLayout;
class QHBoxLayout;
class QBoxLayout;
class TEsperaHilo;

// Transmit state (the transmit chain owns it).
enum TEstadoTX { txLibre, txEsperando, txTransmitiendo };

class TForm59 : public QWidget
{
    Q_OBJECT
  public:
    // Creates the window and runs its creation sequence.
    explicit TForm59(QWidget *parent = nullptr);
    // Runs the teardown, which never waits more than 15 s for a decode.
    ~TForm59() override;

    // The main window's lookups, assigned every time it opens the window;
    // any of them may be unassigned.
    TPaisFunc PaisDeIndicativo;
    TPaisFunc DxccDeIndicativo;
    TPaisFunc PaisCBDeIndicativo;
    TPaisFunc ContinenteDeIndicativo;

    // ---------------------------------------------------------- helpers
    // One settings value; the default when it is missing.
    QString LeerAjuste(const QString &nombre, const QString &defecto) const;
    // Writes one settings value. A write that fails is noted once in the
    // status log (again only after a write has succeeded).
    void GuardarAjuste(const QString &nombre, const QString &texto);
    // One status line into Orv_ft8.log and the "Registro" memo. The text
    // is shown as plain text whatever it holds.
    void AnotarRegistro(const QString &texto);
    // One line of the program's start-up trace.
    static void TrazaArranqueFT8(const QString &texto);
    // The full save (on hiding and at teardown).
    void GuardarAjustes();
    void CargarVolumenes();
    void GuardarVolumenes();
    void CargarBandasPorModo();
    // The stored devices chosen again in both lists.
    void RestaurarDispositivosAudio();
    void GuardarDispositivosAudio();
    // The check before receive starts: false with the Spanish message.
    bool ValidarDispositivosAudio(QString *mensaje);
    // Own callsign and locator from config.ini into empty fields.
    void CargarEstacion();
    // True when the active palette is dark.
    bool TemaOscuro() const;

    // ----------------------------------------------------------- layout
    void RepartirPanelIzquierdo();
    void RepartirPanelInferior();
    void ColocarLeyenda();
    void CrearLeyenda();
    void RestaurarGeometria();
    void AjustarAAreaTrabajo();
    void TitulosGruposNegrita();
    // Widens the design's fixed widths and the smallest window where the
    // fonts in use need more room.
    void AjustarTamanosAFuentes();
    static void QuitarFuentePadre(QWidget *w);
    void AjustarRellenoTema();
    void AjustarMargenesTema();

    // --------------------------------------------------------- handlers
    void ComboBoxLetraRXChange();
    void ComboBoxLetraQSOChange();
    void ButtonAyudaClick();
    void ButtonIniciarClick();
    void ButtonPararClick();
    void CheckBoxComentSNRClick();
    void CheckBoxAutoRespuestaClick();
    void CheckBoxSecuenciaEstandarClick();
    void CheckBoxTXInmediatoClick();
    void CheckBoxPreguntarQSOClick();
    void CheckBoxMiravelClick();
    void CheckSoloCQClick();
    void CheckMarcasClick();
    void CheckBoxMotorProfundoClick();

    // Tests look at the help window instead of it being shown modally.
    using THookAyuda = std::function<void(QDialog &)>;
    static void SetAyudaHookForTests(THookAyuda hook);

    // ------------------------------------------- steps of the other parts
    // Receive: codec binding and audio capture (ft8_receive.cpp).
    virtual bool IniciarCaptura();
    virtual void PararCaptura();
    bool CapturaAbierta() const { return FActivo; }
    void CargarDLL();
    void CargarDLLProfunda();
    void ListarDispositivosAudio();
    // The capture notice: one filled block, copied and processed at once.
    void RecibirBloque(const int16_t *muestras, int n);
    void ProcesarAudio(int16_t *muestras, int n);
    // Slot clock and decode scheduling (ft8_decode_schedule.cpp).
    QDateTime AhoraUTC() const;
    double PeriodoRanura() const;
    double AdelantoDecode() const;
    QString TextoParidadTX(const QDateTime &T) const;
    void IniciarDecode();
    void DecodeHiloListo(const QString &Texto, const QDateTime &InicioUTC, uint32_t Ms, int Gen,
                         double Offset, QThread *Hilo);
    void AjustarSIC(uint32_t Ms);
    void IniciarDecodeProfundo(const QDateTime &InicioUTC);
    // Gen: the capture generation the deep decode started in; a result of
    // an earlier capture is dropped.
    void MostrarDecodesExtra(const QString &Texto, const QDateTime &InicioUTC, uint32_t Ms, int Gen,
                             QThread *Hilo);
    // The slot display and the check that capture still delivers (500 ms).
    void MostrarRanura();
    void VigilarCaptura();
    void UpDownDesfaseClick(bool arriba);
    void EditDesfaseUTCChange();
    // Decode intake.
    void MostrarDecodes(const QString &Texto, const QDateTime &InicioUTC, double Offset);
    void FusionarDecodesExtra(const QString &Texto, const QDateTime &InicioUTC, uint32_t Ms);
    // One pass of either engine into the list (profunda: the deep merge).
    void ProcesarPasada(const QString &Texto, const QDateTime &InicioUTC, double Offset, bool profunda,
                        uint32_t Ms);
    // QSO pane.
    void AnadirLineaQSO(const QString &texto, const QString &snr = QString(), const QColor &color1 = QColor(),
                        const QDateTime &hora = QDateTime(), const QColor &color2 = QColor());
    void VolcarTXPendiente(bool forzar);
    // Transmit chain (ft8_tx_ventana.cpp).
    virtual void ButtonHaltClick();
    // Stops transmitting for good: "Enable TX" off, a running transmission
    // or tune ended, an armed one dropped.
    void DetenerTX();
    virtual void ButtonTuneClick();
    // Starts the armed transmission (its start time has come).
    void IniciarTX();
    void FinalizarTX(bool forzado);
    // On hiding or destroying the window: the PTT released and a CAT
    // release waited for a bounded time; the operator is told when the
    // radio did not confirm it.
    void SoltarPTTAlCerrar();
    void AvisarFrecuenciaTX();
    void ActualizarFrecuenciaTX();
    // The typed TX frequency committed (leaving the box or Enter).
    void ConfirmarFrecuenciaTX();
    void CheckBoxFijarTXClick();
    void ComboBoxParidadChange();
    void TrackBarTXChange();
    void TrackBarRXChange();
    void ActualizarEstadoTX();
    void MostrarNivel(int nivel, bool transmitiendo);
    void PaintBoxNivelPaint(QPainter &p);
    // Rig, push-to-talk and bands (ft8_rig_ventana.cpp).
    void CargarBandas();
    void LeerConfigPTT();
    bool CATConectado() const;
    void AplicarBanda(int indice);
    void ComboBoxBandaChange();
    void ComboBoxModoChange();
    void CancelarQSOPorBanda();
    // Forgets the contact under way: the DX box, its frequency, reports,
    // messages sent and the pending answers; the transmitter is left alone.
    void OlvidarQSO();
    void VigilarFrecuenciaCAT();
    void ActualizarEstadoCAT();
    // A CAT link that came up since the window showed gets the band the
    // window shows, and one opened again gets it when the radio is found
    // off that band (a rigctld started again may have reset it).
    void SeguirEnlaceCAT();
    // The rig's band guard asked for the signal we send (dial plus audio,
    // with its width, on upper sideband) on the band the window shows.
    TVeredictoBanda GuardaBandaTX() const;
    // The rig read in another mode than upper sideband: it is set to it
    // (data USB from a data mode) once for the keying; false when it could
    // not be asked.
    bool PedirModoUSB(int leido);
    // The audio frequency of what goes out (or would): TUNE's carrier, the
    // encoded message's, else the TX frequency box.
    int AudioSenalTX() const;
    // The outcome of the band's tuning once the radio carried it out or
    // refused it: "Frecuencia enviada" only for the first.
    void SeguirSintonia();
    // A transmission on the air (TUNE too) stops when the guard no longer
    // lets it go on (the dial moved off the band, or it cannot be read);
    // a "TX bloqueado" of the guard goes once the rig may be keyed again.
    void VigilarBandaTX();
    // Stops a transmission about to start or running because the guard
    // said no, with its reason.
    void BloquearPorBanda(const QString &motivo);
    // "20M", the band the list shows; empty for none.
    QString NombreBandaElegida() const;
    void Timer1Timer();
    void TimerTXTimer();
    void TimerCATTimer();
    // Decode list (ft8_lista_ventana.cpp).
    void CargarMarcas();
    void GuardarMarcas();
    void AplicarMarcasChecks();
    void AjustarFuenteLista();
    void AjustarColumnasLista();
    void CentrarCabeceras();
    TOpcionesMarcas OpcionesMarcas() const;
    bool MarcaPendiente(int fila, int subItem) const;
    bool FilaPendiente(int fila) const;
    void ButtonLimpiarRXClick();
    void VaciarListaRX();
    QString PaisCacheado(const QString &indicativo);
    QString DxccCacheado(const QString &indicativo);
    QString ContinenteCacheado(const QString &indicativo);
    QString BandaActual() const;
    QString ModoActual() const;
    void AsegurarTrabajados();
    void ReconstruirTrabajados();
    bool DxccTrabajado(const QString &v, const QString &banda, const QString &modo);
    bool ContinenteTrabajado(const QString &v, const QString &banda, const QString &modo);
    bool IndicativoTrabajado(const QString &v, const QString &banda, const QString &modo);
    bool EsMensajeEntreOtros(int fila) const;
    bool EsMensajePropio(const QString &mensaje) const;
    int FrecuenciaDialInforme() const;
    bool EsVigilada(const QString &indicativo) const;
    void AlternarVigilada(const QString &indicativo);
    void QuitarVigilada(const QString &indicativo);
    void MarcarVigiladaEnLista(const QString &indicativo, bool on);
    bool AvisoVigiladaCQ(const QString &indicativo, const QString &mensaje, const QString &snrTexto,
                         const QDateTime &hora);
    // The time of a row's caption on today's date of the window clock.
    QDateTime HoraDeFila(int fila) const;
    // Selection, double click and right click on a row (-1: none).
    void ListView1SelectItem(int fila);
    void ListView1DblClick();
    void ListView1Enter();
    void ListView1RightClick(int fila);
    // The decode list's widget side: a delegate for the drawing.
    void InstalarDelegadoLista();
    // QSO sequencer and message slots.
    void ActivarMensaje(int slot, bool reprogramar);
    void ConstruirMensajes();
    bool AmbosIndicativosCB() const;
    bool SecuenciaEstandarActiva() const;
    void EditLibreChange();
    // The slots of the set in use for each step of the exchange.
    int MensajeLlamada() const;
    int MensajeInforme() const;
    int MensajeRInforme() const;
    int MensajeRR73() const;
    int Mensaje73() const;
    // Rank 1..4 of the report, R-report, RR73 and 73 slots; 0 for the rest.
    int OrdenEnSecuencia(int slot) const;
    bool MensajeHabilitado(int slot) const;
    bool MensajeUtilizable(int slot) const;
    QString MensajeActivoTexto() const;
    // Colours of the six "Secuencia de TX" rows: active, sent, other.
    void PintarSecuencia();
    // QSO sequencer (ft8_secuenciador.cpp).
    void DetenerPorDXOcupado();
    void ProcesarRespuesta(const QString &emisor, const QString &mensaje, const QString &snr, int frecuencia);
    void SecuenciarCB(const QString &emisor, const QString &mensaje);
    void SeleccionarDX(const QString &indicativo, const QString &mensaje, const QString &snr,
                       const QString &hora, qint64 ranura);
    void SeleccionarDXDeLista(int fila);
    void ContestarDX();
    bool CambiarTXEnElAire();
    void ProgramarTX();
    void AvanzarMensaje(int slot);
    void EditEstacionChange();
    // What the end of a transmission means for the QSO (not for TUNE).
    void ReglasFinTX(bool forzado);
    // The RR73 wait: the QSO closes P + 3 s after our RR73 ended.
    void VigilarRR73();
    void ButtonTxClick(int tag);
    void CheckTxClick(int tag);
    void ButtonLimpiarQSOClick();
    void CheckBoxEnableTXClick();
    void ActualizarIntentos();
    // Ticks or unticks "Enable TX" and runs its click handler, as a click
    // would.
    void MarcarEnableTX(bool on);
    // QSO pane, completion and logging (ft8_qso_log.cpp).
    void AnotarTXEnQSO(const QString &texto, const QDateTime &hora);
    void FinalizarQSO(bool guardarYa);
    void QSOCompletado();
    // True when the log took the QSO.
    bool GuardarQSOEnLog(bool reintento = false);
    void VolverACQ();
    // The pane line under the caret answered as a double click does.
    void MemoQSODblClick();
    void ButtonLimpiarTXClick();
    void ButtonCopiarTXClick();
    void ButtonGuardarQSOClick();
    // The half-second timer's QSO duties: the RR73 wait, the pending
    // question, a refused add tried again.
    void TimerQSO();
    // Dial frequency of a band of the window's band table for the mode
    // (index 0..14; 5 "20M").
    static int FrecuenciaDialBanda(int indice, bool ft8);
    static QString NombreBanda(int indice);
    // Transmit chain.
    // The running transmission is confirmed on the air: the sent mark,
    // the pane's "TX <" line and TransmisionEmpezada.
    // A QSO complete on both sides (reports exchanged, the DX's final
    // received) whose 73 from us will not go out is completed all the
    // same (half-second timer).
    void CompletarSin73();
    void AnotarEnAire();
    bool PTTDisponible() const;
    void SeguirFrecuenciaDX();
    bool CodificarMensajeTX();
    QDateTime CalcularInicioTX(const QDateTime &ahora) const;
    void AnadirInforme(const QString &indicativo, const QString &locator, qint64 frecuenciaHz, int snr,
                       const QDateTime &hora);
    void MarcarMuro(int frecuencia, QRgb color);
    // Waterfall (ft8_cascada_ventana.cpp).
    void InicializarMuro();
    void RedimensionarMuro();
    void CargarOpcionesMuro();
    void GuardarOpcionesMuro();
    void AplicarOpcionesMuro();
    void LimpiarMuro();
    void AlimentarMuro(const int16_t *muestras, int n);
    void CambiarCalidadMuro(int item);
    void CalcularSaltoMuro();
    void PintarMuro(QPainter &p);
    void DibujarEscalaMuro(QPainter &p);
    // Writes the picture as the screen shows it; false with the reason.
    bool GuardarImagenMuro(const QString &ruta, QString *error);
    void TrackBarWFChange();
    void ComboBoxCalidadMuroChange();
    void ComboBoxPaletaChange();
    void ComboBoxSlotsChange();
    void CheckBoxCongelarClick();
    void ButtonCapturaClick();
    void PaintWaterfallMouseDown(Qt::MouseButton boton, int x);
    void PaintWaterfallMouseMove(Qt::MouseButtons botones, int x);
    void PaintWaterfallMouseUp(Qt::MouseButton boton, int x);
    // The transmit chain's side of the waterfall.
    int FrecuenciaTX() const;
    virtual void FijarFrecuenciaDXDesdeMuro(int x);
    virtual void FijarFrecuenciaTXDesdeMuro(int x, bool rearmar);
    // Reception reports (ft8_informes_ventana.cpp).
    void TimerPSKTimer();
    // The report endpoint from the settings FT8InformesHost and
    // FT8InformesPuerto.
    std::unique_ptr<TSalidaInformes> SalidaInformesConfigurada();

    // ------------------------------------------------------------ state
    bool FInicializando = false;
    int FNumCores = 1;
    // Set while no main decode runs; decode threads hold it too.
    std::shared_ptr<TEventoManual> FDecodeDone;
    int FRxGanancia = 100;
    int FTxGanancia = 60;
    int FBandaFT8 = 5;
    int FBandaFT4 = 5;
    int FLetraRX = 9;
    QColor FColorTextoMemo;
    // Options loaded here and used by their parts.
    bool FAutoRespuesta = true;
    bool FSeqEstandar = true;
    bool FTXInmediato = false;
    bool FPreguntarQSO = true;
    bool FMiravel = true;
    bool FSoloCQ = false;
    bool FCargandoFiltros = false;
    double FDesfaseUTC = 0;
    // Capture and decoding.
    bool FActivo = false;
    QThread *FDecodeThread = nullptr;
    QThread *FExtraThread = nullptr;
    std::shared_ptr<TBibliotecaCodec> FDLL;
    std::shared_ptr<TBibliotecaCodec> FDLLExtra;
    // Entry points of the main library (null: not available).
    Tft8dCreate FCreate = nullptr;
    Tft8dDestroy FDestroy = nullptr;
    Tft8dReset FReset = nullptr;
    Tft8dProcess FProcess = nullptr;
    Tft8dDecode FDecode = nullptr;
    Tft8dEncode FEncode = nullptr;
    Tft8dEncodeFree FEncodeFree = nullptr;
    Tft8dEncodeNonStd FEncodeNonStd = nullptr;
    Tft8dSetSic FSetSIC = nullptr;
    // Entry points of the deep library.
    Tft8dCreate FCrearExtra = nullptr;
    Tft8dDestroy FDestruirExtra = nullptr;
    Tft8dReset FResetExtra = nullptr;
    Tft8dProcess FProcesarExtra = nullptr;
    Tft8dDecode FDecodificarExtra = nullptr;
    Tft8dEncode FCodificarExtra = nullptr; // optional
    // The running capture source; null while capture is closed.
    std::unique_ptr<TEntradaAudio> FEntrada;
    std::vector<int16_t> FCopiaAudio;
    // Slot clock (slot indexes count from the Unix epoch, so midnight is
    // an ordinary slot change).
    int FProtocolo = 1;
    void *FDecoder = nullptr;
    bool FSlotIniciada = false;
    qint64 FSlotIndex = 0;
    QDateTime FSlotInicioUTC;
    std::vector<int16_t> FSlotAudio;
    int FSlotAudioLen = 0;
    int FAudioDesde = 0;
    int FMuestrasRanura = 0;
    qint64 FPreDecodeIndex = 0;
    bool FPreDecodeHecho = true;
    bool FPrimerSlot = false;
    double FOffsetDecode = 0;
    // The handle in the decode thread was handed over at the slot boundary
    // (else at the early-decode point): the next handle is caught up with
    // the new slot's stored audio only in the first case.
    bool FDecodeEnBorde = false;
    int FDecodeGen = 0;
    // Advanced at every start and stop of capture; a deep result carries it.
    int FGenCaptura = 0;
    bool FDecodePendiente = false;
    uint32_t FUltimoDecodeTick = 0;
    bool FHuboDecode = false;
    bool FSICActiva = true;
    void *FDecoderExtra = nullptr;
    int FProtocoloExtra = -1;
    bool FTurnoExtra = false;
    // How the deep thread waits after the slot change.
    std::shared_ptr<TEsperaHilo> FEsperaProfunda;
    // A decoder handle could not be made after a decode: tried again at
    // every block, reported once.
    bool FFalloDecoder = false;
    // Capture watch: tick of the last block and whether a silence was
    // reported.
    uint32_t FUltimoBloqueTick = 0;
    bool FCapturaMuda = false;
    // Transmit.
    TEstadoTX FEstadoTX = txLibre;
    // Start of the armed transmission (invalid when none) and the parity
    // choice of ComboBoxParidad (0 Auto, 1 Par, 2 Impar).
    QDateTime FInicioRanura;
    int FParidad = 0;
    bool FAutoTX = false;
    bool FTuneActivo = false;
    TPTTModo FPTTModo = pttVox;
    // Message slots and the QSO under way.
    TMensajes FMensajes;
    QString FReporte = QStringLiteral("-10");
    bool FActualizandoTX = false;
    int FMensajeActivo = 0;
    // Slots sent at least once in this QSO.
    std::array<bool, 7> FEnviados{};
    int FParidadTX = -1;
    bool FDXRespondio = false;
    bool FTXManual = false;
    bool FBestPend = false;
    QString FBestCall, FBestMsg;
    int FBestSNR = 0;
    int FBestFreq = 0;
    QString FReporteRec;
    QString FUltimoDX;
    int FSinRespuesta = 0;
    int FReintentosRR73 = 0;
    bool FRR73Pendiente = false;
    uint32_t FRR73Tick = 0;
    // Start of the QSO; invalid while unset.
    QDateTime FQSOInicio;
    qint64 FRanuraRecibida = -1;
    bool FRespuestaCQ = false;
    bool FQSOEnEspera = false;
    // Completion: the last completed call and the question still to ask.
    QString FQSOCompletadoDX;
    bool FPreguntaPendiente = false;
    // A QSO the log refused: kept for "Guardar QSO"; one retry after the
    // double-add guard has passed.
    bool FAltaPendiente = false;
    uint32_t FAltaReintentoTick = 0;
    TQSOFT8 FQSORechazado;
    // The parked "TX <" line.
    bool FTXLogPendiente = false;
    QString FTXLogTexto;
    QDateTime FTXLogHora;
    uint32_t FTXLogTick = 0;
    // One entry per pane line: SNR text and time stamp (ms).
    QStringList FMemoSNR, FMemoHora;
    // Transmit chain state the sequencer reads.
    qint64 FUltimoSlotTX = -1;
    bool FTXCompleto = false;
    QDateTime FSlotFinTX;
    QString FErrorTX;
    QString FTextoTX;
    bool FCerrandoTX = false;
    // Last dial frequency known from the rig (Hz); 0 = none.
    int FUltimaFrecuenciaCAT = 0;
    // One transmission from its start to its end: output, PTT, watchdog.
    std::unique_ptr<TCadenaTX> FCadenaTX;
    // The transmit audio at 12000 Hz (silence then tones).
    std::vector<int16_t> FTXBuf;
    // The mode FTXBuf was encoded for: 1 FT8, 0 FT4, -1 none; and the
    // audio frequency of its lowest tone (Hz).
    int FProtocoloTXBuf = -1;
    int FAudioTXBuf = 0;
    // Where the last transmission on the air went out (dial plus audio,
    // Hz) while CAT told the dial; 0 = not known.
    qint64 FFrecuenciaUltimaTX = 0;
    // A transmission was stopped because the rig is off the band: the
    // "TX bloqueado" it left goes once the rig is back.
    bool FBloqueoBanda = false;
    // The armed transmission waits for our tuning to be carried out (the
    // guard said so at its start time).
    bool FEsperaSintoniaTX = false;
    // The one wait and cut around the band guard, shared with the digital
    // modes window; TimerTX looks again while a start waits.
    TEsperaGuarda *FEsperaGuarda = nullptr;
    // Upper sideband was asked again for the keying waiting to start.
    bool FModoUSBPedido = false;
    // The message slot FTXBuf carries, -1 none: the slot on the air while a
    // transmission runs, though the active slot may have moved on (the
    // DX's answer decoded meanwhile).
    int FSlotTX = -1;
    // The DX of a QSO complete on both sides while our 73 is pending.
    QString FQSOHechoDX;
    // The DX of the QSO whose automatic transmission a rig too slow for
    // the slot stopped: its replies are still read (its final completes
    // the QSO), though nothing is armed by them.
    QString FSeguirDX;
    // What the chain last wrote to LabelEstadoTX during a start.
    QString FEstadoCadena;
    bool FAvisoTXFreq = false;
    bool FActualizandoFreqTX = false;
    // The level meter: value, kind and colour shown.
    int FNivelValor = 0;
    bool FNivelEsTX = false;
    QColor FNivelColor = QColor(1, 2, 3);
    // Push-to-talk as last read, and the label text last logged.
    TConfigPTT FConfigPTT;
    QString FUltimoPTT;
    // Bands: the list being filled, the dial watch, the rig panel's
    // stay-on-top style taken away by the auto-connect.
    bool FCargandoBandas = false;
    TVigiaDial FVigiaDial;
    bool FPanelRigSinEncima = false;
    // The rig client the window's band was last sent to (null: none since
    // the window showed), and how many times its link had been opened then.
    QPointer<TOmniRigX> FRigBandaAplicada;
    int FAperturasCAT = 0;
    // The band's tuning sent and not yet carried out (its write on the
    // link, and the frequency); the refusal of the last one, said on the
    // band line until the next band change.
    quint64 FSintoniaNumero = 0;
    qint64 FSintoniaHz = 0;
    QString FSintoniaRechazada;
    int FDXFreq = 1500;
    // Decode list: chosen row (-1 none), selection events held off.
    int FItemSeleccionado = -1;
    bool FSuppressSelect = false;
    bool FVolviendoFoco = false;
    // The pointer is over the list: new decodes do not scroll it (the row
    // aimed at stays under the pointer) while it moves or has rested there
    // for less than kListaQuietaMs; the list catches up when the pointer
    // leaves or has rested longer (a pointer forgotten over the list does
    // not hold it).
    bool FPunteroEnLista = false;
    bool FListaPorBajar = false;
    uint32_t FPunteroMovidoTick = 0;
    static constexpr uint32_t kListaQuietaMs = 3000;
    bool ListaQuieta() const;
    void SeguirListaQuieta();
    void BajarListaAlFinal();
    TModeloListaRX *ModeloLista = nullptr;
    TCachePais FPaises, FDxcc, FContinentes;
    TIndiceTrabajados FTrabajados;
    int FDXCCBandaRows = -1;
    uint64_t FRevisionTrabajados = 0;
    QStringList FVigiladas;
    QString FVigiladaCQCall;
    QDateTime FVigiladaCQHora;
    // Column widths measured so far and the rows they cover.
    int FFilasMedidas = 0;
    int FAnchosLista[4] = {0, 0, 0, 0};
    QString FFuenteMedida;
    // Lines of decode text that could not be read.
    int FLineasIlegibles = 0;
    // Waterfall and reception reports.
    TMuroAgua FMuro;
    bool FWFReady = false;
    bool FArrastreTX = false;
    bool FTXFreqFuera = false;
    std::unique_ptr<TEmisorInformes> FInformes;

    // --------------------------------------------------------- controls
    // Bottom.
    QWidget *PanelInferior = nullptr;
    QGroupBox *GroupSincro = nullptr, *GroupEstado = nullptr, *GroupAudio = nullptr;
    QLabel *LabelUTC = nullptr;
    QProgressBar *ProgressBarRanura = nullptr;
    QLabel *LabelEstadoGlobal = nullptr, *LabelIntentos = nullptr;
    QPushButton *ButtonIniciar = nullptr, *ButtonParar = nullptr;
    QLabel *LabelModo = nullptr, *LabelEntrada = nullptr, *LabelSalida = nullptr;
    QComboBox *ComboBoxModo = nullptr, *ComboBoxDispositivo = nullptr, *ComboBoxSalida = nullptr;
    TPaintBox *PaintBoxNivel = nullptr;
    QLabel *LabelNivel = nullptr, *LabelVolRX = nullptr, *LabelVolTX = nullptr;
    QSlider *TrackBarRX = nullptr, *TrackBarTX = nullptr;
    // Right.
    QWidget *PanelDerecha = nullptr;
    QGroupBox *GroupEstacion = nullptr;
    QLineEdit *EditMiCall = nullptr, *EditMiGrid = nullptr, *EditDX = nullptr;
    QLabel *LabelDXGrid = nullptr, *LabelDXSNR = nullptr, *LabelDXPais = nullptr;
    QGroupBox *GroupSecuencia = nullptr;
    TIndicador *ShapeTx1 = nullptr, *ShapeTx2 = nullptr, *ShapeTx3 = nullptr, *ShapeTx4 = nullptr,
               *ShapeTx5 = nullptr, *ShapeTx6 = nullptr;
    QCheckBox *CheckTx1 = nullptr, *CheckTx2 = nullptr, *CheckTx3 = nullptr, *CheckTx4 = nullptr,
              *CheckTx5 = nullptr, *CheckTx6 = nullptr;
    QLabel *LabelTx1 = nullptr, *LabelTx2 = nullptr, *LabelTx3 = nullptr, *LabelTx4 = nullptr,
           *LabelTx5 = nullptr;
    QLineEdit *EditLibre = nullptr;
    QPushButton *ButtonTx1 = nullptr, *ButtonTx2 = nullptr, *ButtonTx3 = nullptr, *ButtonTx4 = nullptr,
                *ButtonTx5 = nullptr, *ButtonTx6 = nullptr;
    QGroupBox *GroupControl = nullptr;
    QCheckBox *CheckBoxEnableTX = nullptr;
    QPushButton *ButtonHalt = nullptr;
    QComboBox *ComboBoxParidad = nullptr;
    QLabel *LabelPTT = nullptr, *LabelEstadoTX = nullptr;
    QGroupBox *GroupInformeFreq = nullptr;
    QLineEdit *EditReporte = nullptr, *EditFreq = nullptr, *EditDesfaseUTC = nullptr;
    QCheckBox *CheckBoxFijarTX = nullptr;
    TUpDown *UpDownDesfase = nullptr;
    QGroupBox *GroupAutomatico = nullptr;
    QCheckBox *CheckBoxAutoRespuesta = nullptr, *CheckBoxSecuenciaEstandar = nullptr,
              *CheckBoxNoDetenerDX = nullptr, *CheckBoxTXInmediato = nullptr;
    QGroupBox *GroupGuardar = nullptr;
    QCheckBox *CheckBoxComentSNR = nullptr, *CheckBoxPreguntarQSO = nullptr;
    QGroupBox *GroupRegistro = nullptr;
    QPlainTextEdit *MemoLog = nullptr;
    // Left.
    QWidget *PanelIzquierda = nullptr;
    QGroupBox *GroupFrecuencia = nullptr;
    QComboBox *ComboBoxBanda = nullptr;
    QPushButton *ButtonTune = nullptr, *ButtonAyuda = nullptr;
    QLabel *LabelFreqInfo = nullptr;
    QWidget *PanelRXBar = nullptr;
    QGroupBox *GroupVentanaRX = nullptr, *GroupMotor = nullptr, *GroupFiltros = nullptr,
              *GroupServicios = nullptr;
    QCheckBox *CheckSoloCQ = nullptr;
    QComboBox *ComboBoxLetraRX = nullptr;
    QCheckBox *CheckBoxMotorProfundo = nullptr;
    QCheckBox *CheckMarcarDXCC = nullptr, *CheckMarcarContinente = nullptr, *CheckMarcarModo = nullptr,
              *CheckMarcarPais = nullptr, *CheckMarcarBanda = nullptr;
    QCheckBox *CheckBoxMiravel = nullptr;
    QTreeView *ListView1 = nullptr;
    QWidget *PanelAguaZona = nullptr;
    QGroupBox *GroupAgua = nullptr;
    TPaintBox *PaintWaterfall = nullptr, *PaintEscala = nullptr;
    QGroupBox *GroupOpcionesMuro = nullptr;
    QLabel *LabelAguaFreq = nullptr;
    QSlider *TrackBarWF = nullptr;
    QComboBox *ComboBoxCalidadMuro = nullptr, *ComboBoxPaleta = nullptr, *ComboBoxSlots = nullptr;
    QCheckBox *CheckBoxCongelar = nullptr;
    QPushButton *ButtonCaptura = nullptr;
    QWidget *PanelQSOZona = nullptr;
    QGroupBox *GroupQSO = nullptr;
    QTextEdit *MemoQSO = nullptr;
    QWidget *PanelQSOBoton = nullptr;
    QComboBox *ComboBoxLetraQSO = nullptr;
    QPushButton *ButtonLimpiarTX = nullptr, *ButtonLimpiarRX = nullptr, *ButtonLimpiarQSO = nullptr,
                *ButtonGuardarQSO = nullptr, *ButtonCopiarTX = nullptr;
    QWidget *PanelLeyenda = nullptr;
    // Timers.
    QTimer *Timer1 = nullptr, *TimerTX = nullptr, *FTimerCAT = nullptr, *FTimerPSK = nullptr;

  signals:
    // A transmission went on the air (its slot start and text).
    void TransmisionEmpezada(const QDateTime &inicio, const QString &mensaje);
    // The transmitter was keyed (on) or released, and how ("VOX",
    // "COM5 RTS", "CAT").
    void PTTCambiado(bool on, const QString &como);
    // A finished QSO was handed to the log: added or refused, ten texts.
    void QSOEntregado(bool guardado, const QStringList &textos);
    // Every pass of decoded text as the intake receives it: the main pass
    // with its offset, or the deep pass (profunda, offset 0).
    void PasadaDecodes(const QString &texto, const QDateTime &inicio, double offset, bool profunda);

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *obj, QEvent *event) override;

  private:
    void FormCreate();
    void FormShow();
    void FormHide();
    void FormResize();
    void FormDestroy();
    // Keys F5, F6 and F7 wherever the focus is in the window.
    bool FormKeyDown(int tecla);

    // Builds the controls with their names and captions.
    void ConstruirControles();
    void ConstruirPanelInferior();
    void ConstruirPanelDerecha();
    void ConstruirPanelIzquierda();
    void ConectarControles();
    void ConectarControlesTX();
    // The chain's settings from the window's controls.
    void ConfigurarCadenaTX();
    // A transmission of the chain ended (its own end, the slot end, the
    // watchdog or the operator).
    void AlFinCadenaTX(bool forzado, bool completo, bool tune);
    // A transmission that came out cut (the slot end before its audio was
    // done) or in pieces is said in the status log and the QSO pane.
    void AvisarTXCortado(bool forzado);
    // The start went wrong: the window back to idle with the chain's text.
    void AbortarInicioTX(bool autoOff);
    void LlenarCombosLetra();
    void ColorearMemoQSO();
    // Colours of the slot controls show in every style.
    void FuerzaColoresPropios();

    void CerrarLoteAjustes(TLoteAjustesFT8 &lote);
    void NotarFalloAjuste(const QString &que);

    // Steps of the other parts without a name of their own.
    void ReiniciarEstadoQSO();
    void IniciarInformes();
    void DestruirDecoderProfundo();
    // Receive helpers.
    void PonerEstadoGlobal(const QString &texto, const QColor &color);
    void ReiniciarRelojRanuras();
    // Makes the next main handle after a decode and catches it up; false
    // when the codec could not make one.
    bool HacerDecoderNuevo();
    void AvanzarGeneracion();
    bool PanelRigPresente() const;
    void PanelRigEncima();

    // Layouts whose spacing follows the theme.
    QBoxLayout *layoutVentana_ = nullptr;
    QBoxLayout *layoutCentro_ = nullptr;
    QBoxLayout *layoutIzquierda_ = nullptr;
    QBoxLayout *layoutDerecha_ = nullptr;
    QBoxLayout *layoutInferior_ = nullptr;
    // Gaps of the left column that come off the split (light theme).
    int margenesIzquierda_ = 0;
    QGroupBox *leyendaListaRX_ = nullptr;
    QGroupBox *leyendaMiTX_ = nullptr;
    bool creado_ = false;
    bool errorAjusteAnotado_ = false;
};

// The FT8/FT4 window of the process; null until it is first opened and
// again once its teardown has begun.
extern TForm59 *Form59;
