// Channel levels, squelch and signal search on made-up spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/rx_set.h"
#include "core/stg_fft.h"

namespace
{

constexpr double kBinHz = 11025.0 / 2048.0;

int BinOf(double hz)
{
    return static_cast<int>(hz / kBinHz);
}

// A flat spectrum with a block of bins raised around a frequency.
std::vector<int> Spectrum(int floor, double peakHz = 0.0, int peak = 0, int widthBins = 0)
{
    std::vector<int> sp(2048, floor);
    if (peak) {
        const int c = BinOf(peakHz);
        for (int k = c - widthBins / 2; k <= c + widthBins / 2; k++)
            sp[k] = peak;
    }
    return sp;
}

CRxSet &Channel(CRxSet &rx, int mode)
{
    rx.m_Mode = mode;
    rx.Create(0, nullptr);
    rx.SetCarrierFreq(1750.0);
    return rx;
}

} // namespace

TEST(StgFFT, LevelScaleIs109UnitsPerDecibel)
{
    EXPECT_NEAR(SpectrumLevel(0), 0, 1);
    // Display values grow with the fourth root of the power: doubling a
    // large value is four times 3.01 dB.
    const int a = SpectrumLevel(20000), b = SpectrumLevel(40000);
    EXPECT_NEAR(b - a, 4 * 10.0 * std::log10(2.0) * 109.0, 3.0);
    EXPECT_EQ(SpectrumLevel(1090, 1), 1000);
}

TEST(StgFFT, SquelchBelowFiftyStaysOpenOtherwiseFollowsTheSignal)
{
    StgFFTParams p;
    const std::vector<int> flat = Spectrum(300);
    const std::vector<int> strong = Spectrum(300, 1750.0, 30000, 2);

    CRxSet open;
    Channel(open, 3);
    open.m_SQLevel = 49;
    for (int i = 0; i < 10; i++)
        CalcStgFFT(open, flat.data(), p);
    EXPECT_EQ(open.m_SQ, 1);
    EXPECT_EQ(open.m_SQCount, 10);
    EXPECT_EQ(open.m_pDem->m_AfcOn, 1);

    CRxSet rx;
    Channel(rx, 3);
    rx.m_SQLevel = 300;
    for (int i = 0; i < 10; i++)
        CalcStgFFT(rx, flat.data(), p);
    EXPECT_EQ(rx.m_SQ, 0);
    EXPECT_EQ(rx.m_SN, 0);
    EXPECT_EQ(rx.m_ClockTrack, 0);
    for (int i = 0; i < 10; i++)
        CalcStgFFT(rx, strong.data(), p);
    EXPECT_EQ(rx.m_SQ, 1);
    EXPECT_GT(rx.m_SN, 2300);
    EXPECT_EQ(rx.m_ClockTrack, 1);
    EXPECT_EQ(rx.m_pDem->m_Dec.m_MeasClock, 1);
    EXPECT_GT(rx.m_SNMeter, 0);
    EXPECT_LE(rx.m_SNMeter, 96);
}

TEST(StgFFT, SignalSearchFindsANarrowPeakAndIgnoresWideOrWeakOnes)
{
    StgFFTParams p;
    CRxSet rx;
    Channel(rx, 3);
    const std::vector<int> narrow = Spectrum(200, 1770.0, 20000, 2);
    EXPECT_NEAR(GetSignalFreq(narrow.data(), p, rx, 1750, 23, 600), 1770.0, kBinHz);
    const std::vector<int> wide = Spectrum(200, 1760.0, 20000, 14);
    EXPECT_EQ(GetSignalFreq(wide.data(), p, rx, 1750, 23, 600), 1750);
    const std::vector<int> weak = Spectrum(200, 1770.0, 220, 2);
    EXPECT_EQ(GetSignalFreq(weak.data(), p, rx, 1750, 23, 600), 1750);

    // RTTY looks for its two tones a shift apart.
    CRxSet rtty;
    Channel(rtty, 6);
    std::vector<int> tones = Spectrum(200);
    for (double hz : {1780.0 - 85.0, 1780.0 + 85.0})
        tones[BinOf(hz)] = tones[BinOf(hz) + 1] = 20000;
    EXPECT_NEAR(GetSignalFreq(tones.data(), p, rtty, 1750, 0, 600), 1780.0, 2 * kBinHz);
    rtty.m_AFC = 0; // the main channel without AFC keeps its carrier
    EXPECT_EQ(GetSignalFreq(tones.data(), p, rtty, 1750, 0, 600), 1750);
}

TEST(StgFFT, AgreeingBlocksMoveTheCarrierThreeQuartersOfTheWay)
{
    StgFFTParams p;
    CRxSet rx;
    // GMSK well into an over (its capture, like BPSK's below, acts only in
    // the first seconds after the squelch opens).
    Channel(rx, 0);
    rx.m_SQLevel = 0;
    rx.m_SQCount = 1000;
    const std::vector<int> sp = Spectrum(200, 1770.0, 20000, 2);
    int blocks = 0;
    while (rx.m_pDem->m_Carrier == 1750.0 && blocks < 40) {
        CalcStgFFT(rx, sp.data(), p);
        blocks++;
    }
    EXPECT_GE(blocks, 6);
    EXPECT_NEAR(rx.m_pDem->m_Carrier, 1750.0 + 0.75 * (rx.m_AvgAFC - 1750), 1.0);
    EXPECT_GT(rx.m_pDem->m_Carrier, 1755.0);

    // BPSK within 25 Hz: its estimate reads the spectrum of three blocks, and
    // three agreeing estimates bring the carrier onto the signal, within a
    // second of it.
    CRxSet near;
    Channel(near, 3);
    near.m_SQLevel = 0;
    const std::vector<int> close = Spectrum(200, 1770.0, 20000, 2);
    int nearBlocks = 0;
    while (near.m_pDem->m_Carrier == 1750.0 && nearBlocks < 40) {
        CalcStgFFT(near, close.data(), p);
        nearBlocks++;
    }
    EXPECT_GE(nearBlocks, 3);
    EXPECT_LE(nearBlocks, 5);
    EXPECT_NEAR(near.m_pDem->m_Carrier, 1770.0, 5.4); // one bin
    // Further off only the agreeing blocks act.
    CRxSet far;
    Channel(far, 3);
    far.m_SQLevel = 0;
    const std::vector<int> distant = Spectrum(200, 1797.0, 20000, 2);
    for (int i = 0; i < 3; i++)
        CalcStgFFT(far, distant.data(), p);
    EXPECT_DOUBLE_EQ(far.m_pDem->m_Carrier, 1750.0);

    // With the channel's AFC off nothing moves.
    CRxSet off;
    Channel(off, 3);
    off.m_SQLevel = 0;
    off.m_pDem->m_AfcTrack = 0;
    for (int i = 0; i < 40; i++)
        CalcStgFFT(off, sp.data(), p);
    EXPECT_DOUBLE_EQ(off.m_pDem->m_Carrier, 1750.0);
}
