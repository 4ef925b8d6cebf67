// CClickReader: whether a BPSK signal stands where the channel was set.
#include "core/click_reader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr int kPerSymbol = 8;          // squared samples kept a symbol
constexpr double kSpanSeconds = 1.5;   // what the measure reads
constexpr double kSearchStepHz = 0.25; // offsets tried, finer than the span resolves
// Behind one boxcar, the lines a symbol rate either side of a signal's own
// stand at 0.05-0.2 of it (0.4 now and then); the line a station 20 Hz off
// puts 4.4 Hz from the click stands at 0.4-1.5 of its own.
constexpr double kSideShare = 0.3;

} // namespace

std::complex<double> CClickReader::Boxcar::Do(std::complex<double> x)
{
    sum += x - ring[at];
    ring[at] = x;
    if (++at == ring.size()) {
        // Summed afresh once round, so that rounding does not build up.
        at = 0;
        sum = {};
        for (const auto &v : ring)
            sum += v;
    }
    return sum / static_cast<double>(ring.size());
}

void CClickReader::Start(double hz, double sampleFreq, double speed)
{
    m_Hz = hz;
    m_Speed = speed;
    const size_t len = static_cast<size_t>(std::max(1.0, std::round(sampleFreq / speed)));
    for (Boxcar &b : m_Box) {
        b.ring.assign(len, {});
        b.sum = {};
        b.at = 0;
    }
    m_Decimate = std::max(1, static_cast<int>(std::lround(sampleFreq / speed / kPerSymbol)));
    m_Rate = sampleFreq / m_Decimate;
    m_Count = 0;
    m_Turn = {1.0, 0.0};
    m_Step = std::polar(1.0, -2.0 * std::numbers::pi * hz / sampleFreq);
    m_Squared.assign(static_cast<size_t>(kSpanSeconds * m_Rate), {});
    m_Plain.assign(m_Squared.size(), {});
    m_Wide.assign(m_Squared.size(), {});
    m_Next = 0;
    m_Filled = 0;
    m_ReadRun = m_KeepBlocks = m_EarlyRun = 0;
    m_ReadAt = m_EarlyAt = m_EarlyQuality = 0.0;
}

void CClickReader::Do(double d)
{
    if (m_Hz <= 0.0 || m_Squared.empty())
        return;
    m_Turn *= m_Step;
    std::complex<double> z = d * m_Turn;
    const std::complex<double> wide = z = m_Box[0].Do(z);
    z = m_Box[2].Do(m_Box[1].Do(z));
    if (++m_Count < m_Decimate)
        return;
    m_Count = 0;
    // The turn's length, kept at one.
    m_Turn /= std::abs(m_Turn);
    m_Squared[m_Next] = z * z;
    m_Plain[m_Next] = z;
    m_Wide[m_Next] = wide * wide;
    m_Next = (m_Next + 1) % m_Squared.size();
    m_Filled = std::min(m_Filled + 1, m_Squared.size());
}

void CClickReader::Measure(double reach, double &quality, double &offset, double &line, double &centre,
                           bool sides) const
{
    centre = 0.0;
    quality = 0.0;
    offset = 0.0;
    line = 0.0;
    const size_t n = m_Squared.size();
    if (m_Filled < n || n == 0)
        return;
    // A Hann window over the span: a strong line's sidelobes stay off the
    // offsets beside it.
    double total = 0.0;
    std::vector<double> h(n);
    std::vector<std::complex<double>> w(n);
    for (size_t k = 0; k < n; k++) {
        h[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k + 0.5) / n);
        w[k] = h[k] * m_Squared[(m_Next + k) % n];
        total += std::abs(w[k]);
    }
    if (total <= 0.0)
        return;
    // The squared line's height at `line` Hz (twice an offset).
    const auto lineIn = [&](const std::vector<std::complex<double>> &w, double line) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * line / m_Rate);
        std::complex<double> turn{1.0, 0.0}, sum{};
        for (size_t k = 0; k < n; k++) {
            sum += w[k] * turn;
            turn *= step;
        }
        return std::abs(sum);
    };
    const auto height = [&](double line) { return lineIn(w, line) / total; };
    const int steps = static_cast<int>(std::floor(2.0 * reach / kSearchStepHz));
    for (int s = -steps; s <= steps; s++) {
        const double q = height(s * kSearchStepHz);
        if (q > quality) {
            quality = q;
            offset = s * kSearchStepHz / 2.0;
        }
    }
    // A BPSK signal's square shows lines a symbol rate either side of its
    // own too, weaker. Behind the narrow filter a station 15-20 Hz off
    // shows only its near side, and one of those lines a few hertz from
    // the click stands alone; behind one boxcar the station's own line, a
    // symbol rate from there, stands out beside it: that makes it the
    // station's.
    std::vector<std::complex<double>> wide(n);
    for (size_t k = 0; k < n; k++)
        wide[k] = h[k] * m_Wide[(m_Next + k) % n];
    const double own = lineIn(wide, 2.0 * offset);
    if (sides && std::max(lineIn(wide, 2.0 * offset + m_Speed), lineIn(wide, 2.0 * offset - m_Speed)) >
                     kSideShare * own) {
        quality = 0.0;
        return;
    }
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * offset / m_Rate);
    std::complex<double> turn{1.0, 0.0}, sum{};
    double plain = 0.0;
    for (size_t k = 0; k < n; k++) {
        const std::complex<double> z = h[k] * m_Plain[(m_Next + k) % n];
        sum += z * turn;
        plain += std::abs(z);
        turn *= step;
    }
    line = plain > 0.0 ? std::abs(sum) / plain : 0.0;
    // The centre of power, from the turn between samples in a row.
    std::complex<double> pairs{};
    for (size_t k = 0; k + 1 < n; k++)
        pairs += std::conj(m_Plain[(m_Next + k) % n]) * m_Plain[(m_Next + k + 1) % n];
    centre = std::arg(pairs) * m_Rate / (2.0 * std::numbers::pi);
}

double CClickReader::QualityAt(double offset) const
{
    const size_t n = m_Squared.size();
    if (m_Filled < n || n == 0)
        return 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * 2.0 * offset / m_Rate);
    std::complex<double> turn{1.0, 0.0}, sum{};
    double total = 0.0;
    for (size_t k = 0; k < n; k++) {
        const double h = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k + 0.5) / n);
        const std::complex<double> w = h * m_Squared[(m_Next + k) % n];
        total += std::abs(w);
        sum += w * turn;
        turn *= step;
    }
    return total > 0.0 ? std::abs(sum) / total : 0.0;
}
