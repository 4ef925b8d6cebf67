// The digital modes window: its three modem components (VARI receives and
// transmits, VARI2 and VARI3 scan), the views of what VARI hears, the
// handlers of the engine's events and of the operator's signal controls,
// the mode and speed lists, the ON/OFF, AFC and TX buttons, the function
// keys, the report switch, band presets and frequency memories, and the
// receive terminal with the contact data fields.
#pragma once

#include "digimodes/kalvi64_ctl.h"
#include "digimodes/klv_views.h"
#include "digimodes/macro_colors.h"
#include "platform/ptt.h"
#include "rig/rig_espera_guarda.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TForm14;
class TForm39;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTextEdit;
class QTimer;

namespace orv
{
class TMacroControl;
class TSmartScan;
} // namespace orv

// The engine's S/N value as the window shows and compares it: the low byte
// as a signed number, 0..37 shown as -26..11, anything else unchanged.
int SnToDb(int sn);

// Appends one line "yyyy-mm-dd hh:nn:ss  text" to Orv_kalvi64.log next to
// the program, through the program's log writer (size limit, move-aside).
void AppendKalvi64Log(const QString &text);

// A keying that failed, with the message the operator is shown.
struct EPTTVentana : std::runtime_error {
    explicit EPTTVentana(const QString &texto);
    QString Texto;
};

class TForm11_64 : public QDialog
{
    Q_OBJECT

  public:
    // Creates the three modem components; raises EKalvi64Error when the
    // library cannot be loaded or bound.
    explicit TForm11_64(QWidget *parent = nullptr);
    ~TForm11_64() override;

    // The modem diagnostic log.
    static void LogKalvi64(const QString &text) { AppendKalvi64Log(text); }

    // Keys (true) or releases the transmitter the way the push-to-talk
    // selector says at that moment (Vox, a serial line or CAT); a release
    // undoes the keying the way it was made. A failure is reported by
    // raising. Tests may put their own in place.
    std::function<void(bool)> PushToTalk;

    TKalvi *VARI = nullptr;
    TKalvi *VARI2 = nullptr;
    TKalvi *VARI3 = nullptr;
    int MainKalviHandle = 0;

    QTextEdit *RichEdit1 = nullptr; // received text
    QTextEdit *RichEdit2 = nullptr; // transmit buffer
    TXKlvView *VIEW = nullptr;
    TXKlvView *XKlvView1 = nullptr;
    TXKlvLvl *LEVEL = nullptr;
    QLabel *Label4 = nullptr, *Label7 = nullptr, *Label9 = nullptr, *Label11 = nullptr, *Label12 = nullptr,
           *Label14 = nullptr, *Label28 = nullptr, *Label37 = nullptr;
    QFrame *Shape1 = nullptr;
    QProgressBar *S_Meter = nullptr;
    QPushButton *BtnTX = nullptr, *BtnTune = nullptr, *btnAFC = nullptr;
    QButtonGroup *GrupoTx = nullptr;
    QLabel *Panels[11] = {}; // Panel25 .. Panel35
    QSlider *TrackBar1 = nullptr, *TrackBar2 = nullptr, *TrackBar3 = nullptr, *TrackBar4 = nullptr,
            *TrackBar5 = nullptr;
    QComboBox *WaveView = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *SetNotch1 = nullptr, *DeleteallNotches1 = nullptr;
    QTimer *Timer2 = nullptr, *Timer3 = nullptr, *Timer5 = nullptr;

    // The shell.
    QComboBox *CBMode = nullptr, *CBSpeed = nullptr, *Frecuencia = nullptr;
    QPushButton *BtnActive = nullptr, *BtnSCN = nullptr, *SpeedButton17 = nullptr, *SpeedButton18 = nullptr;
    // "Añadir QSO" and "ABRIR": the hand-over and the report map page.
    QPushButton *SpeedButton8 = nullptr, *SpeedButton15 = nullptr;
    QPushButton *Button2 = nullptr; // hidden: one single-tone burst
    QCheckBox *CheckBox1 = nullptr; // reception reports
    // Frequency memories M1..M6.
    QPushButton *Button1 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
                *Button6 = nullptr, *Button7 = nullptr;
    // Contact data: callsign, name, locator, city, country, exchange.
    QLineEdit *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr,
              *Edit7 = nullptr;
    // Memo3 holds the lines of the default macro file read at show.
    QTextEdit *TXWindow = nullptr, *Memo3 = nullptr;
    // SmartScan's hit list, its two sweep positions and the hidden labels
    // of the threshold and the second position.
    QPlainTextEdit *Memo4 = nullptr;
    QProgressBar *ProgressBar1 = nullptr, *ProgressBar2 = nullptr;
    QLabel *Label38 = nullptr, *Label39 = nullptr;
    QLabel *Label34 = nullptr;
    // The twelve macro buttons (macro 1 SpeedButton1 ... macro 12
    // SpeedButton14) on their panels (Panel21, Panel10 ... Panel20), and
    // "Limpia QSO".
    QToolButton *MacroBotones[12] = {};
    QFrame *MacroPaneles[12] = {};
    QPushButton *SpeedButton3 = nullptr;
    QTimer *Timer1 = nullptr, *ScanTimer = nullptr;
    // The macros' clicks, the <AUTO> repeat with its one-second timer, and
    // every cancel of it.
    std::unique_ptr<orv::TMacroControl> Macros;
    // The two scanners and their hit tables.
    std::unique_ptr<orv::TSmartScan> Scan;
    // Popups: the receive terminal's data menu, the memories', the
    // transmit buffer's, and one attached to no control.
    QMenu *PopupMenu2 = nullptr, *PopupMemorias = nullptr, *PopupTx = nullptr, *PopupMenu5 = nullptr;
    QAction *Indicativo1 = nullptr, *Nombre1 = nullptr, *Locator1 = nullptr, *Ciudad1 = nullptr,
            *Pas1 = nullptr, *Intercambio1 = nullptr, *MenuItem1 = nullptr, *Editar1 = nullptr,
            *Borrar1 = nullptr, *Limpiar1 = nullptr, *Limpiar2 = nullptr;
    TForm39 *Form39 = nullptr;

    int AutoTime = 0;
    QString SenalQSO;
    QString PickedWord;
    QPushButton *MemoryButton = nullptr;
    QString MemoryNumber;
    QString MemoryKey;
    // SmartScan was on before the last switch to a mode without it.
    bool ScanAntesDeModo = false;

    // Life of the window.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    // Function keys F1..F12; true when the key was one of them.
    bool FormKeyDown(int key);

    void CBModeChange();
    void CBSpeedChange();
    void BtnActiveClick();
    void BtnAFCClick();
    void BtnTXClick();
    void BtnTuneClick();
    void BtnSCNClick();
    void SpeedButton17Click();
    void SpeedButton18Click();
    void CheckBox1Click();
    void LEVELLMouseUp();
    void Limpiar1Click();

    // Presets and memories.
    void FrecuenciaChange();
    // Memory n (1..6) clicked with the left button.
    void MemoriaClick(int n);
    // The memory popup of memory n, opened at `pos` (tests replace
    // AbrirMenuMemoria).
    void MemoriaMenu(int n, const QPoint &pos);
    void Editar1Click();
    void Borrar1Click();
    QPushButton *BotonMemoria(int n) const;
    std::function<void(const QPoint &)> AbrirMenuMemoria;

    // Receive terminal and contact fields.
    void RxAppend(const QString &text);
    void RxDeleteLast();
    void RichEdit1Click();
    void RichEdit1DblClick();
    void Indicativo1Click();
    void Nombre1Click();
    void Locator1Click();
    void Ciudad1Click();
    void Pas1Click();
    void Intercambio1Click();
    void MenuItem1Click();
    void Edit2Enter();
    void Edit2KeyUp();
    void Edit2Exit();
    void Edit7Exit();
    void Edit7KeyUp();
    // Where the data menu opens (tests replace it).
    std::function<void(const QPoint &)> AbrirMenuDatos;
    // Starts the callsign lookup of a picked callsign (the lookups fill
    // it in); nothing while unset.
    std::function<void(const QString &)> IniciarBusqueda;

    // Reception reports: the collector's host and port and the map page,
    // from the settings MiravelHost, MiravelPuerto, MiravelMapaURL.
    static QString HostInformes();
    static QString PuertoInformes();
    static QString MapaInformes();

    // SmartScan.
    void Memo4SetNormalColor();
    void Memo4Flash();
    void SetSmartScan(bool on);
    void StartSmartScan();
    void StopSmartScan();
    void StartScanners();
    void SyncScannerModes();
    void ApplyScanProfile();
    void CrearSmartScan();
    void ScanTimerTimer();
    // Double click on the hit list at a point of its viewport.
    void Memo4DblClick(const QPoint &pos);

    // Macro buttons.
    // Reads the default macro file into Memo3 and colours the buttons.
    void ColorearMacros();
    void SpeedButton1Click();
    // Macro k (2..12) clicked.
    void MacroClick(int k);
    void SpeedButton3Click();
    void MacroAuto(int macro);
    void RestAuto();
    // Colours of macro k (1..12): its panel and its button's text.
    orv::TColor MacroPanelColor(int k) const;
    orv::TColor MacroFontColor(int k) const;
    void SetMacroPanelColor(int k, orv::TColor color);
    void SetMacroFontColor(int k, orv::TColor color);
    // The program's macro setup window, bound to these buttons; null when
    // the main window has none.
    TForm14 *VentanaMacros();

    int TxSentPos = 0;
    int NotchMenuFreq = 0;
    bool TxToggleDone = false;
    int TuneCountdown = 0;
    QString StyleName;

    // Engine events of VARI.
    void VARIRxChar(int16_t nIndex, const QString &strChar);
    void VARIGetTxChar();
    void VARITxState(int16_t wState);
    void VARIPTT(int16_t wTX);
    void VARIRxCarrier(int16_t nIndex, int16_t wFreq);
    void VARIDrawFFT();
    void VARIDrawWave();
    void VARIError(int16_t nErrorCode);

    // Signal controls.
    void VIEWLMouseUp(int16_t wFreq);
    void VIEWRMouseDown(int16_t wFreq);
    void SetNotch1Click();
    void DeleteallNotches1Click();
    void XKlvView1LMouseDown();
    void WaveViewChange(int index);
    void TrackBar1Change(int position);
    void TrackBar2Change(int position);
    void TrackBar4Change(int position);
    void TrackBar5Change(int position);
    void Timer2Timer();
    void Timer3Timer();
    void Timer5Timer();

    // Where the notch menu opens; tests replace it so nothing blocks.
    std::function<void(const QPoint &)> AbrirMenuNotch;

    // Ends a running <AUTO> repeat the way the TX button does.
    void TerminarAuto();

  protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

  private:
    struct TEnlaceMacros;
    struct TEnlaceScan;

    void CrearShell();
    void CrearMacros();
    // The hint and the right button of a macro button, and the clicks on
    // the hit list; true when the event is taken.
    bool MacroEvent(QObject *o, QEvent *e);
    bool Memo4Event(QObject *o, QEvent *e);
    void TuneCaption(const QString &caption);
    void PulsarPTT(bool on);
    // The rig's band guard asked for a transmission now: the carrier at the
    // engine's offset with the mode's width, inside the band the window
    // shows (the preset chosen, else the band the dial is in).
    TVeredictoBanda GuardaBandaTX() const;
    // Asks the guard for a transmission and runs `seguir` once it may go:
    // at once, or, while a tuning of ours is on its way, once the rig has
    // carried it out and its dial was read back (waited for on a timer as
    // long as the rig's pace allows, "TX en espera" shown meanwhile). When
    // the guard does not let the rig be keyed, "TX bloqueado: ..." is said
    // and logged and nothing is sent, whatever keys the rig. A request
    // still waiting is dropped by the next one or by TX.
    void PedirTX(std::function<void()> seguir);
    // While the rig is keyed (a macro, TX, TUNE, the tone or the engine's
    // own keying), the guard is asked again every quarter second; when it
    // no longer lets the transmission go on, it is cut: the engine back to
    // receive, the rig released, the <AUTO> repeat stopped and "TX
    // cortado: ..." said and logged.
    void VigilarBandaTX();
    void CortarTX(const QString &motivo);
    // Follows the radio's confirmation of a CAT keying or release, as the
    // FT8/FT4 window does: a keying it does not confirm ends the
    // transmission with the reason; a release it does not confirm is told
    // as a transmitter that may still be keyed, the <AUTO> repeat stops,
    // and the push-to-talk layer sends the release again.
    void VigilarPTT();
    // Releases the transmitter whatever keyed it; a failure is traced.
    void SoltarPTT();
    // On closing: the PTT released and a CAT release waited for a bounded
    // time; the operator is told when the radio did not confirm it.
    void SoltarPTTAlCerrar();
    // What the radio said about the keying or the release.
    void AtenderPTT(const TPTT::TEventoPTT &e);
    void IniciarInformes();
    void ColoresEdit2();
    void ColorearIndicativo();
    void ModoPrincipalDesdeLista();
    void TomarIndicativo(const QString &indicativo, bool buscarSiDupe);
    void AbrirDialogoMemoria(int n);
    // Starts the lookup of Edit2's callsign when it has more than two
    // characters.
    void Buscar();

    std::unique_ptr<TEnlaceMacros> FEnlaceMacros;
    std::unique_ptr<TEnlaceScan> FEnlaceScan;
    orv::TColor FMacroPanel[12] = {}, FMacroFont[12] = {};
    QPointer<TForm14> FMacrosEnlazados;
    std::unique_ptr<TPTT> FPTT;

  public:
    // Runs VigilarPTT while a CAT confirmation is awaited.
    QTimer *TimerPTT = nullptr;
    // Runs VigilarBandaTX while the rig is keyed.
    QTimer *TimerBanda = nullptr;
    // The one wait and cut around the band guard, shared with the FT8/FT4
    // window.
    TEsperaGuarda *EsperaGuarda = nullptr;
    // What the guard checks, under the TX lamp: "Sin CAT: la banda no se
    // comprueba" where no CAT rig is set up; kept current by its timer.
    QLabel *LabelBanda = nullptr;
    QTimer *TimerAvisoBanda = nullptr;
    void AvisarBanda();
    // The window's push-to-talk (tests shorten its waits).
    TPTT &PTT() { return *FPTT; }

  private:
    bool FCerrando = false;
    bool FCreando = false;
    // The colour RxAppend gives the next text.
    QColor FColorRx;
};
