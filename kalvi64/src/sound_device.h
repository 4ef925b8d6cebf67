// CSoundDevice: the engine's sound input and output, one recording stream
// and one playback stream of 16-bit mono samples exchanged in blocks. The
// device counts filled input blocks and played output blocks and posts a
// wave message (0 input, 1 output) to the engine's event loop for each; the
// engine reads and writes on its own thread when it dispatches them.
//
// CWaveFile: the device over files. The input reads a 16-bit 11025 Hz WAV
// (the left half of a stereo file; an empty name records silence) and makes
// one block ready per dispatch, as fast as the host dispatches; after its
// end it records silence; a file that cannot be read fails to open, as a
// missing device does. The output appends every played block to a WAV file
// (an empty name drops it; one that cannot be written fails to open);
// playback plays one queued block per dispatch once its paused start is
// over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CEventLoop;

class CSoundDevice
{
  public:
    static constexpr int kInBuffers = 12;
    static constexpr int kOutBuffers = 6;
    static constexpr int kTimeoutMs = 5000; // the engine's open-retry countdown

    virtual ~CSoundDevice() = default;

    void SetLoop(CEventLoop *loop) { m_Loop = loop; }

    // 1 on success, 0 on failure; opening an open direction closes it first.
    virtual int InOpen(int samples) = 0;
    virtual void InClose() = 0;
    // The oldest filled block into dst (samples of the open); 0 on failure
    // (overrun, a wait in vain, not open), which closes the input.
    virtual int InRead(int16_t *dst) = 0;
    virtual int GetInBC() = 0; // filled blocks not read yet
    virtual int IsInOpen() const = 0;

    // Opens playback, paused until enough blocks are queued.
    virtual int OutOpen(int samples) = 0;
    // Queues one block; 0 on failure (underrun, a wait in vain, not open),
    // which aborts the output.
    virtual int OutWrite(const int16_t *src) = 0;
    // Drops every queued block and closes playback.
    virtual void OutAbort() = 0;
    virtual int GetOutBC() = 0; // queued blocks
    virtual int IsOutOpen() const = 0;
    virtual int IsOutBufFull() = 0;
    virtual int IsOutFirst() = 0; // still paused at its start
    virtual int GetOutBCC() = 0;  // drain counter
    virtual void SetOutBCC(int n) = 0;

    virtual void SetPTT(int) {}
    virtual int GetTimeout() const { return kTimeoutMs; }
    // Called once at the end of every dispatch of the engine.
    virtual void AfterDispatch() {}

  protected:
    void Post(int which);
    CEventLoop *m_Loop = nullptr;
};

// The system's sound card (the default devices); a device that cannot be
// opened fails every open.
std::unique_ptr<CSoundDevice> CreateSoundCard();
// Replaces the sound card of every engine created afterwards (tests run
// without one); null restores it.
using SoundCardFactory = std::unique_ptr<CSoundDevice> (*)();
void SetSoundCardFactory(SoundCardFactory factory);

// Reads the left (or only) channel of a 16-bit PCM WAV at 11025 Hz; false
// when the file is missing, unreadable or of another format.
bool ReadWav11025(const std::string &path, std::vector<int16_t> &out);

class CWaveFile : public CSoundDevice
{
  public:
    CWaveFile(std::string inPath, std::string outPath);
    ~CWaveFile() override;

    int InOpen(int samples) override;
    void InClose() override;
    int InRead(int16_t *dst) override;
    int GetInBC() override { return m_InReady; }
    int IsInOpen() const override { return m_InOpen; }

    int OutOpen(int samples) override;
    int OutWrite(const int16_t *src) override;
    void OutAbort() override;
    int GetOutBC() override { return m_OutQueued; }
    int IsOutOpen() const override { return m_OutOpen; }
    int IsOutBufFull() override { return m_OutQueued >= kOutBuffers; }
    int IsOutFirst() override { return m_OutOpen && m_Paused; }
    int GetOutBCC() override { return m_Drain; }
    void SetOutBCC(int n) override { m_Drain = n; }
    void AfterDispatch() override;

  private:
    void Play();
    bool OpenOutFile();
    void UpdateHeader();

    std::string m_InPath, m_OutPath;
    std::vector<int16_t> m_In;
    bool m_InLoaded = false;
    size_t m_InPos = 0;
    int m_InOpen = 0;
    int m_InReady = 0;
    int m_Samples = 2048;

    int m_OutOpen = 0;
    int m_Paused = 0;
    int m_Drain = 0;
    std::vector<int16_t> m_Queue; // kOutBuffers blocks
    int m_OutQueued = 0;
    int m_OutW = 0;
    int m_OutR = 0;
    int m_OutSamples = 2048;
    FILE *m_OutFile = nullptr;
    uint32_t m_OutBytes = 0;
};
