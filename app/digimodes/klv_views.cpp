/*
 * Draws a modem's spectrum and scope buffers, and turns mouse positions back into frequencies or
 * squelch levels. A draw request looks the modem up by handle, keeps a guarded pointer to it and
 * schedules a repaint, and the paint handlers then read the buffers through that pointer. The
 * waterfall takes a longer path: rows are written into an off-screen image by draw requests and by
 * a timer, both under one rate limit, and painting copies that image. Drawing and mouse handling
 * share the same frequency-to-pixel mapping, so a click lands on the mark that is seen there.
 */
#include "digimodes/klv_views.h"

#include "digimodes/kalvi64_ctl.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

// Held inside a function and returned by reference, so SetClockForTests can replace it. An empty
// function selects the real clock in NowMs.
std::function<qint64()> &ClockOverride()
{
    static std::function<qint64()> clock;
    return clock;
}

// The real clock starts at the first call, so only differences between two results mean anything.
qint64 NowMs()
{
    if (ClockOverride())
        return ClockOverride()();
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

// Both widgets report a bare hover as OnLMouseMove; a move with any button or modifier held goes
// out as OnRMouseMove.
bool NoButtonNorModifier(const QMouseEvent *e)
{
    return e->buttons() == Qt::NoButton && e->modifiers() == Qt::NoModifier;
}

} // namespace

// Red is the lowest byte: 0x0000FF gives pure red. The top byte is ignored.
QColor ColorFromBgr(uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Scales a to 0..255 and walks four ramps of 64 steps, each moving its channels by 4 per step.
// With m = 255, a = 32 gives blue 128 alone, and a = 160 gives red 128, green 255, blue 127.
QRgb WaterfallColor(int a, int m)
{
    if (m <= 0)
        m = 1;
    const int c = std::clamp(a * 255 / m, 0, 255);
    int r = 0, g = 0, b = 0;
    if (c < 64) {
        b = 4 * c;
    } else if (c < 128) {
        b = 255;
        g = 4 * (c - 64);
    } else if (c < 192) {
        b = 255 - 4 * (c - 128);
        g = 255;
        r = 4 * (c - 128);
    } else {
        g = 255 - 4 * (c - 192);
        r = 255;
    }
    return qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

TXKlvView::TXKlvView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer erases the background, so every path through paintEvent must fill the whole
    // widget itself. Mouse tracking is what delivers moves while no button is held.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    FWaterTimer = new QTimer(this);
    FWaterTimer->setInterval(20);
    connect(FWaterTimer, &QTimer::timeout, this, &TXKlvView::WaterTimerTick);
    FWaterTimer->start();
}

TXKlvView::~TXKlvView() = default;

void TXKlvView::SetClockForTests(std::function<qint64()> clock)
{
    ClockOverride() = std::move(clock);
}

void TXKlvView::Draw(int dwHandle)
{
    FControl = FindKalviByHandle(dwHandle);
    if (IsWater())
        AddWaterRow();
    update();
}

// Adds a row whatever the current type is, unlike Draw, which does so for the waterfall types
// only.
void TXKlvView::DrawSmallWater(int dwHandle, int)
{
    FControl = FindKalviByHandle(dwHandle);
    AddWaterRow();
    update();
}

void TXKlvView::ClearWater()
{
    if (!FWater.isNull())
        FWater.fill(Qt::black);
    update();
}

// Changing to a waterfall type, even from the other one, blacks out the old rows; setting the same
// type again keeps them.
void TXKlvView::SetwType(int16_t value)
{
    if (value == FType)
        return;
    FType = value;
    if (IsWater())
        ClearWater();
    update();
}

void TXKlvView::SetwWidthFreq(int value)
{
    // The span stays at least 1 for zero or negative input, because XFromFreq divides by it.
    const int16_t v = static_cast<int16_t>(value <= 0 ? 1 : value);
    if (v == FWidthFreq)
        return;
    FWidthFreq = v;
    update();
}

void TXKlvView::SetwCursorFreq(int16_t value)
{
    if (value == FCursorFreq)
        return;
    FCursorFreq = value;
    update();
}

// The middle pixel stands for wBaseFreq, or 1500 when that is 0. With a width of 500 and a span of
// 1000, x = 0 gives 1500 - 250 * 1000 / 500 = 1000.
int16_t TXKlvView::FreqFromX(int x) const
{
    const int w = std::max(1, width());
    const int c = wBaseFreq ? wBaseFreq : 1500;
    return static_cast<int16_t>(c + (x - w / 2) * FWidthFreq / w);
}

int TXKlvView::XFromFreq(int f) const
{
    const int w = std::max(1, width());
    const int c = wBaseFreq ? wBaseFreq : 1500;
    const int s = FWidthFreq <= 0 ? 1 : FWidthFreq;
    // A frequency outside the span is pinned to the nearest edge column, so its mark is still
    // drawn there. With the same width and span, 1750 maps to 250 + 500 * 250 / 1000 = 375.
    return std::clamp(w / 2 + w * (f - c) / s, 0, w - 1);
}

int TXKlvView::NotchAt(int x) const
{
    if (!FControl)
        return 0;
    const int n = FControl->NumNotches();
    // Within 4 pixels counts as a hit, and the lowest index wins when notches lie close together.
    // Notches outside the span can be hit at the edge where they are drawn.
    for (int i = 0; i < n; i++)
        if (std::abs(XFromFreq(FControl->NotchFreq(i)) - x) <= 4)
            return i + 1;
    return 0;
}

// Called before both writing and painting, so the image always matches the widget. A resize starts
// a new black image and drops the history.
void TXKlvView::EnsureWaterBitmap()
{
    const int w = std::max(1, width()), h = std::max(1, height());
    if (FWater.width() == w && FWater.height() == h)
        return;
    // The screen's own pixel format: painting it needs no conversion.
    FWater = QImage(w, h, QImage::Format_RGB32);
    FWater.fill(Qt::black);
}

void TXKlvView::AddWaterRow()
{
    if (!FControl)
        return;
    const qint64 now = NowMs();
    // FWaterStarted lets the very first row through, when the clock may still read close to 0. The
    // tick is stored before the buffer is checked, so an empty buffer uses up its 20 ms slot too.
    if (FWaterStarted && now - FLastWaterTick < 20)
        return;
    FWaterStarted = true;
    FLastWaterTick = now;
    const int n = FControl->FFTCount();
    if (n <= 0)
        return;
    EnsureWaterBitmap();
    const int w = FWater.width(), h = FWater.height();
    if (w < 1 || h < 1)
        return;
    const qsizetype stride = FWater.bytesPerLine();
    uchar *bits = FWater.bits();
    // Scrolls up by one row, losing the oldest at the top. The regions overlap, hence memmove.
    if (h > 1)
        std::memmove(bits, bits + stride, static_cast<size_t>(stride) * (h - 1));
    int floor = INT32_MAX;
    for (int i = 0; i < n; i++)
        floor = std::min(floor, std::max(0, FControl->FFTValue(i)));
    // The quietest bin, negatives counted as 0, sets the background; values up to 2 above it stay
    // black.
    floor += 2;
    auto *row = reinterpret_cast<QRgb *>(bits + stride * (h - 1));
    for (int x = 0; x < w; x++) {
        // Column x reads bin x * n / w, skipping bins when there are more of them than columns and
        // repeating them when there are fewer. The 64-bit product cannot overflow.
        const int v = std::max(0, FControl->FFTValue(static_cast<int>(static_cast<qint64>(x) * n / w)));
        // Full colour is reached 1024 above the floor. With floor 12, a value of 524 gives 512 *
        // 255 / 1024 = 127.
        const int a =
            v > floor ? std::clamp(static_cast<int>(static_cast<qint64>(v - floor) * 255 / 1024), 0, 255) : 0;
        row[x] = WaterfallColor(a, 255);
    }
}

// Keeps the waterfall scrolling between draw requests by repeating the last cached buffer.
void TXKlvView::WaterTimerTick()
{
    if (isVisible() && IsWater() && FControl && FControl->FFTCount() > 0) {
        AddWaterRow();
        update();
    }
}

void TXKlvView::PaintMarks(QPainter &p)
{
    const int h = height();
    if (FControl) {
        p.setPen(QColor(255, 0, 0));
        const int n = FControl->NumNotches();
        for (int i = 0; i < n; i++) {
            const int x = XFromFreq(FControl->NotchFreq(i));
            p.drawLine(x, 0, x, h - 1);
        }
    }
    if (FCursorFreq) {
        p.setPen(QColor(0, 255, 0));
        const int x = XFromFreq(FCursorFreq);
        p.drawLine(x, 0, x, h - 1);
    }
}

void TXKlvView::PaintSpectrum(QPainter &p)
{
    const int w = width(), h = height();
    p.fillRect(rect(), Qt::black);
    if (!FControl)
        return;
    const int n = FControl->FFTCount();
    if (n <= 0)
        return;
    // Starting at 1 keeps the scaling below from dividing by zero when the buffer is silent.
    int max = 1;
    for (int i = 0; i < n; i++)
        max = std::max(max, FControl->FFTValue(i));
    p.setPen(QColor(0, 255, 0));
    QPoint last(0, h - 1);
    for (int x = 0; x < w; x++) {
        const int v = FControl->FFTValue(static_cast<int>(static_cast<qint64>(x) * n / w));
        // The peak lands on row 0 and zero on row h - 1. With h = 100 and max = 200, a value of
        // 100 gives 100 - 49 - 1 = 50.
        const QPoint pt(x, static_cast<int>(h - static_cast<qint64>(h - 1) * v / max - 1));
        p.drawLine(last, pt);
        last = pt;
    }
    PaintMarks(p);
}

void TXKlvView::paintEvent(QPaintEvent *)
{
    const int w = width(), h = height();
    if (w < 1 || h < 1)
        return;
    QPainter p(this);
    if (FType == 2) {
        p.fillRect(rect(), Qt::black);
        if (!FControl)
            return;
        const int n = FControl->WaveCount();
        // With no scope samples yet, the spectrum is shown instead.
        if (n <= 0) {
            PaintSpectrum(p);
            return;
        }
        int max = 1;
        for (int i = 0; i < n; i++)
            max = std::max(max, std::abs(FControl->WaveValue1(i)));
        p.setPen(QColor(0, 255, 255));
        QPoint last(0, h / 2);
        for (int x = 0; x < w; x++) {
            const int v = FControl->WaveValue1(static_cast<int>(static_cast<qint64>(x) * n / w));
            // Scaled by the largest absolute value, so the trace swings evenly about the middle:
            // with h = 100, the peak is at row 1 and its negative at row 99.
            const QPoint pt(x, static_cast<int>(h / 2 - static_cast<qint64>(v) * (h / 2 - 1) / max));
            p.drawLine(last, pt);
            last = pt;
        }
    } else if (IsWater()) {
        p.fillRect(rect(), Qt::black);
        EnsureWaterBitmap();
        p.drawImage(0, 0, FWater);
        PaintMarks(p);
    } else {
        PaintSpectrum(p);
    }
}

void TXKlvView::mousePressEvent(QMouseEvent *e)
{
    const int16_t f = FreqFromX(static_cast<int>(e->position().x()));
    if (e->button() == Qt::LeftButton) {
        emit OnLMouseDown(f);
    } else if (e->button() == Qt::RightButton) {
        // Set before the signal goes out, so a handler can read which notch was clicked.
        wMouseNotch = static_cast<int16_t>(NotchAt(static_cast<int>(e->position().x())));
        emit OnRMouseDown(f);
    }
}

void TXKlvView::mouseReleaseEvent(QMouseEvent *e)
{
    const int16_t f = FreqFromX(static_cast<int>(e->position().x()));
    if (e->button() == Qt::LeftButton)
        emit OnLMouseUp(f);
    else if (e->button() == Qt::RightButton)
        emit OnRMouseUp(f);
}

void TXKlvView::mouseMoveEvent(QMouseEvent *e)
{
    const int16_t f = FreqFromX(static_cast<int>(e->position().x()));
    if (NoButtonNorModifier(e))
        emit OnLMouseMove(f);
    else
        emit OnRMouseMove(f);
}

TXKlvLvl::TXKlvLvl(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TXKlvLvl::Draw(int dwHandle, int nIndex)
{
    FControl = FindKalviByHandle(dwHandle);
    // When no modem is found, the last levels stay on show.
    if (FControl) {
        FSig = FControl->GetSN(nIndex);
        FSq = FControl->GetSQLevel(nIndex);
    }
    update();
}

void TXKlvLvl::DrawCustom(int wSig, int wSq, bool)
{
    FSig = wSig;
    FSq = wSq;
    update();
}

void TXKlvLvl::Clear()
{
    FSig = FSq = FOver = 0;
    update();
}

// The top is MaxLevel and the bottom 0: with a height of 120 and MaxLevel 60, y = 30 gives 45. The
// clamp covers drags that leave the widget.
int16_t TXKlvLvl::LevelFromY(int y) const
{
    const int h = std::max(1, height());
    const int16_t v = static_cast<int16_t>(MaxLevel * (h - y) / h);
    return std::clamp<int16_t>(v, 0, MaxLevel);
}

void TXKlvLvl::paintEvent(QPaintEvent *)
{
    const int w = width(), h = height();
    QPainter p(this);
    p.fillRect(rect(), BackColor);
    if (h < 1)
        return;
    const int m = std::max<int>(1, MaxLevel);
    const int s = std::clamp(FSig, 0, static_cast<int>(MaxLevel));
    // FSq is in hundredths of a level, FSig in whole levels: FSq = 3000 needs a signal of 30 for
    // OnColor. With FSq at 0 the bar keeps OffColor.
    const QColor bar = FSq > 0 && s >= FSq / 100 ? OnColor : OffColor;
    // The rectangle from (1, top) to (W-1, H-1), right and bottom edges
    // excluded as the original's fill does.
    const int top = h - (h - 1) * s / m - 1;
    p.fillRect(QRect(QPoint(1, top), QPoint(w - 2, h - 2)), bar);
    if (FSq > 0) {
        // Same formula as the bar's top, so the two meet when the signal equals the squelch.
        const int y = h - (h - 1) * (FSq / 100) / m - 1;
        p.setPen(LineColor);
        p.drawLine(0, y, w - 1, y);
    }
    p.setPen(LineColor);
    p.drawRect(0, 0, w - 1, h - 1);
}

void TXKlvLvl::mousePressEvent(QMouseEvent *e)
{
    const int16_t level = LevelFromY(static_cast<int>(e->position().y()));
    if (e->button() == Qt::LeftButton) {
        // The level is sent in hundredths, the scale paintEvent divides by, and before the signal
        // is emitted.
        if (FControl)
            FControl->SetSQLevel(0, static_cast<int16_t>(level * 100));
        emit OnLMouseDown(level);
    } else if (e->button() == Qt::RightButton) {
        emit OnRMouseDown(level);
    }
}

// Sets the squelch again, so after a drag the level at the release point counts; moves alone do
// not set it.
void TXKlvLvl::mouseReleaseEvent(QMouseEvent *e)
{
    const int16_t level = LevelFromY(static_cast<int>(e->position().y()));
    if (e->button() == Qt::LeftButton) {
        if (FControl)
            FControl->SetSQLevel(0, static_cast<int16_t>(level * 100));
        emit OnLMouseUp(level);
    } else if (e->button() == Qt::RightButton) {
        emit OnRMouseUp(level);
    }
}

void TXKlvLvl::mouseMoveEvent(QMouseEvent *e)
{
    const int16_t level = LevelFromY(static_cast<int>(e->position().y()));
    if (NoButtonNorModifier(e))
        emit OnLMouseMove(level);
    else
        emit OnRMouseMove(level);
}
