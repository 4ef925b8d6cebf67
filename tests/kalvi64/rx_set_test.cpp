// The receive channel: clamps at switch-on, speed rules of a mode change
// and the engine calls they make, sub-channels keeping their carrier,
// bandwidths and code table names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/fft.h"
#include "core/rx_set.h"
#include "core/rx_standalone.h"

namespace
{

// An engine that records what the channel asks of it.
class FakeEngine : public CRxEngine
{
  public:
    std::vector<std::pair<int, double>> speeds;
    std::vector<std::pair<int, int>> collects;
    // The channel whose demodulator MainBPF reads. While it is null, or has no demodulator,
    // MainBPF answers with 64 taps and no filter.
    CRxSet *main = nullptr;
    CFFT fft;

    // Only records the request and passes nothing back to the channel, so a test sees what was
    // asked for and no speed change comes from here.
    void SetSpeed(int channel, double baud) override { speeds.emplace_back(channel, baud); }
    void InitCollect(int channel, int length) override { collects.emplace_back(channel, length); }
    double DemSampleFreq() const override { return 5512.5; }
    int UpperCarrier() const override { return 2700; }
    int AtcSpeed() const override { return 2; }
    int AtcLimit() const override { return 15000; }
    int CollectLength() const override { return 0; }
    int CenterMFSK() const override { return 0; }
    int MetricSqMFSK() const override { return 0; }
    CFFT *Spectrum() override { return &fft; }
    const CFIR2 *MainBPF(int *taps) override
    {
        *taps = main && main->m_pDem ? main->m_pDem->m_BpfTaps : 64;
        // The pointer leads into main's own demodulator, so it is good only while main stays
        // switched on.
        return main && main->m_pDem ? &main->m_pDem->m_BPF : nullptr;
    }
};

} // namespace

TEST(RxSet, SwitchOnClampsWhatSettersRefuse)
{
    FakeEngine engine;
    CRxSet rx;
    rx.m_Mode = 3;
    // Both values lie outside 20 to 300, so the setter drops them and the channel keeps the 31.25
    // it started with.
    rx.SetSpeed(19.9);
    rx.SetSpeed(300.1);
    EXPECT_DOUBLE_EQ(rx.m_Speed, 31.25);
    rx.SetSpeed(62.5);
    EXPECT_DOUBLE_EQ(rx.m_Speed, 62.5);

    struct Case {
        double speed;
        double clamped;
    };
    for (const Case c : {Case{19.9, 20.0}, Case{300.1, 300.0}}) {
        CRxSet ch;
        ch.m_Mode = 3;
        // Written straight into the fields, because SetSpeed would refuse these speeds. That
        // leaves Create to pull them in: the speed to the nearer of 20 and 300, the carrier from
        // 3000 to the engine's upper limit of 2700, the squelch from 5000 to 2048.
        ch.m_Speed = c.speed;
        ch.m_CarrierFreq = 3000;
        ch.m_SQLevel = 5000;
        ch.Create(0, &engine);
        EXPECT_DOUBLE_EQ(ch.m_Speed, c.clamped);
        EXPECT_DOUBLE_EQ(ch.m_pDem->m_Speed, c.clamped);
        EXPECT_EQ(ch.m_CarrierFreq, 2700);
        EXPECT_EQ(ch.m_SQLevel, 2048);
        // The engine's bit-decoder settings reach the demodulator.
        EXPECT_EQ(ch.m_pDem->m_Dec.m_AtcSpeed, 2);
        EXPECT_EQ(ch.m_pDem->m_Dec.m_AtcLimit, 15000);
    }
    CRxSet rtty;
    rtty.m_Mode = 6;
    // 100 Bd is within the range BPSK accepts above, yet RTTY comes up at 45.45; the carrier of
    // 100 is raised to 250.
    rtty.m_Speed = 100.0;
    rtty.m_CarrierFreq = 100;
    rtty.Create(0, &engine);
    EXPECT_DOUBLE_EQ(rtty.m_Speed, 45.45);
    EXPECT_EQ(rtty.m_CarrierFreq, 250);
    EXPECT_EQ(rtty.m_AvgSig.m_Max, 32);
    EXPECT_EQ(rtty.m_PeakAvg, 1024);
}

TEST(RxSet, ModeChangesChooseSpeedsThroughTheEngine)
{
    FakeEngine engine;
    CRxSet rx;
    // Differs from the 1 passed to Create, so the expected pairs show that the engine calls carry
    // m_RxIndex.
    rx.m_RxIndex = 2;
    rx.m_Mode = 5;
    rx.Create(1, &engine);
    engine.speeds.clear();
    engine.collects.clear();

    struct Step {
        int mode;
        std::vector<std::pair<int, double>> speeds; // asked of the engine
        int collect;
        int byteWise;
    };
    // Each step starts from the mode the step before it left, so the order is part of the table:
    // mode 10 asks for 31.25 because MFSK left 15.625. Moving a row changes what the rows after it
    // must expect.
    const Step steps[] = {
        {6, {}, 7, 0},             // RTTY to RTTY keeps the speed
        {3, {{2, 31.25}}, 14, 0},  // RTTY to BPSK
        {4, {}, 14, 1},            // BPSK to bpsk
        {8, {{2, 15.625}}, 14, 1}, // to MFSK
        {10, {{2, 31.25}}, 14, 1}, // MFSK to QPSK; QPSK keeps the byte-wise flag
        {5, {{2, 45.45}}, 7, 0},   // to RTTY
    };
    for (const Step &s : steps) {
        engine.speeds.clear();
        engine.collects.clear();
        // Any value other than kNoTiming would do; it shows that SetMode itself put the timing
        // back.
        rx.m_LastTiming = 123;
        rx.SetMode(s.mode);
        EXPECT_EQ(engine.speeds, s.speeds) << s.mode;
        ASSERT_EQ(engine.collects.size(), 1u) << s.mode;
        EXPECT_EQ(engine.collects[0], std::make_pair(2, s.collect)) << s.mode;
        EXPECT_EQ(rx.m_fMBCS, s.byteWise) << s.mode;
        EXPECT_EQ(rx.m_LastTiming, kNoTiming) << s.mode;
        EXPECT_EQ(rx.m_pDem->m_Mode, s.mode);
        EXPECT_EQ(rx.m_FAVG.m_Max, s.mode == 8 ? 4 : 8);
    }

    // A standalone channel applies the chosen speed itself.
    CRxStandalone alone;
    alone.Open(5, 1750.0, 0.0, 170.0, 1);
    EXPECT_DOUBLE_EQ(alone.m_Rx.m_Speed, 45.45);
    alone.m_Rx.SetMode(6);
    EXPECT_DOUBLE_EQ(alone.m_Rx.m_Speed, 45.45);
    alone.m_Rx.SetMode(3);
    EXPECT_DOUBLE_EQ(alone.m_Rx.m_Speed, 31.25);
    EXPECT_DOUBLE_EQ(alone.m_Rx.m_pDem->m_Speed, 31.25);
}

TEST(RxSet, SubChannelSwitchedOffAndOnKeepsItsAfcCarrier)
{
    FakeEngine engine;
    CRxSet main;
    main.m_Mode = 3;
    main.Create(0, &engine);
    // Must come before sub is created, because sub's shared filter comes from MainBPF, which
    // returns null while main is unset. Being declared after main, sub is also destroyed first,
    // while the filter it points to still exists.
    engine.main = &main;

    CRxSet sub;
    sub.m_RxIndex = 1;
    sub.m_Mode = 3;
    sub.m_CarrierFreq = 1600;
    sub.Create(1, &engine);
    ASSERT_TRUE(sub.IsActive());
    EXPECT_EQ(sub.m_pDem->m_Sub, 1);
    EXPECT_EQ(sub.m_pDem->m_pShared, &main.m_pDem->m_BPF);
    EXPECT_DOUBLE_EQ(sub.m_pDem->m_Carrier, 1600.0);

    sub.m_pDem->m_Carrier = 1612.6; // where the AFC took it
    sub.Delete();
    EXPECT_FALSE(sub.IsActive());
    // Switching off rounds the AFC's carrier to the nearest hertz, 1612.6 to 1613, and the next
    // Create starts from that number. SetCarrierFreq, by contrast, cuts 2100.7 down to 2100.
    EXPECT_EQ(sub.m_CarrierFreq, 1613);
    sub.Create(1, &engine);
    EXPECT_DOUBLE_EQ(sub.m_pDem->m_Carrier, 1613.0);

    // A second Create leaves the demodulator as it is.
    const CDEMFSK *dem = sub.m_pDem.get();
    sub.Create(1, &engine);
    EXPECT_EQ(sub.m_pDem.get(), dem);
}

TEST(RxSet, SettingsKeptWhileOffTakeEffectAtSwitchOn)
{
    CRxSet rx;
    rx.m_Mode = 6;
    rx.SetRxShift(850.0);
    rx.SetMFSKType(2);
    rx.SetCarrierFreq(2100.7);
    EXPECT_EQ(rx.m_CarrierFreq, 2100);
    EXPECT_EQ(rx.m_AvgAFC, 2100);
    EXPECT_EQ(rx.m_FreqErrHold, 4);
    // There is no demodulator before this call, so the channel itself held the shift and the MFSK
    // type. The type arrives even though the mode is RTTY: type 2 gives 8 tones.
    rx.Create(0, nullptr);
    EXPECT_DOUBLE_EQ(rx.m_pDem->m_Shift, 850.0);
    EXPECT_EQ(rx.m_pDem->m_MFSKTones, 8);
    EXPECT_DOUBLE_EQ(rx.GetBandWidth(), 850.0);

    rx.SetMode(3);
    // Cleared by hand, since the RTTY call above left 4 here and an old value would look like a
    // new one.
    rx.m_FreqErrHold = 0;
    rx.SetCarrierFreq(1500.0);
    EXPECT_EQ(rx.m_FreqErrHold, 0); // BPSK has none
    EXPECT_DOUBLE_EQ(rx.m_pDem->m_Carrier, 1500.0);
}

TEST(RxSet, BandwidthPerMode)
{
    CRxSet rx;
    rx.Create(0, nullptr);
    struct Case {
        int mode;
        double width;
    };
    // Speed 31.25 throughout, except RTTY.
    for (const Case c : {Case{0, 31.25}, Case{1, 62.5}, Case{3, 31.25}, Case{4, 31.25}, Case{9, 0.0},
                         Case{10, 0.0}, Case{6, 170.0}, Case{2, 170.0}, Case{8, 234.375}}) {
        // Modes 0, 3 and 4 are as wide as their speed, mode 1 twice that, RTTY as wide as its
        // shift, and mode 8 is 15 times 15.625 Bd, or 234.375. Mode 8 has to stay last: the speed
        // and IsFreqErr checks after the loop rely on it.
        rx.SetMode(c.mode);
        EXPECT_DOUBLE_EQ(rx.GetBandWidth(), c.width) << c.mode;
    }
    EXPECT_DOUBLE_EQ(rx.GetSpeed(), 15.625);
    EXPECT_EQ(rx.IsFreqErr(0.25), 1);
    rx.SetMode(3);
    EXPECT_EQ(rx.IsFreqErr(0.25), 0);
}

TEST(RxSet, CodeTableNamesByCharsetAndMode)
{
    struct Case {
        unsigned char charset;
        int mode;
        const char *name;
    };
    // The mode is looked at before the charset: 5 and 6 give BAUDOT whatever the charset, 7, 8 and
    // 4 add a suffix to a fixed name, and the rest put the suffix straight after "Vari". Charset 0
    // adds no suffix, and an unlisted one such as 2 falls back to VariSTD.
    const Case cases[] = {{0, 5, "BAUDOT"},        {128, 6, "BAUDOT"},      {0, 7, "VariMFSK"},
                          {128, 8, "VariMFSK/JA"}, {130, 7, "VariMFSK/HL"}, {136, 8, "VariMFSK/BV"},
                          {0, 4, "VariSTD"},       {134, 4, "VariSTD/BY"},  {129, 4, "VariSTD/HL"},
                          {0, 3, "VariSTD"},       {128, 3, "VariJA"},      {136, 0, "VariBV"},
                          {134, 10, "VariBY"},     {2, 3, "VariSTD"}};
    for (const Case &c : cases)
        EXPECT_STREQ(GetVariType(c.charset, c.mode), c.name) << int(c.charset) << " " << c.mode;
}
