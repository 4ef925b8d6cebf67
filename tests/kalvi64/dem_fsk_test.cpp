// The demodulator front end: what Create builds per mode, the band-pass,
// the decoders it keeps, its output queue and scope traces, and the
// frequency tracking steps of each AFC.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/collect.h"
#include "core/decm2.h"
#include "core/dem_fsk.h"
#include "core/rx_standalone.h"
#include "kalvi_test_support.h"
#include "rx_signal.h"

namespace
{

// Half of the 11025 Hz audio rate, because the demodulator is fed after a two-to-one decimator;
// the queue test runs that decimator itself.
constexpr double kDemRate = 5512.5;

// The fields are set before Create because it derives filters, swing and AFC scale from them. The
// carrier is not set here, so the tests count on the default of 1750 Hz. The same object may be
// built again for another mode.
CDEMFSK &Build(CDEMFSK &dem, int mode, double speed, double shift = 170.0)
{
    dem.m_SampleFreq = kDemRate;
    dem.m_Shift = shift;
    dem.m_Speed = speed;
    dem.m_Mode = mode;
    dem.Create();
    return dem;
}

// Linear amplitude gain of the band-pass at f Hz, so 0.5 means half amplitude rather than half
// power.
double BpfGain(const CDEMFSK &dem, double f)
{
    return std::abs(kalvitest::FirResponse(dem.m_BPF.m_H, f, kDemRate));
}

// Feeds a steady discriminator value to an AFC step until its measurement
// has settled on it (about eight measurements).
template <typename Step> void Settle(CDEMFSK &dem, double value, Step step)
{
    // A measurement takes at most 11300 calls, so twelve periods leave a margin over the eight
    // needed.
    for (int i = 0; i < 12 * 11300; i++)
        step(dem, value);
}

// Feeds the value until the carrier moves or one measurement period passes.
template <typename Step> void OneMeasurement(CDEMFSK &dem, double value, Step step)
{
    // An untouched carrier stays bit for bit the same, so the exact comparison is enough. Stopping
    // at the first change shows a single correction; further calls could add a second one.
    const double before = dem.m_Carrier;
    for (int i = 0; i < 11300 && dem.m_Carrier == before; i++)
        step(dem, value);
}

// Calls the AFC step directly, bypassing filters and detector, so the test alone decides the
// discriminator value.
void Rtty(CDEMFSK &dem, double v)
{
    dem.DoAFCRTTY(v);
}

void Fsk(CDEMFSK &dem, double v)
{
    dem.DoAFC(v);
}

} // namespace

TEST(DemFskCreate, RttyBuildsTheToneDetectorAndItsBandPass)
{
    CDEMFSK dem;
    Build(dem, 6, 45.45);
    EXPECT_EQ(dem.m_ToneDet, 1);
    EXPECT_EQ(dem.m_Favg.m_Max, 128);
    EXPECT_EQ(dem.m_Swing, 20);
    EXPECT_DOUBLE_EQ(dem.m_AfcScale, 170.0);
    EXPECT_DOUBLE_EQ(dem.m_BpfThreshold, 5.0);
    // The tone filters sit half the shift, 85 Hz, on each side of the carrier.
    EXPECT_DOUBLE_EQ(dem.m_TankL.m_Freq, 1750.0 - 85.0);
    EXPECT_DOUBLE_EQ(dem.m_TankH.m_Freq, 1750.0 + 85.0);
    // 64 taps: the pass band spans carrier +- 265 Hz (half amplitude at its edges).
    ASSERT_EQ(dem.m_BPF.m_Tap, 64);
    EXPECT_NEAR(BpfGain(dem, 1750.0), 1.0, 0.05);
    EXPECT_NEAR(BpfGain(dem, 1750.0 - 265.0), 0.5, 0.1);
    EXPECT_NEAR(BpfGain(dem, 1750.0 + 265.0), 0.5, 0.1);
    EXPECT_LT(BpfGain(dem, 1750.0 + 700.0), 0.01);

    struct Width {
        int taps;
        double half; // Hz from the carrier to each edge
    };
    // More taps allow a tighter band: beyond the tone at 85 Hz the margin shrinks from 180 Hz at
    // 64 taps to 120, 70 and 30 Hz.
    for (const Width w : {Width{80, 205.0}, Width{128, 155.0}, Width{256, 115.0}}) {
        dem.MakeBPF(w.taps);
        EXPECT_NEAR(BpfGain(dem, 1750.0 + w.half), 0.5, 0.1) << w.taps;
    }
}

TEST(DemFskCreate, PerModeSwingThresholdsAndLevelAverage)
{
    struct Case {
        int mode;
        double speed;
        int swing;
        int places;
    };
    // The swings match a fraction of the samples per symbol, cut to an integer: 5512.5 / 31.25 =
    // 176.4 gives 44 for a quarter, 29 for a sixth and 58 for a third. At 62.5 baud, a third of
    // 88.2 is 29 again.
    const Case cases[] = {{0, 31.25, 44, 16},  {1, 31.25, 29, 16},  {3, 31.25, 58, 8192},
                          {4, 62.5, 29, 4096}, {2, 31.25, 29, 186}, {10, 31.25, 58, 8192}};
    for (const Case &c : cases) {
        CDEMFSK dem;
        Build(dem, c.mode, c.speed);
        EXPECT_EQ(dem.m_Swing, c.swing) << c.mode;
        EXPECT_EQ(dem.m_Favg.m_Max, c.places) << c.mode;
        EXPECT_DOUBLE_EQ(dem.m_AGC.m_FC, 500.0) << c.mode;
    }
}

TEST(DemFskCreate, FskWFasterThanItsShiftUsesTheDiscriminator)
{
    CDEMFSK dem;
    // 200 baud on a 100 Hz shift: the speed exceeds the shift, so the tone detector must stay off.
    Build(dem, 2, 200.0, 100.0);
    EXPECT_EQ(dem.m_ToneDet, 0);

    const std::string text = "RYRY 73 de EA4XYZ\n";
    kalvitest::SignalShape s;
    s.baud = 200.0;
    s.preambleBits = 200;
    const std::vector<double> audio = kalvitest::FskVariSignal(text, 100.0, s);
    CRxStandalone rx;
    rx.m_Rx.m_RxShift = 100.0;
    rx.Open(2, 1750.0, 200.0, 100.0, 1);
    ASSERT_EQ(rx.m_Rx.m_pDem->m_ToneDet, 0);
    rx.Feed(audio.data(), audio.size());
    // A search rather than an equality, since characters decoded from the preamble may come before
    // the text.
    EXPECT_NE(rx.TakeText().find(text), std::string::npos);
}

// One object goes through modes 7, 3 and 8, so Create has to drop the decoder as well as build it.
TEST(DemFskCreate, TheMfskDecoderExistsOnlyInMfskModes)
{
    CDEMFSK dem;
    Build(dem, 7, 15.625);
    ASSERT_NE(dem.m_pMFSK, nullptr);
    EXPECT_EQ(dem.m_pMFSK->m_Reverse, 1);
    // The offset is 15 times the speed: 15 * 15.625 = 234.375 Hz below the carrier. Mode 8 has no
    // such offset.
    EXPECT_DOUBLE_EQ(dem.m_pMFSK->m_CarrierFreq, 1750.0 - 234.375);
    EXPECT_EQ(dem.GetData(), -1);
    dem.m_Mode = 3;
    dem.Create();
    EXPECT_EQ(dem.m_pMFSK, nullptr);
    // With m_pMFSK null, the sync query has to be answered by m_Dec.
    EXPECT_EQ(dem.GetSyncState(), dem.m_Dec.GetSyncState());
    dem.m_Mode = 8;
    dem.Create();
    ASSERT_NE(dem.m_pMFSK, nullptr);
    EXPECT_EQ(dem.m_pMFSK->m_Reverse, 0);
    EXPECT_DOUBLE_EQ(dem.m_pMFSK->m_CarrierFreq, 1750.0);
    EXPECT_EQ(dem.GetTmgLock(), 1);
}

TEST(DemFskCreate, AQpskCarrierChangeRetunesItsDecoderAtOnce)
{
    CDEMFSK dem;
    Build(dem, 10, 31.25);
    dem.SetCarrierFreq(1500.0);
    EXPECT_DOUBLE_EQ(dem.m_DecPSK.m_CarrierFreq, 1500.0);
    EXPECT_DOUBLE_EQ(dem.m_AfcScale, 31.25 / 2.0);
    // The tracking state must move along with the carrier, or the next tracking step would start
    // from the old frequency.
    EXPECT_DOUBLE_EQ(dem.m_QpskTrack, 1500.0);
    EXPECT_DOUBLE_EQ(dem.m_AFC.m_Offset, 1500.0);
}

TEST(DemFskQueue, AFramedCharacterIsTakenOnceThenTheQueueAnswersMinusOne)
{
    const std::string text = "TEST\n";
    kalvitest::SignalShape s;
    const std::vector<double> audio = kalvitest::FskVariSignal(text, 31.25, s);
    CDEMFSK dem;
    Build(dem, 1, 31.25);
    CDECM2 decm;
    decm.SetSampleFreq(1, 11025.0);
    int framed = 0;
    for (double x : audio) {
        // The order matters: the demodulator runs only when the decimator has an output ready.
        if (!decm.Do(x) || !dem.Do(decm.m_O, 1, 1))
            continue;
        framed++;
        EXPECT_NE(dem.GetData(), -1);
        EXPECT_EQ(dem.GetData(), -1);
    }
    // Five characters including the newline; extra ones framed from the idle signal are allowed.
    EXPECT_GE(framed, 5);
}

TEST(DemFskScope, CollectorsDropValuesBeyondTheirCapacity)
{
    CCOLLECT c;
    c.Create(3);
    for (int v : {5, 6, 7, 8, 9})
        c.Do(v);
    EXPECT_EQ(c.m_Cnt, 3);
    EXPECT_EQ(c.m_Buf, (std::vector<int>{5, 6, 7}));
    c.Create(3);
    EXPECT_EQ(c.m_Cnt, 3); // same size keeps what it holds
    // Only a change of size empties the collector.
    c.Create(4);
    EXPECT_EQ(c.m_Cnt, 0);
    c.Delete();
    EXPECT_EQ(c.m_Max, 0);

    // The RTTY tone traces fill from the gain-controlled input, up to their size.
    CDEMFSK dem;
    Build(dem, 6, 45.45);
    // 200 samples follow for 50 places, so both traces must stop when full. The input tone of 1835
    // Hz is the upper RTTY tone.
    dem.SetCollect(1, 50);
    ASSERT_EQ(dem.m_TraceOn, 1);
    for (int i = 0; i < 200; i++)
        dem.Do(8000.0 * std::sin(2.0 * std::numbers::pi * 1835.0 * i / kDemRate));
    EXPECT_EQ(dem.m_Trace1.m_Cnt, 50);
    EXPECT_EQ(dem.m_Trace2.m_Cnt, 50);
    dem.m_Mode = 3;
    // Collection is requested again, but mode 3 has no tone traces, so the flag clears and the
    // buffer is released.
    dem.SetCollect(1, 50);
    EXPECT_EQ(dem.m_TraceOn, 0);
    EXPECT_EQ(dem.m_Trace1.m_Max, 0);
}

TEST(DemFskAfc, RttyMovesHalfWayWithinOneTo150Hz)
{
    // The loop's AFC, as RTTY uses it with the bin bank deciding the tones
    // (the tone filters have their own).
    struct Case {
        double off; // measured frequency above the carrier
        double moved;
    };
    // One case inside the accepted range, one below 1 Hz and one above 150 Hz; the last two must
    // leave the carrier alone.
    for (const Case c : {Case{20.0, 10.0}, Case{0.8, 0.0}, Case{160.0, 0.0}}) {
        CDEMFSK dem;
        Build(dem, 6, 45.45);
        dem.m_FFTDet = 1;
        dem.m_AfcOn = 1;
        dem.m_AfcTrack = 0;
        // Inverts the AFC's scaling of 0.8 times the shift: 20 Hz becomes 20 / 136, about 0.147.
        const double v = c.off / (0.8 * 170.0);
        Settle(dem, v, Rtty);
        // Tracking clear: the measurement follows, the carrier stays.
        EXPECT_DOUBLE_EQ(dem.m_Carrier, 1750.0) << c.off;
        if (c.off < 100.0) {
            EXPECT_NEAR(dem.m_MeasFreq, 1750.0 + c.off, 0.01) << c.off;
        }
        dem.m_AfcTrack = 1;
        OneMeasurement(dem, v, Rtty);
        EXPECT_NEAR(dem.m_Carrier, 1750.0 + c.moved, 0.01) << c.off;
        if (c.moved > 0.0) {
            // After a move to 1760 Hz everything tuned to the carrier must follow: tone filters at
            // 1675 and 1845 Hz, the phase detector on the lower tone, and the loop on the carrier
            // itself.
            EXPECT_NEAR(dem.m_TankL.m_Freq, dem.m_Carrier - 85.0, 1e-9);
            EXPECT_NEAR(dem.m_TankH.m_Freq, dem.m_Carrier + 85.0, 1e-9);
            EXPECT_NEAR(dem.m_PhaseX.m_CarrierFreq, dem.m_Carrier - 85.0, 1e-9);
            EXPECT_NEAR(dem.m_AFC.m_fq, dem.m_Carrier, 1e-9);
        }
    }
}

TEST(DemFskAfc, FskTakesAStepUpToOneAndAHalfSpeedsDuringPullIn)
{
    // The two offsets straddle the limit of 1.5 * 31.25 = 46.875 Hz. The first is taken whole, to
    // 1790 Hz, not halved as in RTTY; the second is ignored.
    for (const double off : {40.0, 50.0}) {
        CDEMFSK dem;
        Build(dem, 1, 31.25);
        dem.m_AfcOn = 1;
        dem.m_AfcTrack = 0;
        const double v = off / (0.8 * 31.25);
        Settle(dem, v, Fsk);
        dem.m_AfcTrack = 1;
        // Precondition for the wide limit: the block count must still be within pull-in. Settle
        // calls the AFC step alone.
        ASSERT_LE(dem.m_BlockCount, 52);
        OneMeasurement(dem, v, Fsk);
        EXPECT_NEAR(dem.m_Carrier, off < 46.875 ? 1750.0 + off : 1750.0, 0.01) << off;
    }
}

TEST(DemFskAfc, NoAfcWithoutTheEnginesPermission)
{
    CDEMFSK dem;
    Build(dem, 1, 31.25);
    dem.m_AfcOn = 0;
    // 0.8 stands for 0.8 * 25 = 20 Hz, an offset within the pull-in limit. Unlike a cleared
    // m_AfcTrack, a cleared m_AfcOn freezes the measurement too.
    Settle(dem, 0.8, Fsk);
    EXPECT_DOUBLE_EQ(dem.m_Carrier, 1750.0);
    EXPECT_DOUBLE_EQ(dem.m_MeasFreq, 1750.0);
}

TEST(DemFskAfc, BandPassFollowsTheCarrierFromFiveHertzInRtty)
{
    CDEMFSK dem;
    Build(dem, 6, 45.45);
    // 4.9 Hz is just short of the threshold: the filter stays where it was, yet the block is still
    // counted. At exactly 5 Hz it is rebuilt.
    dem.m_Carrier = 1754.9;
    dem.UpdateBPF();
    EXPECT_DOUBLE_EQ(dem.m_BpfCarrier, 1750.0);
    EXPECT_EQ(dem.m_BlockCount, 1);
    dem.m_Carrier = 1755.0;
    dem.UpdateBPF();
    EXPECT_DOUBLE_EQ(dem.m_BpfCarrier, 1755.0);
    EXPECT_DOUBLE_EQ(dem.m_AGC.m_CarrierFreq, 1755.0);
    EXPECT_EQ(dem.m_BlockCount, 2);
    EXPECT_NEAR(BpfGain(dem, 1755.0 + 265.0), 0.5, 0.1);
}

TEST(DemFskAfc, QpskTrackingTakesTheDecodersMeasuredCarrier)
{
    // The front end's own loop used to win from 3.3 Hz apart, and it
    // wandered on data; the decoder's measurement holds, near or far.
    for (double measured : {1752.0, 1754.0}) {
        for (int track : {1, 0}) {
            CDEMFSK dem;
            Build(dem, 9, 31.25);
            dem.m_AfcTrack = track;
            dem.m_DecPSK.m_AFCFreq = measured;
            dem.DoQPSKTrack();
            // Without tracking only the measured frequency is updated; both carriers keep 1750 Hz.
            const double carrier = track ? measured : 1750.0;
            EXPECT_DOUBLE_EQ(dem.m_Carrier, carrier) << measured << " " << track;
            EXPECT_DOUBLE_EQ(dem.m_DecPSK.m_CarrierFreq, carrier) << measured << " " << track;
            EXPECT_DOUBLE_EQ(dem.m_MeasFreq, measured) << measured << " " << track;
        }
    }
}

TEST(DemFskAfc, FrequencyErrorInUnitsOfTheModesScale)
{
    CDEMFSK dem;
    Build(dem, 6, 45.45);
    // RTTY divides by the shift, 17 / 170 = 0.1. Mode 0 divides by half the speed, 3.125 / 15.625
    // = 0.2.
    dem.m_MeasFreq = 1750.0 + 17.0;
    EXPECT_DOUBLE_EQ(dem.GetFreqErr(), 0.1);
    Build(dem, 0, 31.25);
    dem.m_MeasFreq = 1750.0 + 3.125;
    EXPECT_DOUBLE_EQ(dem.GetFreqErr(), 0.2);
    Build(dem, 3, 31.25);
    // Mode 3 reports the running average as it stands, with no scaling.
    dem.m_Favg.Reset(0.25);
    EXPECT_DOUBLE_EQ(dem.GetFreqErr(), 0.25);
}
