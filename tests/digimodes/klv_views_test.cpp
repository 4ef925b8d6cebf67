/*
 * Checks the spectrum and waterfall view and the level meter by rendering them off screen and
 * reading single pixels. A fake library stands behind a real TKalvi: the tests push spectrum data
 * through its callback table, call Draw with the component's handle, and the widget takes what it
 * shows from the component behind that handle. Notches and squelch are therefore set before the
 * Draw that has to show them. Time comes from g_now through a clock hook, so the waterfall's row
 * rate is tested without waiting.
 */
#include "digimodes/kalvi64_ctl.h"
#include "digimodes/klv_views.h"
#include "fake_library.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Milliseconds. The tests only move it forward and never reset it, so they rely on differences,
// not on the starting value.
qint64 g_now = 1000;

struct Views : ::testing::Test {
    void SetUp() override
    {
        TXKlvView::SetClockForTests([] { return g_now; });
        k = std::make_unique<TKalvi>(fake.path, nullptr);
    }
    void TearDown() override { TXKlvView::SetClockForTests(nullptr); }
    void Spectrum(const std::vector<int> &v)
    {
        // Plays the library's part: the call goes through the registered callback and its ctx, so
        // the data reaches the component as a library call would bring it.
        const TKalviCallbacks &cb = fake.Cb();
        cb.drawfft(cb.ctx, static_cast<int>(v.size()), v.data());
    }
    static QImage Render(QWidget &w)
    {
        QImage img(w.size(), QImage::Format_RGB32);
        // Magenta is none of the colours the tests expect, so a pixel left unpainted cannot pass
        // for black.
        img.fill(Qt::magenta);
        w.render(&img);
        return img;
    }
    FakeKalvi fake;
    // Declared after fake, so it is destroyed first, while the fake library still exists.
    std::unique_ptr<TKalvi> k;
};

TEST(ViewsMapping, FrequencyAndPixel)
{
    TXKlvView v;
    // The span is 1000 Hz centred on 1500 Hz, so at 1000 pixels one column is 1 Hz. Frequencies
    // outside the span land on the nearest edge column.
    v.resize(1000, 50);
    EXPECT_EQ(v.FreqFromX(0), 1000);
    EXPECT_EQ(v.FreqFromX(999), 1999);
    EXPECT_EQ(v.XFromFreq(3000), 999);
    EXPECT_EQ(v.XFromFreq(0), 0);
    EXPECT_EQ(v.XFromFreq(1500), 500);
    v.wBaseFreq = 0; // taken as 1500
    EXPECT_EQ(v.FreqFromX(500), 1500);
    v.SetwWidthFreq(0);
    EXPECT_EQ(v.wWidthFreq(), 1);
}

TEST(ViewsMapping, WaterfallColourRamps)
{
    // Four ramps of 64 steps, each moving one channel by 4 per step: at 127 green is (127 - 64) *
    // 4 = 252, at 191 blue has fallen to 255 - 252 = 3. Amplitudes outside 0..255 take the end
    // colours.
    const struct {
        int a;
        QRgb want;
    } cases[] = {{0, qRgb(0, 0, 0)},       {63, qRgb(0, 0, 252)},    {64, qRgb(0, 0, 255)},
                 {127, qRgb(0, 252, 255)}, {128, qRgb(0, 255, 255)}, {191, qRgb(252, 255, 3)},
                 {192, qRgb(255, 255, 0)}, {255, qRgb(255, 3, 0)},   {400, qRgb(255, 3, 0)},
                 {-5, qRgb(0, 0, 0)}};
    for (const auto &c : cases)
        EXPECT_EQ(WaterfallColor(c.a, 255), c.want) << c.a;
    EXPECT_EQ(WaterfallColor(1, 0), qRgb(255, 3, 0)); // m 0 taken as 1
    EXPECT_EQ(ColorFromBgr(0x0000FF), QColor(255, 0, 0));
}

TEST_F(Views, SpectrumLineAndMarks)
{
    TXKlvView v;
    // At 100 pixels a column is 10 Hz, so 1200 Hz falls on (1200 - 1000) / 10 = 20.
    v.resize(100, 50);
    v.Draw(k->dwHandle());
    EXPECT_EQ(Render(v).pixel(50, 10), qRgb(0, 0, 0)); // no spectrum yet: black
    std::vector<int> s(100, 0);
    s[30] = 1000;
    Spectrum(s);
    k->AddNotchFreq(1200); // column 20
    v.SetwCursorFreq(1700);
    v.Draw(k->dwHandle());
    const QImage img = Render(v);
    EXPECT_EQ(img.pixel(10, 49), qRgb(0, 255, 0)); // baseline
    EXPECT_EQ(img.pixel(30, 0), qRgb(0, 255, 0));  // the peak reaches the top
    EXPECT_EQ(img.pixel(20, 25), qRgb(255, 0, 0)); // notch mark at 1200 Hz
    EXPECT_EQ(img.pixel(70, 10), qRgb(0, 255, 0)); // carrier mark at 1700 Hz
    EXPECT_EQ(img.pixel(10, 10), qRgb(0, 0, 0));
}

TEST_F(Views, WaterfallRowsClearAndRateLimit)
{
    TXKlvView v;
    v.resize(64, 8);
    v.SetwType(1);
    std::vector<int> s(64, 100);
    s[0] = 100 + 1024 + 2; // full amplitude at the left
    Spectrum(s);
    v.Draw(k->dwHandle());
    QImage img = Render(v);
    EXPECT_EQ(img.pixel(0, 7), qRgb(255, 3, 0));
    EXPECT_EQ(img.pixel(5, 7), qRgb(0, 0, 0)); // within 2 of the floor: black
    g_now += 5;
    v.Draw(k->dwHandle()); // 5 ms later: no new row
    EXPECT_EQ(Render(v).pixel(0, 6), qRgb(0, 0, 0));
    g_now += 20;
    v.Draw(k->dwHandle());
    img = Render(v);
    EXPECT_EQ(img.pixel(0, 6), qRgb(255, 3, 0)); // the older row moved up
    EXPECT_EQ(img.pixel(0, 7), qRgb(255, 3, 0));
    v.SetwType(1); // unchanged: kept
    EXPECT_EQ(Render(v).pixel(0, 6), qRgb(255, 3, 0));
    v.SetwType(0);
    v.SetwType(4); // back to a waterfall: cleared
    EXPECT_EQ(Render(v).pixel(0, 6), qRgb(0, 0, 0));
    g_now += 20;
    v.Draw(k->dwHandle());
    v.resize(65, 8); // a resize starts the picture over
    EXPECT_EQ(Render(v).pixel(0, 7), qRgb(0, 0, 0));
}

TEST_F(Views, RightClickPicksTheFirstNotchOrNone)
{
    TXKlvView v;
    v.resize(1000, 50);
    k->AddNotchFreq(1502);
    k->AddNotchFreq(1500);
    v.Draw(k->dwHandle());
    QSignalSpy down(&v, &TXKlvView::OnRMouseDown);
    // Column 501 is 1501 Hz, 1 Hz from both notches, so distance cannot decide between them. Notch
    // numbers count from 1, and 0 means none.
    QTest::mousePress(&v, Qt::RightButton, Qt::NoModifier, QPoint(501, 10));
    EXPECT_EQ(v.wMouseNotch, 1);
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(down[0][0].value<int16_t>(), 1501);
    QTest::mousePress(&v, Qt::RightButton, Qt::NoModifier, QPoint(800, 10));
    EXPECT_EQ(v.wMouseNotch, 0);
    QSignalSpy up(&v, &TXKlvView::OnLMouseUp);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up[0][0].value<int16_t>(), 1000);
}

TEST_F(Views, LevelMeterBarLineAndClicks)
{
    TXKlvLvl m;
    // Row 60 is level 0 and row 0 is level 60. One level is 100 squelch units, so 2000 is drawn at
    // row 40 and a click on row 0 sets 6000.
    m.resize(10, 61);
    fake.SetSN(30);
    k->SetSQLevel(0, 2000);
    m.Draw(k->dwHandle(), 0);
    EXPECT_EQ(m.Sig(), 30);
    EXPECT_EQ(m.Sq(), 2000);
    QImage img = Render(m);
    EXPECT_EQ(img.pixel(5, 50), qRgb(0, 255, 0));          // above the squelch: on colour
    EXPECT_EQ(img.pixel(5, 20), qRgb(0, 0, 0));            // above the bar
    EXPECT_EQ(img.pixel(5, 60 - 20), qRgb(255, 255, 255)); // squelch line at level 20
    EXPECT_EQ(img.pixel(0, 5), qRgb(255, 255, 255));       // frame
    m.DrawCustom(30, 0, false);
    img = Render(m);
    EXPECT_EQ(img.pixel(5, 50), qRgb(128, 128, 128)); // no squelch: always off colour
    EXPECT_EQ(img.pixel(5, 40), qRgb(128, 128, 128)); // and no line

    QTest::mouseClick(&m, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
    EXPECT_EQ(k->GetSQLevel(0), 6000);
    // Row 70 lies below the widget; the level is held at 0 instead of going negative.
    QTest::mouseClick(&m, Qt::LeftButton, Qt::NoModifier, QPoint(5, 70));
    EXPECT_EQ(k->GetSQLevel(0), 0);
    // A handle no component has: the meter keeps its values, clicks set no squelch.
    m.Draw(9999, 0);
    k->SetSQLevel(0, 100);
    QTest::mouseClick(&m, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
    EXPECT_EQ(k->GetSQLevel(0), 100);
}

} // namespace
