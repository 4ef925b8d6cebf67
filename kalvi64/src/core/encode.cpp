// Transmit encoder: character queue, host pull and the per-mode symbol
// machine (times in samples).
#include "core/encode.h"

#include <climits>
#include <cmath>

#include "core/dsp_types.h"
#include "core/mfsk_params.h"
#include "core/modes.h"
#include "core/morse.h"
#include "core/varicode.h"
#include "core/vco.h"

// Shared by all encoders in the process. DoData reads it when a BPSK or QPSK transmission is to
// end, and then sends a steady tone instead of further reversals.
std::atomic<int> g_SendSingleTone{0};

namespace
{

// The MFSK word of NUL with its 00 separator, sent as the idle character.
constexpr int kMfskNul = 0x75C; // 11101011100
constexpr int kMfskNulBits = 11;
// Idle bits that end an MFSK transmission, more than the receiver holds in
// its interleaver and trellis (about 106 bits with 16 tones).
constexpr int kMfskTailBits = 128;
// Idle symbols that end a QPSK transmission: the trellis decision depth
// (20) with the decoder's filters and the two 0 bits of the last word.
constexpr int kQpskTailSymbols = 32;

// Baudot frames of the RTTY idle characters and of a mark fill.
constexpr int kHalfBitsPerFrame = 15;
// Fifteen 1 half bits. DoRttyData sends a 1 as -1, the level DoRttyMark sends, so the frame is
// unbroken mark.
constexpr int kMarkFrame = 0x7FFF;

// Time and the next event are kept small by taking this off both.
constexpr double kTimeWrap = 8192.0;

// The tone t whose Gray code t ^ (t >> 1) is v.
int InverseGray(int v)
{
    // Each pass folds the higher bits down, with shifts of 1, 2, 4, 8 and 16 covering 32 bits. For
    // v = 6: 6 ^ 3 = 5, then 5 ^ 1 = 4, and the Gray code of 4 is 4 ^ 2 = 6.
    int t = v;
    for (int s = 1; s < 32; s <<= 1)
        t ^= t >> s;
    return t;
}

// Code index of one byte of a double-byte character sent byte-wise.
int ByteIndex(int b)
{
    return b < 128 ? VariCodeAsciiOrder()[b] : b;
}

} // namespace

CENCODE::CENCODE() : m_SampleFreq(SAMPFREQ)
{
    m_Viterbi.Init(kMfskViterbiK, kMfskPolyA, kMfskPolyB);
    m_InterLeaver.Init(m_Bits);
    Create();
}

// Goes back to the start state with nominal timing: a Morse speed from SetCW and a correction from
// SetTmg are lost and must be set again, also after SetMFSKType, which ends here. The character
// queue is kept.
void CENCODE::Create()
{
    m_State = kStart;
    m_CWElement = m_SampleFreq / 20.0;
    m_SymLen = IsMFSK(m_Mode) ? m_SampleFreq / m_Spacing : m_SampleFreq / m_Speed;
    m_Out = 0;
    m_Idle = 0;
    m_MorseOnly = 0;
}

void CENCODE::SetMFSKType(int type)
{
    MFSK_SetPara(type, &m_Tones, &m_Spacing, &m_Bits);
    // Works as a mask only because the tone count is a power of two: 16 tones give 15.
    m_TonesMask = m_Tones - 1;
    m_InterLeaver.Init(m_Bits);
    Create();
}

void CENCODE::SetTmg(double ppm)
{
    const double base = IsMFSK(m_Mode) ? m_SampleFreq / m_Spacing : m_SampleFreq / m_Speed;
    m_SymLen = base * (1.0 + ppm / 1000000.0);
}

// The speed counts Morse elements per second; 0 or less leaves the element length as it was.
void CENCODE::SetCW(int speed)
{
    if (speed > 0)
        m_CWElement = m_SampleFreq / speed;
}

// Takes effect at the next Do, which runs Start. Queued characters stay and are sent after the
// restart.
void CENCODE::Reset(int morseOnly)
{
    m_MorseOnly = morseOnly;
    m_ReqRX = 0;
    m_State = kStart;
    m_Idle = 0;
}

void CENCODE::SetHost(GetCharFn fn, void *ctx)
{
    m_pGetChar = fn;
    m_pGetCharCtx = ctx;
}

void CENCODE::SetRandomSeed(uint32_t seed)
{
    // A xorshift state of 0 would give 0 for good, so a seed of 0 is replaced by 1.
    m_Rand = seed ? seed : 1;
}

uint32_t CENCODE::Random()
{
    // xorshift32: cheap, allocation-free and repeatable from a seed.
    m_Rand ^= m_Rand << 13;
    m_Rand ^= m_Rand >> 17;
    m_Rand ^= m_Rand << 5;
    return m_Rand;
}

// ---- character queue ----

void CENCODE::PutChar(int value)
{
    // A full queue drops the new character without telling the caller.
    if (m_QueueCount >= kQueueSize)
        return;
    m_Queue[m_QueueW] = value;
    m_QueueW = (m_QueueW + 1) % kQueueSize;
    m_QueueCount++;
}

int CENCODE::GetChar()
{
    if (m_QueueCount <= 0)
        return -1;
    const int v = m_Queue[m_QueueR];
    m_QueueR = (m_QueueR + 1) % kQueueSize;
    m_QueueCount--;
    return v;
}

void CENCODE::ClearBuffer()
{
    m_QueueW = m_QueueR = m_QueueCount = 0;
}

void CENCODE::SetBufferCount(int n)
{
    if (n <= 0) {
        ClearBuffer();
        return;
    }
    // Keeps the n oldest characters and drops the newest by pulling the write index back: read
    // index 3 and n = 2 put it at 5. A larger n changes nothing.
    if (n < m_QueueCount) {
        m_QueueCount = n;
        m_QueueW = (m_QueueR + n) % kQueueSize;
    }
}

void CENCODE::GetSendText(std::string &text) const
{
    for (int i = 0, r = m_QueueR; i < m_QueueCount; i++, r = (r + 1) % kQueueSize) {
        const int v = m_Queue[r];
        // Bit 15 marks a double-byte character, whose high byte goes into the text first. The
        // queue itself is not consumed.
        if (v & 0x8000)
            text += static_cast<char>((v >> 8) & 0xff);
        text += static_cast<char>(v & 0xff);
    }
}

// Queued text goes before the host, which is asked only when the queue is empty. An answer of 0 or
// less counts as none, though a 0 taken from the queue is returned as a character.
int CENCODE::FetchChar()
{
    int c = GetChar();
    if (c >= 0 || !m_pGetChar)
        return c;
    c = m_pGetChar(m_pGetCharCtx);
    if (c > 0)
        return c;
    // The host may have queued text instead of answering.
    return GetChar();
}

// ---- the machine ----

int CENCODE::Do()
{
    // Held at INT_MAX, because some states run on without restarting the count and it would
    // overflow.
    if (m_SampleCnt < INT_MAX)
        m_SampleCnt++;
    m_Time += 1.0;
    if (m_State == kStart)
        Start();
    else if (m_Time >= m_NextEvent)
        Event();
    if (m_Time >= kTimeWrap) {
        m_Time -= kTimeWrap;
        m_NextEvent -= kTimeWrap;
    }
    return m_Out;
}

void CENCODE::Start()
{
    m_Stop = 0;
    m_CharSent = 0;
    m_TailLeft = 0;
    if (m_pVCO)
        m_pVCO->InitPhase();
    const bool mfsk = IsMFSK(m_Mode);
    if (mfsk) {
        m_RingW = m_RingR = m_RingCount = 0;
        m_InterLeaver.Init(m_Bits);
        m_Viterbi.Reset();
        m_Acc = m_AccCnt = 0;
    }
    if (m_MorseOnly) {
        m_Out = kKeyUp;
        // Morse alone needs no preamble: the key stays up until the data state fetches a
        // character.
        m_State = mfsk ? kMfskData : kData;
    } else if (IsRTTY(m_Mode)) {
        m_ReqRX = 0;
        m_Baudot.Reset();
        m_Out = -1;
        m_State = kRttyMark;
    } else if (mfsk) {
        m_Out = 0;
        m_State = kMfskPreamble;
    } else {
        m_Out = m_QPSKBit = IsBPSK(m_Mode) ? 1 : 0;
        m_State = kPreamble;
    }
    m_SampleCnt = 0;
    m_Time = 0.0;
    // The starting output lasts two symbols before the first event. With 352.8 samples a symbol
    // that is 705.6, so the event comes on the 706th call after this one.
    m_NextEvent = 2.0 * m_SymLen;
    m_Cnt = 0;
    m_Idle = 0;
}

void CENCODE::Event()
{
    switch (m_State) {
    case kPreamble:
        DoPreamble();
        break;
    case kData:
        DoData();
        break;
    case kPostamble:
        DoPostamble();
        break;
    case kMorseMark:
        DoMorseMark();
        break;
    case kMorseSpace:
        DoMorseSpace();
        break;
    case kRttyMark:
        DoRttyMark();
        break;
    case kRttyData:
        DoRttyData();
        break;
    case kRttyGap:
        // The stop bit goes on for the extra gap.
        Advance((m_RttyIdleFrame ? m_RTTYGapIdle : m_RTTYGapChar) * m_SymLen / 10.0);
        m_State = kRttyData;
        break;
    case kMfskPreamble:
    case kMfskPreambleEnd:
    case kMfskData:
    case kMfskIdle:
        DoMfsk();
        break;
    case kMfskBeforeMorse:
        DoMfskBeforeMorse();
        break;
    default:
        // A state without a handler still moves the next event on, or Do would come here at every
        // sample.
        Advance(m_SymLen);
        break;
    }
}

// ---- PSK, QPSK, GMSK and FSK ----

void CENCODE::DoPreamble()
{
    m_SampleCnt = 0;
    Advance(m_SymLen);
    m_QPSKBit = 0;
    m_Out = m_Out < 0 ? 1 : -1;
    // At 31.25 baud this is 20 reversals, 0.64 s. m_Cnt must return to 0, since DoData takes a
    // count above 0 as code bits still to send.
    if (++m_Cnt >= static_cast<int>(std::ceil(0.64 * m_Speed))) {
        m_State = kData;
        m_Cnt = 0;
    }
}

// Sends m_Code from its highest bit: a 0 reverses the output and a 1 holds it. From an output of
// 1, the four bits 1100 give 1, 1, -1, 1. It needs m_Cnt of at least 1 on entry, or the shift
// count would be negative.
void CENCODE::SendBit()
{
    m_Cnt--;
    const bool one = (m_Code >> m_Cnt) & 1;
    m_QPSKBit = one ? 1 : 0;
    if (!one)
        m_Out = m_Out > 0 ? -1 : 1;
}

void CENCODE::LoadVariCode(int c)
{
    int bits = 0;
    if (m_ByteWise && c > 0xff) {
        // Both bytes go into one code, each followed by its 00 separator: words of 5 and 7 bits
        // make 7 + 9 = 16 bits. Two entries of 24 bits with separators would need 52, hence the
        // 64-bit type.
        uint64_t code = 0;
        int total = 0;
        for (const int b : {(c >> 8) & 0xff, c & 0xff}) {
            const uint32_t entry = g_VariCode.Encode(bits, ByteIndex(b));
            code = (code << (bits + 2)) | (static_cast<uint64_t>(entry & 0x00ffffff) << 2);
            total += bits + 2;
        }
        m_Code = code;
        m_Cnt = total;
        return;
    }
    const int index = g_VariCode.Mbcs2Index(c, m_ByteWise ? 0 : m_JA);
    // A character without a code still leaves at least one 0 bit to send, as SendBit requires.
    // Shifting a valid entry left by 2 appends its separator.
    if (index < 0) {
        m_Code = 0;
        m_Cnt = 1;
    } else if (index >= g_VariCode.m_Max) {
        m_Code = 0;
        m_Cnt = 3;
    } else {
        const uint32_t entry = g_VariCode.Encode(bits, index);
        m_Code = static_cast<uint64_t>(entry & 0x00ffffff) << 2;
        m_Cnt = bits + 2;
    }
}

void CENCODE::DoData()
{
    m_SampleCnt = 0;
    // The next character is fetched only when the last code is out, so Morse, a stop or a return
    // to receive never cuts a character short.
    if (m_Cnt <= 0) {
        const int c = FetchChar();
        if (c >= kMorseBase && c < kIdleBurst) {
            StartMorse(c - kMorseBase, kData);
            return;
        }
        if (c == kIdleBurst) {
            m_MorseOnly = 0;
            m_Idle = 0;
            m_Code = 0;
            m_Cnt = 20;
        } else if (c >= 0) {
            m_MorseOnly = 0;
            m_Idle = 0;
            m_CharSent = 1;
            // Each character arms the QPSK tail anew, so it follows the last one, and a
            // transmission without characters has none.
            m_TailLeft = kQpskTailSymbols;
            LoadVariCode(c);
        } else if (m_MorseOnly) {
            Advance(m_SymLen);
            m_Out = kKeyUp;
            m_Idle = 1;
            return;
        } else if ((m_ReqRX || m_Stop) && g_SendSingleTone.load(std::memory_order_relaxed) &&
                   (IsBPSK(m_Mode) || IsQPSK(m_Mode))) {
            // The first symbol of the steady tone: no phase change.
            Advance(m_SymLen);
            // -1 is neither data bit and marks the steady tone. DoPostamble counts the 32 symbols
            // down before it reports idle.
            m_QPSKBit = -1;
            m_Cnt = 32;
            m_Idle = 0;
            m_State = kPostamble;
            return;
        } else if (IsQPSK(m_Mode) && (m_ReqRX || m_Stop) && m_TailLeft > 0) {
            // The receiver's trellis decides 20 symbols late: idle symbols
            // after the last character bring it out before the carrier drops.
            m_Idle = 0;
            m_Code = 0;
            m_Cnt = m_TailLeft;
            // Cleared so that the tail goes out once. The next fetch then falls to the plain idle
            // below, which sets m_Idle.
            m_TailLeft = 0;
        } else {
            m_Idle = 1;
            m_Code = 0;
            m_Cnt = 1;
        }
    }
    Advance(m_SymLen);
    SendBit();
}

void CENCODE::DoPostamble()
{
    m_SampleCnt = 0;
    Advance(m_SymLen);
    m_QPSKBit = -1;
    // Idle is reported once, when the count reaches 0; the tone then goes on in this state until a
    // restart.
    if (m_Cnt > 0 && --m_Cnt == 0)
        m_Idle = 1;
}

// ---- Morse ----

void CENCODE::StartMorse(int c, int dataState)
{
    m_MorseCode = GetMorseCode(c);
    m_DataState = dataState;
    // Tones still queued must go out before the key is used. With 16 tones each idle character is
    // 11 + 16 = 27 bits, so 81 bits push the text through the interleaver.
    if (IsMFSK(m_Mode) && !m_MorseOnly) {
        // Close the MFSK stream with idle characters before keying.
        for (int i = 0; i < 3; i++)
            MFSKSendIdleChar();
        m_State = kMfskBeforeMorse;
        Advance(m_SymLen);
        const int tone = MFSKGetTone();
        if (tone >= 0)
            m_Out = tone;
        return;
    }
    // Between Morse characters one element is enough here: DoMorseSpace has already left two with
    // the key up, which makes three.
    BeginMorse(m_MorseOnly ? 1 : 3);
}

void CENCODE::BeginMorse(int gapElements)
{
    m_Out = kKeyUp;
    m_State = kMorseMark;
    // From here an empty queue leaves the key up instead of sending idle, until a character or
    // idle burst of the normal mode clears the flag.
    m_MorseOnly = 1;
    Advance(gapElements * m_CWElement);
}

void CENCODE::DoMorseMark()
{
    m_SampleCnt = 0;
    // The low four bits count the elements left; bit 15 is the next one, 1 for a dot and 0 for a
    // dash of three elements.
    if (m_MorseCode & 0x000f) {
        m_Out = kKeyDown;
        Advance((m_MorseCode & 0x8000 ? 1 : 3) * m_CWElement);
        m_State = kMorseSpace;
    } else {
        // A character without elements: a word space.
        m_Out = kKeyUp;
        Advance(6 * m_CWElement);
        m_State = m_DataState;
    }
}

void CENCODE::DoMorseSpace()
{
    m_SampleCnt = 0;
    m_Out = kKeyUp;
    const int left = (m_MorseCode & 0x000f) - 1;
    // The mask removes both the element just sent and the shifted count before the new count goes
    // in. 0x8002, dot then dash, becomes 0x0001: one element left, a dash.
    m_MorseCode = ((m_MorseCode << 1) & 0xfff0) | left;
    if (left <= 0) {
        Advance(2 * m_CWElement);
        m_State = m_DataState;
    } else {
        Advance(m_CWElement);
        m_State = kMorseMark;
    }
}

// ---- RTTY ----

void CENCODE::DoRttyMark()
{
    Advance(m_SymLen);
    SetRttyOut(-1);
    // At 45.45 baud this is 12 symbols of mark, after the two that Start left.
    if (++m_Cnt >= static_cast<int>(std::ceil(0.25 * m_Speed))) {
        m_State = kRttyData;
        m_Cnt = 0;
    }
}

// The shaping of a Gaussian RTTY transition spans a whole bit, so the
// symbol restarts only where the level changes, never between the two
// halves of a bit.
void CENCODE::SetRttyOut(int v)
{
    if (v != m_Out) {
        m_Out = v;
        m_SampleCnt = 0;
    }
}

void CENCODE::DoRttyData()
{
    if (m_Cnt <= 0) {
        const int c = FetchChar();
        m_RttyIdleFrame = 0;
        if (c >= kMorseBase && c < kIdleBurst) {
            StartMorse(c - kMorseBase, kRttyData);
            return;
        }
        Advance(m_SymLen / 2.0);
        if (c == kIdleBurst) {
            m_MorseOnly = 0;
            m_Idle = 0;
            m_Baudot.Reset();
            // Before any character has gone out a burst is plain mark; later it is an idle
            // character, which keeps the receiver's framing going.
            m_Code = m_CharSent ? CBAUDOT::DblCode(m_RTTYIdleBlank ? kBaudotBlank : kBaudotLtrs) : kMarkFrame;
            m_Cnt = m_RttyHalfBits = kHalfBitsPerFrame;
            m_RttyIdleFrame = 1;
        } else if (c >= 0) {
            m_MorseOnly = 0;
            m_Idle = 0;
            m_CharSent = 1;
            int halfBits = kHalfBitsPerFrame;
            const int frame = m_Baudot.GetCode(halfBits, c);
            // A character without a Baudot code is sent as a blank, so the frame timing holds.
            if (frame < 0) {
                m_Code = CBAUDOT::DblCode(kBaudotBlank);
                halfBits = kHalfBitsPerFrame;
            } else {
                m_Code = static_cast<uint64_t>(frame);
            }
            m_Cnt = m_RttyHalfBits = halfBits;
        } else if (m_MorseOnly) {
            m_Out = kKeyUp;
            m_Idle = 1;
            return;
        } else if (m_ReqRX || m_Stop) {
            // Line stays at mark; an idle burst that comes now is sent as mark fill again.
            m_CharSent = 0;
            SetRttyOut(-1);
            m_Idle = 1;
            return;
        } else {
            m_Baudot.Reset();
            m_Idle = 1;
            m_Code = CBAUDOT::DblCode(m_RTTYIdleBlank ? kBaudotBlank : kBaudotLtrs);
            m_Cnt = m_RttyHalfBits = kHalfBitsPerFrame;
            m_RttyIdleFrame = 1;
        }
    } else {
        Advance(m_SymLen / 2.0);
    }
    // Frames go out lowest bit first, one half bit per event, which is how a stop of one and a
    // half bits fits: 15 half bits are 7.5 bits.
    SetRttyOut(m_Code & 1 ? -1 : 1);
    m_Code >>= 1;
    m_Cnt--;
    // A code of 30 half bits is two frames, so the gap is due both with 15 left and with 0 left.
    // The gap counts tenths of a bit: 5 adds half a bit.
    const bool endOfCharacter =
        m_Cnt == 0 || (m_RttyHalfBits == 2 * kHalfBitsPerFrame && m_Cnt == kHalfBitsPerFrame);
    if (endOfCharacter && (m_RttyIdleFrame ? m_RTTYGapIdle : m_RTTYGapChar) != 0)
        m_State = kRttyGap;
}

// ---- MFSK ----

int CENCODE::IdleCount(int base)
{
    // For base 4 and 8 this gives 4 to 7 and 8 to 11 with 16 tones, 2 to 3 and 4 to 7 with 32, and
    // twice the 16-tone counts with 8.
    int n = base + static_cast<int>(Random() & 3);
    if (m_Tones == 32)
        n = base == 4 ? n / 2 : n - 4;
    else if (m_Tones == 8)
        n *= 2;
    return n;
}

void CENCODE::DoMfsk()
{
    m_SampleCnt = 0;
    if (m_State == kMfskPreamble) {
        Advance(m_SymLen);
        m_Out = 0;
        if (++m_Cnt >= (m_Tones == 8 ? 32 : 16))
            m_State = kMfskPreambleEnd;
        return;
    }
    if (m_State == kMfskPreambleEnd) {
        // These bits fill the ring, so the fetch below waits until their tones are out.
        if (m_Tones == 8) {
            for (int i = 0; i < 2; i++) {
                for (int b = kMfskNulBits - 1; b >= 0; b--)
                    MFSKSendBit((kMfskNul >> b) & 1);
            }
        }
        m_State = kMfskData;
        m_Cnt = 0;
    }
    // Characters are fetched only once the ring is empty, so the tones of one character or idle
    // block are all sent before the next is coded.
    if (m_RingCount == 0) {
        const int c = FetchChar();
        if (c >= kMorseBase && c < kIdleBurst) {
            StartMorse(c - kMorseBase, kMfskData);
            return;
        }
        if (c == kIdleBurst) {
            m_MorseOnly = 0;
            m_Idle = 0;
            if (m_CharSent)
                MFSKSendIdleChar();
            else
                MFSKSendIdle();
            MFSKSendIdle();
            m_State = kMfskData;
        } else if (c >= 0) {
            m_CharSent = 1;
            m_MorseOnly = 0;
            m_Idle = 0;
            m_State = kMfskData;
            if (m_ByteWise && c > 0xff) {
                MFSKSendChar((c >> 8) & 0xff);
                MFSKSendChar(c & 0xff);
            } else {
                MFSKSendChar(c & 0xff);
            }
        } else if (m_MorseOnly) {
            Advance(m_SymLen);
            m_Out = kKeyUp;
            m_Idle = 1;
            return;
        } else if (m_State == kMfskData) {
            // With 16 tones the ending sends 27 bits here, then (128 - 11) / 16 = 7 blocks of at
            // least 16 bits: 139 in all before m_Idle is set.
            MFSKSendIdleChar();
            // At the end of the transmission the idle must outlast the
            // receiver's interleaver and trellis, or the last characters
            // stay inside them when the carrier drops.
            m_Cnt = (m_ReqRX || m_Stop) ? (kMfskTailBits - kMfskNulBits) / m_Tones : 3;
            m_State = kMfskIdle;
        } else if (!m_Idle) {
            MFSKSendIdle(m_Stop ? m_Tones + 12 : m_Tones);
            if (--m_Cnt <= 0) {
                m_Idle = 1;
                m_Cnt = IdleCount(4);
            }
        } else if (--m_Cnt <= 0) {
            // A long idle is broken by a NUL at random intervals, so it is not one endless run of
            // 0 bits.
            MFSKSendIdleChar();
            m_Cnt = IdleCount(8);
        } else {
            MFSKSendIdle();
        }
    }
    // Tones coded by this fetch go out at once.
    Advance(m_SymLen);
    const int tone = MFSKGetTone();
    if (tone >= 0)
        m_Out = tone;
}

// Sends the queued tones one a symbol, and only an empty ring starts the Morse. Bits too few for a
// tone stay in m_Acc.
void CENCODE::DoMfskBeforeMorse()
{
    m_SampleCnt = 0;
    const int tone = MFSKGetTone();
    if (tone >= 0) {
        Advance(m_SymLen);
        m_Out = tone;
        return;
    }
    BeginMorse(3);
}

void CENCODE::MFSKPutTone(int tone)
{
    // A full ring drops the tone, so whoever codes a block must fit it in the room left.
    if (m_RingCount >= kRingSize)
        return;
    m_Ring[m_RingW] = tone;
    m_RingW = (m_RingW + 1) % kRingSize;
    m_RingCount++;
}

int CENCODE::MFSKGetTone()
{
    if (m_RingCount <= 0)
        return -1;
    const int tone = m_Ring[m_RingR];
    m_RingR = (m_RingR + 1) % kRingSize;
    m_RingCount--;
    return tone;
}

void CENCODE::MFSKAddBit(int bit)
{
    m_Acc = (m_Acc << 1) | (bit ? 1 : 0);
    if (++m_AccCnt < m_Bits)
        return;
    // The inverse Gray code makes neighbouring tones differ in one bit, so a tone mistaken for its
    // neighbour costs the receiver one coded bit.
    const int value = m_InterLeaver.EncodeBits(m_Acc) & m_TonesMask;
    MFSKPutTone(InverseGray(value));
    m_Acc = 0;
    m_AccCnt = 0;
}

void CENCODE::MFSKSendPair(int pair)
{
    // The upper bit of the pair goes first. With 3 bits a tone a pair can be split over two tones,
    // which m_Acc carries across.
    MFSKAddBit(pair & 2);
    MFSKAddBit(pair & 1);
}

void CENCODE::MFSKSendBit(int bit)
{
    MFSKSendPair(m_Viterbi.Do(bit));
}

// Puts the bit straight into the tone, past the convolutional coder that MFSKSendBit uses.
void CENCODE::MFSKSendSymBit(int bit)
{
    MFSKAddBit(bit);
}

void CENCODE::MFSKSendChar(int c)
{
    const int entry = CVARICODE::EncodeMFSK(static_cast<unsigned char>(c));
    // The entry holds its length above bit 11 and the code below it, sent highest bit first.
    const int bits = entry >> 12;
    for (int b = bits - 1; b >= 0; b--)
        MFSKSendBit((entry >> b) & 1);
}

void CENCODE::MFSKSendIdle()
{
    MFSKSendIdle(m_Tones);
}

void CENCODE::MFSKSendIdle(int n)
{
    for (int i = 0; i < n; i++)
        MFSKSendBit(0);
}

void CENCODE::MFSKSendIdleChar()
{
    for (int b = kMfskNulBits - 1; b >= 0; b--)
        MFSKSendBit((kMfskNul >> b) & 1);
    MFSKSendIdle();
    // A burst after this sends plain idle in place of another NUL, until a character goes out.
    m_CharSent = 0;
}
