// The sound card's rings without a sound card: the streams are stood in for,
// and the test plays the audio callbacks' part.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "event_loop.h"
#include "wave.h"

namespace
{

// Swaps the stream hooks of CWave for flags and counters, so each test moves the blocks by hand:
// InDone delivers a filled input block and OutNext asks for the next output block. Index 0 of the
// counters is input, index 1 output. The tests open a direction, push it to its limit and check
// that the failing call returns 0 and closes that direction, with m_Error telling an overrun or
// gap (1) from a full queue (2).
class CardWave : public CWave
{
  public:
    bool openOk = true;
    int started[2] = {0, 0};
    int closed[2] = {0, 0};

  protected:
    bool StreamOpen(int) override { return openOk; }
    bool StreamStart(int dir) override
    {
        started[dir]++;
        return true;
    }
    void StreamClose(int dir) override { closed[dir]++; }
};

std::vector<int16_t> Block(int16_t v)
{
    return std::vector<int16_t>(2048, v);
}

TEST(KalviWave, ThirteenthUnreadInputBlockIsAnOverrun)
{
    CEventLoop loop;
    CardWave w;
    w.SetLoop(&loop);
    ASSERT_EQ(w.InOpen(2048), 1);
    EXPECT_EQ(w.started[0], 1);
    for (int i = 0; i < 12; i++)
        w.InDone(Block(int16_t(i)).data());
    EXPECT_EQ(w.GetInBC(), 12);
    EXPECT_EQ(loop.Take(0), 12);
    std::vector<int16_t> got(2048);
    ASSERT_EQ(w.InRead(got.data()), 1);
    EXPECT_EQ(got[0], 0); // oldest first
    ASSERT_EQ(w.InRead(got.data()), 1);
    EXPECT_EQ(got[0], 1);

    // Two more fit, the one after them does not.
    for (int i = 0; i < 3; i++)
        w.InDone(Block(99).data());
    // Twelve less two read plus two is twelve again, so the third block is not counted. The next
    // read returns 0 although twelve blocks are waiting.
    EXPECT_EQ(w.GetInBC(), 12);
    EXPECT_EQ(w.InRead(got.data()), 0);
    EXPECT_EQ(w.m_Error, 1);
    EXPECT_FALSE(w.IsInOpen());
}

TEST(KalviWave, InputWaitInVainFailsTheRead)
{
    CardWave w;
    // No InDone comes in this test, so the read runs out its wait; a small value keeps the test
    // quick.
    w.m_WaitMs = 20;
    ASSERT_EQ(w.InOpen(2048), 1);
    std::vector<int16_t> got(2048);
    EXPECT_EQ(w.InRead(got.data()), 0);
    EXPECT_FALSE(w.IsInOpen());
    EXPECT_EQ(w.InRead(got.data()), 0); // closed
    w.openOk = false;
    EXPECT_EQ(w.InOpen(2048), 0);
}

TEST(KalviWave, PlaybackStartsAtTheFifthBlockAndPlaysInOrder)
{
    CEventLoop loop;
    CardWave w;
    w.SetLoop(&loop);
    ASSERT_EQ(w.OutOpen(2048), 1);
    for (int i = 1; i <= 4; i++)
        ASSERT_EQ(w.OutWrite(Block(int16_t(i)).data()), 1);
    EXPECT_TRUE(w.IsOutFirst());
    EXPECT_EQ(w.started[1], 0);
    ASSERT_EQ(w.OutWrite(Block(5).data()), 1);
    EXPECT_FALSE(w.IsOutFirst());
    EXPECT_EQ(w.started[1], 1);

    // Both counters start from the same five blocks, so five OutNext calls must bring them to 0.
    w.SetOutBCC(w.GetOutBC());
    std::vector<int16_t> out(2048);
    for (int i = 1; i <= 5; i++) {
        w.OutNext(out.data());
        EXPECT_EQ(out[0], i);
    }
    EXPECT_EQ(loop.Take(1), 5);
    EXPECT_EQ(w.GetOutBCC(), 0);
    EXPECT_EQ(w.GetOutBC(), 0);

    // Played dry: the next write reports the gap and closes the output.
    w.OutNext(out.data());
    // The buffer still held 5 from the last block, so the 0 shows OutNext overwrote it with
    // silence.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(w.OutWrite(Block(6).data()), 0);
    EXPECT_EQ(w.m_Error, 1);
    EXPECT_FALSE(w.IsOutOpen());
}

TEST(KalviWave, FullQueueWaitsThenAbortsAndAbortDropsEverything)
{
    CardWave w;
    w.m_WaitMs = 20;
    ASSERT_EQ(w.OutOpen(2048), 1);
    // Six blocks fit. Nothing calls OutNext, so no place comes free for a seventh.
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(w.OutWrite(Block(1).data()), 1);
    EXPECT_TRUE(w.IsOutBufFull());
    EXPECT_EQ(w.OutWrite(Block(1).data()), 0);
    EXPECT_EQ(w.m_Error, 2);
    EXPECT_FALSE(w.IsOutOpen());
    EXPECT_EQ(w.GetOutBC(), 0);

    ASSERT_EQ(w.OutOpen(2048), 1);
    ASSERT_EQ(w.OutWrite(Block(1).data()), 1);
    w.OutAbort();
    EXPECT_EQ(w.GetOutBC(), 0);
    EXPECT_FALSE(w.IsOutOpen());
}

} // namespace
