// CWave: the engine's sound card through PortAudio: one recording and one
// playback stream of 16-bit mono samples at 11025 Hz on the system's
// default devices, exchanged in blocks through rings of 12 input and 6
// output buffers. PortAudio's callbacks only copy a block into or out of
// the ring, count it and post a wave message; reading, writing and all
// signal work happen on the engine's thread. The engine waits on a ring at
// most 2000 ms.
//
// Input: a block arriving while all 12 buffers wait unread is an overrun:
// the next read fails. Output: playback starts paused and runs once 5
// blocks are queued; a callback that finds nothing queued is an underrun:
// the next write fails.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sound_device.h"

class CWave : public CSoundDevice
{
  public:
    CWave();
    ~CWave() override;

    int InOpen(int samples) override;
    void InClose() override;
    int InRead(int16_t *dst) override;
    int GetInBC() override;
    int IsInOpen() const override { return m_InOpen; }

    int OutOpen(int samples) override;
    int OutWrite(const int16_t *src) override;
    void OutAbort() override;
    void OutFlush();
    int GetOutBC() override;
    int IsOutOpen() const override { return m_OutOpen; }
    int IsOutBufFull() override;
    int IsOutFirst() override { return m_OutOpen && m_Paused; }
    int GetOutBCC() override;
    void SetOutBCC(int n) override;

    // Callback side, on the audio thread: one block recorded, or the next
    // block to play (silence when none is queued).
    void InDone(const int16_t *samples);
    void OutNext(int16_t *dst);

    int m_Error = 0;     // 1 stream lost or not open, 2 output wait in vain
    int m_WaitMs = 2000; // longest wait for a buffer
    int m_InBuffers = kInBuffers;
    int m_OutBuffers = kOutBuffers;

  protected:
    // The streams: open (dir 0 input, 1 output), start, and stop and close.
    virtual bool StreamOpen(int dir);
    virtual bool StreamStart(int dir);
    virtual void StreamClose(int dir);

  private:
    struct Ring {
        std::vector<int16_t> mem;
        int samples = 0;
        int count = 0; // ready (input) or queued (output) blocks
        int w = 0, r = 0;
        int waiters = 0;
        bool flag = false; // overrun (input) or underrun (output)
        std::mutex lock;
        std::condition_variable event;
    };
    Ring m_In, m_Out;
    int m_InOpen = 0;
    int m_OutOpen = 0;
    int m_Paused = 0;
    int m_Drain = 0;
    void *m_Stream[2] = {nullptr, nullptr};
};
