// The engine's sound devices as a host meets them: a device that will not
// open (or a recording that cannot be read) gives an empty spectrum at once
// and every second, and the open error from the sixth failed retry on; a
// lost input stream is reported and reopened.
#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_harness.h"
#include "kalvi64.h"
#include "kalvi_ctrl.h"
#include "kalvi_test_support.h"

using kalvitest::EngineHost;
using kalvitest::FakeSound;

namespace
{

// dir comes before env because members initialise in declaration order and env reads dir.path().
struct Home {
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv env{"ORV_HOME", dir.path().c_str()};
};

// Activation and nine retries a second apart; what each step reported.
std::vector<std::vector<std::string>> RetrySteps(EngineHost &h)
{
    std::vector<std::vector<std::string>> steps;
    Kalvi64_SetActive(h.p, 1);
    steps.push_back(h.Only({"drawfft", "error"}));
    for (int i = 0; i < 9; i++) {
        h.events.clear();
        h.Tick(1000);
        steps.push_back(h.Only({"drawfft", "error"}));
    }
    return steps;
}

// Entry 0 is the activation and entries 1 to 5 the first five retries, all silent about the error;
// entry 6, the sixth retry, is the first with error 3, which comes before the empty spectrum.
const std::vector<std::vector<std::string>> kMissing = {{"drawfft 0"},
                                                        {"drawfft 0"},
                                                        {"drawfft 0"},
                                                        {"drawfft 0"},
                                                        {"drawfft 0"},
                                                        {"drawfft 0"},
                                                        {"error 3", "drawfft 0"},
                                                        {"error 3", "drawfft 0"},
                                                        {"error 3", "drawfft 0"},
                                                        {"error 3", "drawfft 0"}};

TEST(KalviEngineSound, MissingDeviceRetriesEverySecondAndReportsFromTheSixthFailure)
{
    Home home;
    EngineHost h;
    FakeSound::State s;
    s.inOpenOk = false;
    h.engine->SetSoundDevice(std::make_unique<FakeSound>(&s));
    EXPECT_EQ(RetrySteps(h), kMissing);
    EXPECT_EQ(s.inOpens, 10);

    // Not yet due: nothing is retried.
    h.events.clear();
    h.now += 500;
    h.Dispatch();
    EXPECT_EQ(s.inOpens, 10);

    // The device comes back: the retry stops silently.
    s.inOpenOk = true;
    // 500 + 500 ms completes the second, so this tick makes the eleventh open, which succeeds; the
    // two ticks after it must add none.
    h.Tick(500);
    h.Tick(1000);
    h.Tick(1000);
    EXPECT_EQ(s.inOpens, 11);
    EXPECT_TRUE(h.Only({"drawfft", "error"}).empty());
}

TEST(KalviEngineSound, UnreadableRecordingFailsLikeAMissingDevice)
{
    Home home;
    const std::string notWav = home.dir.file("texto.wav");
    // Four bytes are too short for a WAV header, so this file exists but cannot be parsed, unlike
    // the other path, which names nothing.
    kalvitest::WriteBytes(notWav, {'h', 'o', 'l', 'a'});
    for (const std::string &path : {home.dir.file("no_existe.wav"), notWav}) {
        EngineHost h;
        Kalvi64_SetSoundFiles(h.p, path.c_str(), "");
        EXPECT_EQ(RetrySteps(h), kMissing) << path;
    }
}

TEST(KalviEngineSound, OutputFileThatCannotBeWrittenFailsLikeAMissingDevice)
{
    Home home;
    EngineHost h;
    const std::string out = home.dir.file("no_existe/tx.wav");
    Kalvi64_SetSoundFiles(h.p, "", out.c_str());
    Kalvi64_SetActive(h.p, 1);
    h.events.clear();
    Kalvi64_SetTX(h.p, 1);
    EXPECT_EQ(h.Only({"drawfft", "ptt", "txstate"}),
              (std::vector<std::string>{"drawfft 0", "ptt 1", "txstate 1"}));
    // events is emptied before each tick, so what is left afterwards belongs to the sixth retry,
    // the first to give error 3.
    for (int i = 0; i < 6; i++) {
        h.events.clear();
        h.Tick(1000);
    }
    EXPECT_EQ(h.Only({"drawfft", "error"}), (std::vector<std::string>{"error 3", "drawfft 0"}));
}

TEST(KalviEngineSound, LostOutputIsReportedReopenedAndRefilled)
{
    Home home;
    EngineHost h;
    FakeSound::State s;
    auto dev = std::make_unique<FakeSound>(&s);
    // The engine owns the device after the move; this plain pointer is valid only while the engine
    // keeps it.
    FakeSound *fake = dev.get();
    h.engine->SetSoundDevice(std::move(dev));
    Kalvi64_SetActive(h.p, 1);
    Kalvi64_SetTX(h.p, 1);
    EXPECT_EQ(fake->GetOutBC(), CSoundDevice::kOutBuffers - 1); // the paused start
    fake->Play();
    // Play leaves kOutBuffers - 2 queued, so this dispatch has to write two blocks to fill the
    // queue.
    h.Dispatch();
    EXPECT_EQ(fake->GetOutBC(), CSoundDevice::kOutBuffers);

    h.events.clear();
    // The refused write closes the fake, and reopening it empties the queue, so the engine has to
    // prefill from zero again. The host sees error 1 but no ptt or txstate event, because the
    // transmission goes on.
    s.failWrites = 1;
    fake->Play();
    h.Dispatch();
    EXPECT_EQ(h.Only({"error", "txstate", "ptt"}), std::vector<std::string>{"error 1"});
    EXPECT_EQ(s.outOpens, 2);
    EXPECT_EQ(fake->GetOutBC(), CSoundDevice::kOutBuffers - 1);
    fake->Play();
    h.Dispatch();
    EXPECT_EQ(fake->GetOutBC(), CSoundDevice::kOutBuffers);
}

TEST(KalviEngineSound, RetryTimerMakesTheDescriptorReadableOnTheRealClock)
{
    Home home;
    EngineHost h;
    FakeSound::State s;
    s.inOpenOk = false;
    h.engine->SetSoundDevice(std::make_unique<FakeSound>(&s));
    // With the hand-stepped clock removed, the retry falls due in real time, which poll can wait
    // for.
    h.engine->SetClock(nullptr, nullptr);
    Kalvi64_SetActive(h.p, 1);
    const int fd = Kalvi64_GetEventFd(h.p);
    ASSERT_GE(fd, 0);
    pollfd pfd{fd, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
    // 3000 ms is only a ceiling: the retry is due after about a second.
    EXPECT_EQ(poll(&pfd, 1, 3000), 1);
    Kalvi64_Dispatch(h.p);
    EXPECT_EQ(s.inOpens, 2);
    // Dispatch has to consume the timer event; a descriptor still readable here would make a host
    // that polls it spin.
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
}

TEST(KalviEngineSound, LostInputIsReportedAndReopened)
{
    Home home;
    EngineHost h;
    FakeSound::State s;
    auto dev = std::make_unique<FakeSound>(&s);
    FakeSound *fake = dev.get();
    h.engine->SetSoundDevice(std::move(dev));
    h.recordFFT = true;
    Kalvi64_SetActive(h.p, 1);
    EXPECT_EQ(s.inOpens, 1);

    fake->Fill();
    h.Dispatch();
    EXPECT_EQ(h.Only({"drawfft", "error"}), std::vector<std::string>{"drawfft 743"});

    // The read fails (an overrun): error 1, a reopen, and the block is
    // still processed.
    h.events.clear();
    s.failReads = 1;
    fake->Fill();
    h.Dispatch();
    EXPECT_EQ(h.Only({"drawfft", "error"}), (std::vector<std::string>{"error 1", "drawfft 743"}));
    EXPECT_EQ(s.inOpens, 2);
    EXPECT_TRUE(fake->IsInOpen());

    // A reopen that fails hands over to the retry timer.
    h.events.clear();
    s.failReads = 1;
    s.inOpenOk = false;
    fake->Fill();
    h.Dispatch();
    // The empty spectrum of the failed reopen precedes error 1, so the reopen is tried before the
    // loss is reported.
    EXPECT_EQ(h.Only({"drawfft", "error"}),
              (std::vector<std::string>{"drawfft 0", "error 1", "drawfft 743"}));
    s.inOpenOk = true;
    h.Tick(1000);
    // Activation, the good reopen, the failed one and the timer's retry make four.
    EXPECT_EQ(s.inOpens, 4);
    EXPECT_TRUE(fake->IsInOpen());
}

TEST(KalviEngineSound, FileInputGivesOneBlockPerDispatchThenSilence)
{
    Home home;
    EngineHost h;
    h.recordFFT = true;
    Kalvi64_SetSoundFiles(h.p, "", "");
    Kalvi64_SetActive(h.p, 1);
    for (int i = 0; i < 5; i++)
        h.Dispatch();
    EXPECT_EQ(h.Only({"drawfft"}).size(), 5u);
    // Filled with -1 so that an entry the call left unwritten would fail the check below.
    std::vector<int> fft(2048, -1);
    EXPECT_EQ(Kalvi64_GetFFT(h.p, fft.data(), 2048), 2048);
    EXPECT_GE(fft[100], 0);
}

TEST(KalviEngineSound, OutputThatWillNotOpenIsRetriedAndTheInputReturnsAfterwards)
{
    Home home;
    EngineHost h;
    FakeSound::State s;
    s.outOpenOk = false;
    auto dev = std::make_unique<FakeSound>(&s);
    FakeSound *fake = dev.get();
    h.engine->SetSoundDevice(std::move(dev));
    Kalvi64_SetActive(h.p, 1);
    h.events.clear();
    Kalvi64_SetTX(h.p, 1);
    // Keyed all the same: the host's transmitter follows the engine.
    EXPECT_EQ(h.Only({"drawfft", "ptt", "txstate"}),
              (std::vector<std::string>{"drawfft 0", "ptt 1", "txstate 1"}));
    EXPECT_FALSE(fake->IsInOpen());

    // The output comes back: it is filled with silence at once.
    s.outOpenOk = true;
    h.Tick(1000);
    EXPECT_TRUE(fake->IsOutOpen());
    // Filled completely here, whereas a normal start stops one block short at kOutBuffers - 1.
    EXPECT_EQ(fake->GetOutBC(), CSoundDevice::kOutBuffers);

    // Back to receive while an output retry waits: the input reopens.
    s.outOpenOk = false;
    // Closes the output behind the engine's back. The SetTX(1) below then meets an output that
    // will not open and leaves a retry waiting, which the last SetTX(0) must cancel.
    fake->OutAbort();
    Kalvi64_SetTX(h.p, 0);
    Kalvi64_SetTX(h.p, 1);
    Kalvi64_SetTX(h.p, 0);
    EXPECT_TRUE(fake->IsInOpen());
    // Two more seconds would bring a waiting retry due; an unchanged count shows it was cancelled.
    const int opens = s.outOpens;
    h.Tick(1000);
    h.Tick(1000);
    EXPECT_EQ(s.outOpens, opens);
}

} // namespace
