// What has come on nearer the click than a carrier held off it, where only
// two bins lie between the search start and the carrier's mirror about the
// click (the carrier 15-17 Hz from the click): a station there, between
// the held one and the click, tells itself by rising most in the nearer
// bin block after block, and standing over the farther; a strong station
// coming on beyond the mirror splashes its first block over both bins,
// more in the nearer, and rises most in the farther from then on, and one
// on first just beyond the mirror lights the farther most while it widens
// into the nearer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/capture_nearer.h"
#include "core/capture_rules.h"

namespace
{

// A carrier at bin 99.6 and the click at 102.6: the bins 104 and 105
// (4.4 and 5.4 bins beyond the carrier) lie between a BPSK31 search start
// (0.7 of its 5.8-bin symbol rate) and the mirror at 6 bins.
constexpr int kFirst = 100;
constexpr double kCarrier = 99.6, kClick = 102.6, kNoise = 1.0, kSep = 5.8;

std::vector<double> Block(double nearer, double farther)
{
    std::vector<double> rest(8, 0.0);
    rest[4] = nearer;
    rest[5] = farther;
    return rest;
}

} // namespace

TEST(NearerCame, OfOnlyTwoBinsAStationRisingMostInTheNearerBlockAfterBlockCameButAFarOnesFirstSplashDidNot)
{
    struct Case {
        const char *what;
        std::vector<std::vector<double>> blocks; // the nearer and the farther bin, block by block
        bool came;                               // a signal came on nearer the click by the last block
    };
    const Case cases[] = {
        // Levels as measured, in noise powers.
        {"a +8 dB station coming on 44 Hz beyond the held one",
         {{0.0, 0.0}, {15.5, 10.7}, {52.0, 75.6}, {99.3, 182.7}},
         false},
        {"the same, its first splash at the look-ahead's end", {{0.0, 0.0}, {0.0, 0.0}, {15.5, 10.7}}, false},
        {"a +2 dB station 20 Hz beyond the click, on first, going from its idle to data",
         {{16.4, 309.3},
          {58.0, 285.4},
          {36.3, 285.3},
          {50.8, 216.5},
          {100.5, 227.0},
          {144.0, 191.9},
          {156.0, 183.0}},
         false},
        {"a station between two strong ones, clicked 12 Hz off it",
         {{0.0, 0.0}, {6.2, 1.8}, {11.0, 7.1}, {14.1, 8.1}},
         true},
        {"the same, rising at once", {{0.0, 0.0}, {15.9, 9.4}, {16.3, 9.9}}, true},
    };
    for (const Case &c : cases) {
        std::map<int, double> least;
        int runs = 0;
        double came = 0.0, most = 0.0;
        for (const std::vector<double> &b : c.blocks) {
            came = stg::NearerCame(Block(b[0], b[1]), kFirst, kCarrier, kClick, kNoise, kSep, least, runs);
            most = std::max(most, came);
        }
        if (c.came)
            EXPECT_GE(came, stg::kBpsk.cameOver) << c.what;
        else
            EXPECT_LT(most, stg::kBpsk.cameOver) << c.what;
    }
}
