/*
 * Turns text into MFSK symbol values with the real encoder, then plays such values back as tone
 * amplitudes, one sample at a time. The feed keeps a sliding window of the tone sent at each
 * recent sample, so amplitudes ramp from one symbol to the next. Symbols have to be queued with
 * Send before Next can deliver anything.
 */
#include "mfsk_symbols.h"

#include <algorithm>
#include <cmath>

#include "core/encode.h"

namespace kalvitest
{

std::vector<int> MfskTones(int type, const std::string &text, int skew, int idleBits)
{
    CENCODE enc;
    enc.m_Mode = 8;
    enc.SetMFSKType(type);
    std::vector<int> out;
    const auto drain = [&] {
        for (int t = enc.MFSKGetTone(); t >= 0; t = enc.MFSKGetTone())
            out.push_back(t);
    };
    const auto idle = [&](int n) {
        // Idle bits go in at most 16 at a time and are drained after each batch: 40 becomes 16, 16
        // and 8.
        for (; n > 0; n -= 16) {
            enc.MFSKSendIdle(std::min(n, 16));
            drain();
        }
    };
    for (int i = 0; i < skew; i++)
        enc.MFSKSendSymBit(0);
    idle(idleBits);
    for (unsigned char c : text) {
        enc.MFSKSendChar(c);
        drain();
    }
    // An idle character frames the last one (a character ends where the
    // next begins).
    enc.MFSKSendChar(0);
    drain();
    idle(idleBits);
    return out;
}

ToneBankFeed::ToneBankFeed(int tones, int samplesPerSymbol, double ppm, unsigned seed)
    : m_Tones(tones), m_Len(samplesPerSymbol), m_SenderLen(samplesPerSymbol * (1.0 + ppm * 1e-6)),
      m_Window(samplesPerSymbol, -1), m_Count(tones, 0), m_Gen(seed), m_Gauss(1 << 16)
{
    // Drawing the 65536 normal values once keeps long runs fast. The table size must stay a power
    // of two because Next wraps its index with a mask.
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (double &g : m_Gauss)
        g = gauss(m_Gen);
}

void ToneBankFeed::Send(const std::vector<int> &symbols, bool reversed)
{
    for (int s : symbols)
        m_Queue.push_back(reversed ? m_Tones - 1 - s : s);
}

const CLX *ToneBankFeed::Next()
{
    // Dividing by the sender's symbol length makes its clock drift: at 700 ppm and 16 samples, it
    // slips one sample in about 89 symbols.
    const size_t symbol = static_cast<size_t>(m_Time / m_SenderLen);
    if (symbol >= m_Queue.size())
        return nullptr;
    const int tone = m_Queue[symbol];
    const int old = m_Window[m_Pos];
    if (old >= 0)
        m_Count[old]--;
    m_Window[m_Pos] = tone;
    m_Count[tone]++;
    m_Pos = (m_Pos + 1) % m_Len;
    // The tone's phase turns with time as a frequency error would.
    double phase = m_TurnPerSymbol * m_Time / m_SenderLen;
    if (m_PhaseJitter > 0.0) {
        std::uniform_real_distribution<double> draw(-m_PhaseJitter, m_PhaseJitter);
        // Each symbol's phase is drawn once and kept, so all its samples share it.
        while (m_SymbolPhase.size() <= symbol)
            m_SymbolPhase.push_back(draw(m_Gen));
        phase += m_SymbolPhase[symbol];
    }
    m_Time += 1.0;
    const double c = std::cos(phase), s = std::sin(phase);
    const size_t mask = m_Gauss.size() - 1;
    size_t g = m_Noise > 0.0 ? m_Gen() : 0;
    for (int i = 0; i < m_Tones; i++) {
        // A tone that fills 4 of the last 16 samples gets a quarter of the full amplitude.
        const double a = m_Amplitude * m_Count[i] / m_Len;
        m_Out[i] = CLX(a * c, a * s);
        if (m_Noise > 0.0) {
            m_Out[i].re += m_Noise * m_Gauss[g++ & mask];
            m_Out[i].im += m_Noise * m_Gauss[g++ & mask];
        }
    }
    // The result points into the object and is overwritten by the next call.
    return m_Out;
}

} // namespace kalvitest
