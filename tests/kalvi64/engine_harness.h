// A host of one engine for the tests: the engine behind its C handle with
// a clock the test steps by hand, every callback recorded as a short text,
// and sound devices that fail on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kalvi64.h"
#include "sound_device.h"

class CKalviCtrl;

namespace kalvitest
{

// Fails to open while told to; reads and writes fail once on demand.
class FakeSound : public CSoundDevice
{
  public:
    struct State {
        bool inOpenOk = true;
        bool outOpenOk = true;
        int failReads = 0;  // the next reads that fail (an overrun)
        int failWrites = 0; // the next writes that fail (an underrun)
        int inOpens = 0;
        int outOpens = 0;
    };
    explicit FakeSound(State *s) : m_S(s) {}

    int InOpen(int samples) override;
    void InClose() override { m_InOpen = 0; }
    int InRead(int16_t *dst) override;
    int GetInBC() override { return m_Ready; }
    int IsInOpen() const override { return m_InOpen; }
    int OutOpen(int samples) override;
    int OutWrite(const int16_t *) override;
    void OutAbort() override { m_OutOpen = 0; }
    int GetOutBC() override { return m_Queued; }
    int IsOutOpen() const override { return m_OutOpen; }
    int IsOutBufFull() override { return m_Queued >= kOutBuffers; }
    int IsOutFirst() override { return m_OutOpen && m_Queued < kOutBuffers - 1; }
    int GetOutBCC() override { return m_Drain; }
    void SetOutBCC(int n) override { m_Drain = n; }
    // One filled input block, as the sound card's callback reports it.
    void Fill();
    // One queued block played, likewise.
    void Play();

  private:
    State *m_S;
    int m_InOpen = 0, m_Ready = 0, m_Samples = 0;
    int m_OutOpen = 0, m_Queued = 0, m_Drain = 0;
};

class EngineHost
{
  public:
    EngineHost();
    ~EngineHost();
    EngineHost(const EngineHost &) = delete;
    EngineHost &operator=(const EngineHost &) = delete;

    void *p = nullptr;
    CKalviCtrl *engine = nullptr;
    int64_t now = 0; // ms of the engine's clock
    std::vector<std::string> events;
    std::string rxText[9];
    std::vector<int> rxCodes[9];
    // Answers of gettxchar, one per call; then 0.
    std::string txChars;
    std::function<void()> onGetTxChar;
    bool recordFFT = false;
    bool recordTiming = false;

    // Advances the clock and dispatches once.
    void Tick(int ms);
    void Dispatch() { Kalvi64_Dispatch(p); }
    // Dispatches until the transmit state is 0 (at most n times); false
    // when it never got there.
    bool DispatchUntilReceiving(int n = 5000);
    // Events of the kinds named (by their first word).
    std::vector<std::string> Only(const std::vector<std::string> &kinds) const;

  private:
    static int64_t Clock(void *ctx);
};

// The text that a receive channel reads from a WAV file.
std::string DecodeWav(const std::string &path, int mode, double carrier);

} // namespace kalvitest
