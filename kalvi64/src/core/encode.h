// CENCODE: the transmit encoder. For every output sample it tells the
// modulator which symbol to send: it keeps the engine's character queue,
// asks the host for more text when the queue runs empty, and turns
// characters into VariCode bits (BPSK, QPSK, GMSK, FSK), Baudot frames
// (RTTY), convolutionally coded and interleaved tones (MFSK) or Morse
// elements, with the preamble, idle and postamble of each mode.
//
// Values in the queue and from the host: 1..255 a byte; 256..511 the Morse
// character value - 256; 512 an idle burst; lead * 256 + trail a
// double-byte character. Values handed to the modulator: PSK, FSK and GMSK
// +1 / -1 (the two phases or frequencies) and 0; RTTY -1 mark, +1 space;
// MFSK the tone number; Morse 129 key down, 128 key up.
//
// Text needs the process-wide VariCode table (InitVariCode) to be built.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/baudot.h"
#include "core/interleaver.h"
#include "core/viterbi_encode.h"

class CVCO;

// Whether BPSK and QPSK end a transmission with one steady tone rather than
// reversals. One flag for every engine of the process.
extern std::atomic<int> g_SendSingleTone;

class CENCODE
{
  public:
    static constexpr int kQueueSize = 2048;
    static constexpr int kRingSize = 256;
    static constexpr int kMorseBase = 256;
    static constexpr int kIdleBurst = 512;
    static constexpr int kKeyUp = 128;
    static constexpr int kKeyDown = 129;

    // States of the machine.
    enum {
        kStart = 0,
        kPreamble = 1,
        kData = 2,
        kPostamble = 3,
        kMorseMark = 16,
        kMorseSpace = 17,
        kRttyMark = 64,
        kRttyData = 65,
        kRttyGap = 66,
        kMfskPreamble = 128,
        kMfskPreambleEnd = 129,
        kMfskData = 130,
        kMfskIdle = 131,
        kMfskBeforeMorse = 132,
    };

    // The host's next character when the queue is empty: a value as in the
    // queue, or 0 (or a negative value) for nothing. The host may queue text
    // with PutChar during the call instead.
    using GetCharFn = int (*)(void *ctx);

    CENCODE();
    CENCODE(const CENCODE &) = delete;
    CENCODE &operator=(const CENCODE &) = delete;

    void Create();
    void SetMFSKType(int type);
    void SetTmg(double ppm);
    void SetCW(int speed);
    void Reset(int morseOnly);
    void SetHost(GetCharFn fn, void *ctx);
    void SetRandomSeed(uint32_t seed);

    void PutChar(int value);
    int IsBuffFull() const { return m_QueueCount >= kQueueSize; }
    int GetChar();
    void ClearBuffer();
    void SetBufferCount(int n);
    int GetBufferCount() const { return m_QueueCount; }
    void GetSendText(std::string &text) const;

    // Advances one sample; returns the value to send.
    int Do();

    void MFSKSendBit(int bit);
    void MFSKSendPair(int pair);
    void MFSKSendSymBit(int bit);
    void MFSKSendChar(int c);
    void MFSKSendIdle();
    void MFSKSendIdle(int n);
    void MFSKSendIdleChar();
    // Oldest tone of the MFSK ring, or -1.
    int MFSKGetTone();
    int MFSKToneCount() const { return m_RingCount; }

    int m_Mode = 0;
    int m_State = kStart;
    uint64_t m_Code = 0; // bits being sent
    int m_Cnt = 0;       // bits (half-bits, elements) left; counter of the state
    int m_Out = 0;
    int m_QPSKBit = 0; // 0, 1, or -1 for no phase change
    int m_Idle = 0;
    int m_JA = 0;       // Japanese VariCode mapping
    int m_ByteWise = 0; // double-byte characters as two byte words
    int m_SampleCnt = 0;
    double m_CWElement = 0.0; // samples per Morse element
    double m_SymLen = 0.0;    // samples per symbol
    double m_Time = 0.0;
    double m_NextEvent = 0.0;
    double m_Speed = 31.25;
    double m_SampleFreq;
    int m_MorseOnly = 0;
    int m_ReqRX = 0; // end of transmission asked (cleared by Reset)
    int m_Stop = 0;  // the engine drains its output (cleared at the start)
    int m_RTTYIdleBlank = 0;
    int m_RTTYGapChar = 0; // tenths of a bit after a character
    int m_RTTYGapIdle = 0; // tenths of a bit after an idle character
    CBAUDOT m_Baudot;
    CVCO *m_pVCO = nullptr; // the modulator's oscillator, restarted at every start
    int m_CharSent = 0;
    int m_TailLeft = 0; // QPSK idle symbols still owed to the end of the transmission
    int m_Tones = 16;
    double m_Spacing = 15.625;
    int m_Bits = 4;
    int m_TonesMask = 15;
    CViterbiEncode m_Viterbi;
    int m_Acc = 0;
    int m_AccCnt = 0;
    CInterLeaver m_InterLeaver;

  private:
    void Advance(double samples) { m_NextEvent += samples; }
    void Event();
    void Start();
    int FetchChar();
    void SendBit();
    void LoadVariCode(int c);
    void DoPreamble();
    void DoData();
    void DoPostamble();
    void StartMorse(int c, int dataState);
    void BeginMorse(int gapElements);
    void DoMorseMark();
    void DoMorseSpace();
    void DoRttyMark();
    void DoRttyData();
    void SetRttyOut(int v);
    void DoMfsk();
    void DoMfskBeforeMorse();
    void MFSKAddBit(int bit);
    void MFSKPutTone(int tone);
    int IdleCount(int base);
    uint32_t Random();

    int m_Queue[kQueueSize] = {};
    int m_QueueW = 0;
    int m_QueueR = 0;
    int m_QueueCount = 0;
    GetCharFn m_pGetChar = nullptr;
    void *m_pGetCharCtx = nullptr;
    int m_Ring[kRingSize] = {};
    int m_RingW = 0;
    int m_RingR = 0;
    int m_RingCount = 0;
    int m_MorseCode = 0;
    int m_DataState = kData;
    int m_RttyHalfBits = 0; // half-bits of the frame being sent
    int m_RttyIdleFrame = 0;
    uint32_t m_Rand = 1;
};
