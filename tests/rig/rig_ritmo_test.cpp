// The rig link's pace: what a keying or release is awaited at, from the
// radio's recent answers.
#include "platform/omnirig_ritmo.h"

#include <gtest/gtest.h>

namespace
{

TEST(RitmoRig, OneSlowAnswerStretchesOnlyTheWaitsOfTheMomentARigThatTurnedSlowEvery)
{
    TRitmoRig r;
    for (int i = 0; i < 20; ++i)
        r.Medir(100);
    // The first slow answer: maybe a rig turning slow, waited for at once.
    r.Medir(2500);
    EXPECT_EQ(r.AltaMs(), 2500);
    EXPECT_EQ(r.UsualMs(), 100);
    // It was one answer: two normal ones later the waits are back.
    r.Medir(100);
    r.Medir(100);
    EXPECT_EQ(r.AltaMs(), 100);
    // A rig that turned slow keeps its new pace.
    for (int i = 0; i < 3; ++i)
        r.Medir(2500);
    EXPECT_EQ(r.AltaMs(), 2500);
    EXPECT_EQ(r.UsualMs(), 2500);
    r.Medir(100);
    r.Medir(100);
    EXPECT_EQ(r.AltaMs(), 2500) << "three slow answers among the last twenty";
    for (int i = 0; i < 20; ++i)
        r.Medir(9000);
    EXPECT_EQ(r.AltaMs(), TRitmoRig::kTopeRespuestaMs) << "never above the cap";
}

} // namespace
