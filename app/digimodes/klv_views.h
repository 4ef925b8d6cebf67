// What a modem engine hears, painted: TXKlvView shows the spectrum as a
// line, as a scrolling waterfall or as a scope trace, with the notch and
// carrier marks, and turns clicks into frequencies; TXKlvLvl is the S/N bar
// with the squelch line, and turns clicks into levels. Neither keeps the
// modem component alive: each draw request finds it again by its handle.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QTimer;
class TKalvi;

// Colours as the window's settings write them, 0x00BBGGRR.
QColor ColorFromBgr(uint32_t bgr);
// The waterfall's colour of amplitude a out of m: black, blue, cyan,
// yellow, red.
QRgb WaterfallColor(int a, int m);

class TXKlvView : public QWidget
{
    Q_OBJECT

  public:
    explicit TXKlvView(QWidget *parent = nullptr);
    ~TXKlvView() override;

    void Draw(int dwHandle);
    void DrawWave(int dwHandle) { Draw(dwHandle); }
    void DrawFreqErr(int dwHandle, int) { Draw(dwHandle); }
    void DrawSmallWater(int dwHandle, int nIndex);
    void ClearWater();

    int16_t wType() const { return FType; }
    void SetwType(int16_t value);
    int16_t wWidthFreq() const { return FWidthFreq; }
    void SetwWidthFreq(int value);
    int16_t wBaseFreq = 1500;
    int32_t dwFreqHz = 0;
    int16_t wCursorFreq() const { return FCursorFreq; }
    void SetwCursorFreq(int16_t value);
    // 1-based index of the notch under the last right click, 0 for none.
    int16_t wMouseNotch = 0;

    int16_t FreqFromX(int x) const;
    int XFromFreq(int f) const;
    int NotchAt(int x) const;
    TKalvi *Control() const { return FControl; }
    const QImage &WaterImage() const { return FWater; }

    // The monotonic millisecond clock of the waterfall's row limit;
    // tests replace it (null restores the real one).
    static void SetClockForTests(std::function<qint64()> clock);

  signals:
    void OnLMouseDown(int16_t wFreq);
    void OnLMouseUp(int16_t wFreq);
    void OnLMouseMove(int16_t wFreq);
    void OnRMouseDown(int16_t wFreq);
    void OnRMouseMove(int16_t wFreq);
    void OnRMouseUp(int16_t wFreq);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

  public:
    // One new row at the bottom, at most one per 20 ms.
    void AddWaterRow();

  private:
    void EnsureWaterBitmap();
    void WaterTimerTick();
    void PaintSpectrum(QPainter &p);
    void PaintMarks(QPainter &p);
    bool IsWater() const { return FType == 1 || FType == 4; }

    QPointer<TKalvi> FControl;
    int16_t FType = 0;
    int16_t FWidthFreq = 1000;
    int16_t FCursorFreq = 0;
    QImage FWater;
    bool FWaterStarted = false;
    qint64 FLastWaterTick = 0;
    QTimer *FWaterTimer = nullptr;
};

class TXKlvLvl : public QWidget
{
    Q_OBJECT

  public:
    explicit TXKlvLvl(QWidget *parent = nullptr);

    void Draw(int dwHandle, int nIndex);
    void DrawCustom(int wSig, int wSq, bool fOver);
    void Clear();
    int16_t LevelFromY(int y) const;

    int16_t MaxLevel = 60;
    QColor OnColor = ColorFromBgr(0x00FF00);
    QColor OffColor = ColorFromBgr(0x808080);
    QColor LineColor = ColorFromBgr(0xFFFFFF);
    QColor BackColor = ColorFromBgr(0x000000);
    int Sig() const { return FSig; }
    int Sq() const { return FSq; }

  signals:
    void OnLMouseDown(int16_t level);
    void OnLMouseUp(int16_t level);
    void OnLMouseMove(int16_t level);
    void OnRMouseDown(int16_t level);
    void OnRMouseUp(int16_t level);
    void OnRMouseMove(int16_t level);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

  private:
    QPointer<TKalvi> FControl;
    int FSig = 0;
    int FSq = 0;
    int FOver = 0;
};
