// The rig panel "Transceptor": links the program to the transceiver,
// follows its frequency and mode every 100 ms into the panel and the entry
// panel, and tunes it with band, step and mode buttons and a draggable
// pointer. Other windows test `conectado` and use `OmniRig` before they
// touch the radio.
#pragma once

#include "logcore/adif_format.h"
#include "platform/omnirig.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <vector>

class QEventLoop;
class QFrame;
class QLabel;
class QTimer;
class QToolButton;

// ------------------------------------------------------------- band tables

// One band window of the dial: edges in Hz (both inclusive) and the edge
// labels shown under the bar.
struct TVentanaDial {
    QString banda;
    qint64 desde = 0;
    qint64 hasta = 0;
    QString etiquetaMin;
    QString etiquetaMax;
};

// The windows the poll tests a frequency against, in order.
const std::vector<TVentanaDial> &VentanasSondeo();
// The poll's window holding hz, or the "OUT" window hz +/- 100 kHz with
// its edges in whole kHz.
TVentanaDial VentanaDeFrecuencia(qint64 hz);
// True when the window is one of the bands (not "OUT").
inline bool EsBanda(const TVentanaDial &v)
{
    return v.banda != QLatin1String("OUT");
}

// One band button: its control name, window and the band memory's start.
struct TBotonBanda {
    QString boton;
    TVentanaDial ventana;
    qint64 memoriaInicial = 0;
};
const std::vector<TBotonBanda> &BotonesBanda();

// The mode buttons: control name, caption and the mode value written.
struct TBotonModo {
    QString boton;
    QString texto;
    int modo;
};
const std::vector<TBotonModo> &BotonesModo();

// Name of a mode value read from the rig ("CW", "USB", ... or "FSK").
QString RigModeName(int mode);

// FormatAdifFreq (logcore/adif_format.h) turns a band and a kHz text into
// the entry panel's MHz text ("40M", "7042.5" -> "7.0425").

// kHz with three decimals ("7042.500") and kHz without trailing zeros
// ("7042.5", "14070").
QString TextoKhz(qint64 hz);
QString KhzSinCeros(qint64 hz);

// Pointer position of a frequency in a window (the bar spans x = 8 to 424)
// and the frequency of a pointer position.
int PosicionPuntero(qint64 hz, qint64 desde, qint64 hasta);
qint64 FrecuenciaDePuntero(int x, qint64 desde, qint64 hasta);

// Makes "." the decimal separator of every number conversion in the
// process (Qt's default locale, the C and C++ locales).
void FijarSeparadorDecimalPunto();

// ------------------------------------------------------------------ window

class TForm13 : public QWidget
{
    Q_OBJECT
  public:
    explicit TForm13(QWidget *parent = nullptr);
    ~TForm13() override;

    // Creation: decimal separator, band memories, place on the screen.
    void FormCreate();

    // The link to the radio; nil while unlinked.
    TOmniRigX *OmniRig = nullptr;
    bool conectado = false;
    // Rig frequency in Hz, as last polled or set by a step or a drag.
    qint64 frecuencia = 0;

    void conectaClick();
    bool CreateRigControl();
    void KillRigControl();
    void ShowDialPosition(qint64 f);

    void Timer1Timer();
    void Timer2Timer();

    // Pointer drag, x relative to the pointer.
    void Shape4MouseDown(int x);
    void Shape4MouseMove(int x);
    void Shape4MouseUp();

    // The band memory of a band button ("20M"); 0 for no such button.
    qint64 MemoriaBanda(const QString &banda) const { return memorias_.value(banda, 0); }
    // Lower and upper edge of the dial window.
    qint64 VentanaMin() const { return ventanaMin_; }
    qint64 VentanaMax() const { return ventanaMax_; }

    // Controls.
    QToolButton *conecta = nullptr;
    QLabel *Panel1 = nullptr;                     // frequency, kHz
    QLabel *Label1 = nullptr;                     // mode
    QLabel *Label7 = nullptr;                     // band
    QLabel *Label9 = nullptr, *Label10 = nullptr; // window edges
    QFrame *Shape3 = nullptr;                     // bar
    QFrame *Shape4 = nullptr;                     // pointer
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr,
                *SpeedButton4 = nullptr, *SpeedButton5 = nullptr, *SpeedButton6 = nullptr,
                *SpeedButton7 = nullptr;
    QToolButton *SpeedButton8 = nullptr, *SpeedButton9 = nullptr, *SpeedButton10 = nullptr,
                *SpeedButton11 = nullptr, *SpeedButton12 = nullptr, *SpeedButton13 = nullptr,
                *SpeedButton14 = nullptr, *SpeedButton15 = nullptr, *SpeedButton20 = nullptr,
                *SpeedButton21 = nullptr, *SpeedButton22 = nullptr, *SpeedButton23 = nullptr,
                *SpeedButton24 = nullptr, *SpeedButton25 = nullptr;
    QToolButton *SpeedButton16 = nullptr, *SpeedButton17 = nullptr, *SpeedButton18 = nullptr,
                *SpeedButton19 = nullptr;
    QTimer *Timer1 = nullptr; // poll, 100 ms
    QTimer *Timer2 = nullptr; // connect time-out, 10 s

  signals:
    // The polled frequency moved from one non-zero value to another (the
    // digital modes window clears its SmartScan hits then).
    void FrecuenciaCambiada(qint64 anterior, qint64 nueva);

  protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

  private:
    void FormShow();
    void FormCloseQuery();
    void FormClose();
    void BandaClick(const TBotonBanda &b);
    void PasoClick(qint64 paso);
    void ModoClick(const TBotonModo &m);
    void PonerVentana(const TVentanaDial &v);
    void AspectoConectado(bool linked);
    // Runs a rig call; a failure goes to the exception hook.
    template <typename Fn> void LlamadaRig(const char *contexto, Fn fn);

    QMap<QString, qint64> memorias_;
    qint64 ventanaMin_ = 0;
    qint64 ventanaMax_ = 0;
    bool arrastrando_ = false;
    int xInicio_ = 0;
    bool pasoManual_ = false;
    qint64 ultimaFrecuencia_ = 0;
    // A failure streak of the poll has been written to the error log.
    bool sondeoFallando_ = false;
    // The connect attempt under way waits in this loop.
    QEventLoop *esperaConexion_ = nullptr;
    bool conectando_ = false;
};

// The rig panel of the process (null before it is created).
extern TForm13 *Form13;
