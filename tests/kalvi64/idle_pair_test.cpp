// A fast QPSK station's idle told by its two lines in the fine spectrum
// around the click, among BPSK31 neighbours' idle lines a few hertz from
// them; two neighbours' lines that happen to lie a QPSK63 idle's spacing
// apart never name a station.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "core/fine_band.h"
#include "core/idle_pair.h"

namespace
{

constexpr double kRate = 11025.0;
constexpr double kClick = 1000.0;
constexpr double kSpacing = 62.5; // QPSK63's idle lines, its symbol rate apart

// The lines the fine band around the click finds in a second of steady
// tones (Hz) in white noise, each tone 20 dB over the noise in 100 Hz.
std::vector<stg::FineLine> LinesOf(const std::vector<double> &tones, unsigned seed)
{
    CFineBand band;
    band.Start(kClick, kRate);
    std::mt19937 draw(seed);
    std::normal_distribution<double> noise(0.0, std::sqrt(kRate / 2.0 / 100.0) * 0.1);
    std::vector<double> x(2048);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::vector<double> phases;
    for (size_t k = 0; k < tones.size(); k++)
        phases.push_back(phase(draw));
    for (size_t at = 0; at < static_cast<size_t>(kRate); at += x.size()) {
        for (size_t i = 0; i < x.size(); i++) {
            const double t = static_cast<double>(at + i) / kRate;
            x[i] = noise(draw);
            for (size_t k = 0; k < tones.size(); k++)
                x[i] += std::cos(2.0 * std::numbers::pi * tones[k] * t + phases[k]);
        }
        band.Feed(x.data(), static_cast<int>(x.size()));
    }
    std::vector<double> power;
    double binHz = 0.0;
    EXPECT_TRUE(band.Spectrum(power, binHz));
    EXPECT_LT(binHz, 0.5);
    return stg::FineLines(power, binHz);
}

// A BPSK31 station's idle: its two lines 15.6 Hz either side.
void AddBpskIdle(std::vector<double> &tones, double carrier)
{
    tones.push_back(carrier - 15.625);
    tones.push_back(carrier + 15.625);
}

} // namespace

TEST(IdlePair, AStationsIdleIsToldFromNeighboursLinesAFewHertzAway)
{
    // The station 10-18 Hz from the click, BPSK31 neighbours 50-60 Hz from
    // it: its lines lie 3-13 Hz from the neighbours' inner ones, closer
    // than the block spectrum's bins tell apart.
    struct Case {
        double station, below, above; // Hz from the click, the neighbours from the station
    };
    for (const Case &k : {Case{-10.0, -50.0, 55.0}, Case{12.0, -55.0, 50.0}, Case{-18.0, -55.0, 60.0}}) {
        for (unsigned seed : {1u, 2u}) {
            std::vector<double> tones = {kClick + k.station - kSpacing / 2.0,
                                         kClick + k.station + kSpacing / 2.0};
            AddBpskIdle(tones, kClick + k.station + k.below);
            AddBpskIdle(tones, kClick + k.station + k.above);
            bool found = false;
            const double c = stg::IdlePair(LinesOf(tones, seed), kSpacing, 27.0, found);
            EXPECT_TRUE(found) << k.station << " Hz, seed " << seed;
            EXPECT_NEAR(c, k.station, 0.3) << k.station << " Hz, seed " << seed;
        }
    }
}

TEST(IdlePair, NeighboursLinesAnIdlesSpacingApartNameNoStation)
{
    // Two BPSK31 stations 93.75 Hz apart, around the click or to one side
    // of it: the inner line of each stands exactly 62.5 Hz from the other's,
    // their middle within the pull.
    for (const double middle : {0.0, 8.0, -20.0}) {
        for (unsigned seed : {3u, 4u}) {
            std::vector<double> tones;
            AddBpskIdle(tones, kClick + middle - 46.875);
            AddBpskIdle(tones, kClick + middle + 46.875);
            bool found = true;
            stg::IdlePair(LinesOf(tones, seed), kSpacing, 27.0, found);
            EXPECT_FALSE(found) << middle << " Hz, seed " << seed;
        }
    }
    // Nor does a line beside the pair a BPSK31 idle's spacing away, nor a
    // second pair within the pull.
    std::vector<stg::FineLine> lines = {{-31.25, 1.0}, {31.25, 1.0}, {62.5, 1.0}};
    bool found = true;
    stg::IdlePair(lines, kSpacing, 27.0, found);
    EXPECT_FALSE(found);
    lines = {{-40.0, 1.0}, {-35.0, 1.0}, {22.5, 1.0}, {27.5, 1.0}};
    stg::IdlePair(lines, kSpacing, 27.0, found);
    EXPECT_FALSE(found);
    // A pair whose lines differ far in strength is no idle.
    lines = {{-31.25, 1.0}, {31.25, 10.0}};
    stg::IdlePair(lines, kSpacing, 27.0, found);
    EXPECT_FALSE(found);
    lines = {{-31.25, 1.0}, {31.25, 2.0}};
    const double c = stg::IdlePair(lines, kSpacing, 27.0, found);
    EXPECT_TRUE(found);
    EXPECT_DOUBLE_EQ(c, 0.0);
}
