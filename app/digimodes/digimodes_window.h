// The digital modes window: its three modem components (VARI receives and
// transmits, VARI2 and VARI3 scan), the views of what VARI hears, and the
// handlers of the engine's events and of the operator's signal controls.
#pragma once

#include "digimodes/kalvi64_ctl.h"
#include "digimodes/klv_views.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTextEdit;
class QTimer;

// The engine's S/N value as the window shows and compares it: the low byte
// as a signed number, 0..37 shown as -26..11, anything else unchanged.
int SnToDb(int sn);

// Appends one line "yyyy-mm-dd hh:nn:ss  text" to Orv_kalvi64.log next to
// the program, through the program's log writer (size limit, move-aside).
void AppendKalvi64Log(const QString &text);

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

    // Keys (true) or releases the transmitter. Vox until the push-to-talk
    // selector lands: the radio keys itself on the audio. A failure is
    // reported by raising.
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

    int TxSentPos = 0;
    int NotchMenuFreq = 0;
    bool TxToggleDone = false;
    int TuneCountdown = 0;
    int CuentaAuto = 0;
    QString StyleName;
    // SmartScan's threshold in dB, set by TrackBar5.
    int FSnrThresholdDb = 0;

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

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void RxAppend(const QString &text, const QColor &color);
    void RxDeleteLast();
    void TuneCaption(const QString &caption);
};
