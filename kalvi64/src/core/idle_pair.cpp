// A QPSK station's idle told by its two lines in a fine spectrum.
#include "core/idle_pair.h"

#include <algorithm>
#include <cmath>

#include "core/capture_qpsk.h"
#include "core/capture_reach.h"
#include "core/modes.h"
#include "core/rx_set.h"
#include "core/stg_fft.h"

namespace
{

// Hz within which two lines' places agree: half the fine spectrum's
// resolution.
constexpr double kLineTolerance = 0.5 / CFineBand::kWindowSeconds;

// The median of the fine spectrum's bins within `local` of bin i (those in
// the spectrum), which a line's top there is judged against.
double LocalMedian(const std::vector<double> &power, int i, int local)
{
    const int n = static_cast<int>(power.size());
    std::vector<double> around(power.begin() + std::max(0, i - local),
                               power.begin() + std::min(n, i + local + 1));
    std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2),
                     around.end());
    return around[around.size() / 2];
}

// Whether one of the lines stands at hz, within the fine spectrum's
// resolution.
bool LineAt(const std::vector<stg::FineLine> &lines, double hz)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const stg::FineLine &k) { return std::fabs(k.hz - hz) <= kLineTolerance; });
}

} // namespace

namespace stg
{

std::vector<FineLine> FineLines(const std::vector<double> &power, double binHz)
{
    std::vector<FineLine> lines;
    const int n = static_cast<int>(power.size());
    const int local = std::max(2, static_cast<int>(kQpsk.lineLocalHz / binHz));
    const double mid = (n - 1) / 2.0;
    for (int i = 1; i < n - 1; i++) {
        const double v = power[static_cast<size_t>(i)];
        if (v <= power[static_cast<size_t>(i - 1)] || v < power[static_cast<size_t>(i + 1)])
            continue;
        if (v < kQpsk.lineOverLocal * LocalMedian(power, i, local))
            continue;
        // The top's place between bins, from the parabola through the
        // logarithms of the three (a window's line is near Gaussian there).
        const double l = std::log(std::max(power[static_cast<size_t>(i - 1)], 1e-300));
        const double c = std::log(v), u = std::log(std::max(power[static_cast<size_t>(i + 1)], 1e-300));
        const double den = l - 2.0 * c + u;
        const double at = den < 0.0 ? std::clamp(0.5 * (l - u) / den, -0.5, 0.5) : 0.0;
        lines.push_back({(i + at - mid) * binHz, v});
    }
    return lines;
}

double IdlePair(const std::vector<FineLine> &lines, double spacing, double reach, bool &found)
{
    found = false;
    const double tolerance = kLineTolerance;
    const auto lineAt = [&](double hz) { return LineAt(lines, hz); };
    double centre = 0.0;
    int pairs = 0;
    for (size_t i = 0; i < lines.size(); i++)
        for (size_t j = 0; j < lines.size(); j++) {
            const FineLine &a = lines[i], &b = lines[j];
            if (std::fabs(b.hz - a.hz - spacing) > tolerance)
                continue;
            const double c = (a.hz + b.hz) / 2.0;
            if (std::fabs(c) > reach)
                continue;
            if (std::max(a.power, b.power) > kQpsk.pairAlike * std::min(a.power, b.power))
                continue;
            // A line half the spacing from either (or in the middle), or
            // the whole spacing beyond: a neighbour's idle, or a chain of
            // lines that does not name one station.
            if (lineAt(a.hz - spacing / 2.0) || lineAt(c) || lineAt(b.hz + spacing / 2.0) ||
                lineAt(a.hz - spacing) || lineAt(b.hz + spacing))
                continue;
            centre = c;
            pairs++;
        }
    if (pairs != 1)
        return 0.0;
    found = true;
    return centre;
}

double LoneIdleLine(const std::vector<FineLine> &lines, const std::vector<double> &power, double binHz,
                    double spacing, double reach, bool &found)
{
    found = false;
    const auto lineAt = [&](double hz) { return LineAt(lines, hz); };
    const int n = static_cast<int>(power.size());
    const double mid = (n - 1) / 2.0;
    const int local = std::max(2, static_cast<int>(kQpsk.lineLocalHz / binHz));
    // The median FineLines judges a line at hz against; 0 beyond the band.
    const auto medianAt = [&](double hz) {
        const int i = static_cast<int>(std::lround(hz / binHz + mid));
        return i - local < 0 || i + local >= n ? 0.0 : LocalMedian(power, i, local);
    };
    // The one line standing near the click: beside another, either may
    // be a neighbour's (a click on a station whose upper line lay under a
    // neighbour's data took that neighbour's lower line for a lone one).
    const auto near = std::count_if(lines.begin(), lines.end(),
                                    [&](const FineLine &k) { return std::fabs(k.hz) <= reach + spacing; });
    if (near != 1)
        return 0.0;
    double centre = 0.0;
    int lone = 0;
    for (const FineLine &a : lines)
        for (const double side : {-1.0, 1.0}) {
            // The partner hidden on `side`, the quiet one opposite.
            const double c = a.hz + side * spacing / 2.0;
            if (std::fabs(c) > reach || std::fabs(a.hz) >= std::fabs(c))
                continue;
            if (lineAt(a.hz + side * spacing) || lineAt(a.hz - side * spacing) || lineAt(c) ||
                lineAt(a.hz - side * spacing / 2.0))
                continue;
            const double hidden = medianAt(a.hz + side * spacing);
            const double quiet = medianAt(a.hz - side * spacing);
            // A partner the pair's likeness allows would have stood out of
            // the quiet side; one as strong as the line does not out of
            // the neighbour's data.
            if (hidden <= 0.0 || quiet <= 0.0 || a.power < kQpsk.pairAlike * kQpsk.lineOverLocal * quiet ||
                a.power >= kQpsk.lineOverLocal * hidden)
                continue;
            centre = c;
            lone++;
        }
    if (lone != 1)
        return 0.0;
    found = true;
    return centre;
}

bool QpskIdlePull(CRxSet &rx, const StgFFTParams &p)
{
    IdleSearch &search = rx.m_IdleSearch;
    CFineBand &band = search.band;
    CDEMFSK &dem = *rx.m_pDem;
    const double reach = kReach.pullHz + kReach.agreeHz;
    // Its lines, and a line beyond either, lie within the fine band from
    // any centre within the capture's reach: QPSK31 and QPSK63 (QPSK125's
    // lines lie among its neighbours' data).
    const bool fits = IsQPSK(rx.m_Mode) && rx.m_Speed + reach <= CFineBand::kSpan;
    // A QPSK31 idle looks like a BPSK31 neighbour's: once the decoder has
    // shown the station was clicked on, the lines of a neighbour within
    // reach that idles on after the station's own idle has turned into
    // data would name it.
    const bool clickedOn = rx.m_Speed < kQpsk.earlyTrackBaud && ClickedOnStation(rx);
    // A quarter or an eighth turn the decoder's reading asked for names no
    // station: it may come a block before the idle's lines stand twice at
    // one place, or go the wrong way while they do not show yet. Among
    // neighbours it left the carrier between a QPSK31 station clicked about
    // half its symbol rate off and the click, too far for the decoder to
    // pull in, where the block spectrum reads the station and its
    // neighbour as one. The search goes on from the click until the
    // decoder reads a signal where the turns took the carrier.
    const bool fromClick = CarrierAtClick(rx) || (search.turned && !dem.m_DecPSK.ReadsWell());
    if (!fits || !fromClick || clickedOn || !dem.m_AfcTrack || p.afcWidth == 0 || p.samples == nullptr ||
        p.tx == 1) {
        if (band.Running())
            band.Stop();
        search.Reset();
        return false;
    }
    if (!band.Running() || band.Centre() != rx.m_SetFreq) {
        band.Start(rx.m_SetFreq, p.fftRate);
        search.Reset();
    }
    band.Feed(p.samples, p.sampleCount);
    std::vector<double> power;
    double binHz = 0.0;
    if (!band.Spectrum(power, binHz))
        return false;
    const std::vector<FineLine> lines = FineLines(power, binHz);
    bool found = false;
    double c = IdlePair(lines, rx.m_Speed, reach, found);
    if (!found && rx.m_Speed < kQpsk.earlyTrackBaud)
        c = LoneIdleLine(lines, power, binHz, rx.m_Speed, reach, found);
    const double tolerance = kLineTolerance;
    // One of the pair's lines standing at the same place in the other block.
    const auto stood = [&](const std::vector<double> &other, double centre) {
        return std::any_of(other.begin(), other.end(), [&](double hz) {
            return std::fabs(std::fabs(hz - centre) - rx.m_Speed / 2.0) <= tolerance;
        });
    };
    std::vector<double> now;
    for (const FineLine &k : lines)
        now.push_back(k.hz);
    double centre = 0.0;
    if (found && stood(search.lines, c))
        centre = c;
    else if (!found && search.paired && stood(now, search.pair))
        centre = search.pair;
    search.lines = std::move(now);
    search.paired = found;
    search.pair = c;
    if (centre == 0.0)
        return false;
    // Within an eighth of the symbol rate the decoder pulls the signal in
    // by itself (its eighth turns included) while it reads it there or an
    // eighth away; moved under it as its idle turns into data, it lost the
    // first call. Reading neither, beyond a sixteenth, its own pull stalls
    // towards the eighth, where its frequency measurement folds over: a
    // QPSK63 station's idle, told while the decoder had drawn the carrier
    // from a click 10 Hz off to 8 Hz from it (a neighbour's idle line 3 Hz
    // from the station's), was left to the decoder, which sat 7-8 Hz off
    // through the over's first words.
    const double f = rx.m_SetFreq + centre;
    const double away = std::fabs(f - dem.m_Carrier);
    const CDecPSK &dec = dem.m_DecPSK;
    const bool reads = dec.ReadsWell() || dec.EighthWanted() != 0;
    if (away <= rx.m_Speed / 16.0 + tolerance || (reads && away <= rx.m_Speed / 8.0 + tolerance)) {
        // At 31.25 Bd an idle at the click names the station there as one
        // it moved onto does: the band-centre step and the capture do not
        // take the carrier further from the click meanwhile (a BPSK31
        // station 36 Hz away, on the air first, pulled the band's centre
        // its way before the decoder read the station well).
        if (rx.m_Speed < kQpsk.earlyTrackBaud && CarrierAtClick(rx)) {
            rx.m_NearestBlocks = kReach.neighbourBlocks;
            search.named = f;
        }
        return false;
    }
    // At 31.25 Bd nor beyond the reach of an over the capture holds: that
    // idle is another station's, come on inside the over's width. Unless
    // the carrier sits on one of this idle's lines, within the decoder's
    // own pull: the over held there is this station read half the symbol
    // rate off (a click 20 Hz above a station beside an equal one 30 Hz
    // below held its idle's upper line and lost the over).
    const bool onItsLine = std::fabs(away - rx.m_Speed / 2.0) <= rx.m_Speed / 8.0 + tolerance;
    // Nor while the click keeps the carrier on the station it reads there.
    if (rx.m_Speed < kQpsk.earlyTrackBaud && ((!WithinHeld(rx, f) && !onItsLine) || !QpskKeepAllows(rx, f)))
        return false;
    // Nor onto a station the capture has left for a signal nearer the
    // click: its idle names that station again.
    if (rx.m_OtherStation != 0.0 && std::fabs(f - rx.m_OtherStation) <= rx.m_Speed / 2.0)
        return false;
    const double from = dem.m_Carrier;
    dem.SetCarrierFreq(f);
    CarrierMoved(rx, f);
    // An idle taken off the click is tentative, as a carrier the capture
    // moved there: a signal nearer the click beside it takes the carrier
    // until its over is seen to be the one.
    CarrierPlaced(rx, from, f);
    // The station is named: the band-centre step, whose centre lies
    // between it and its neighbours, waits as after a pull onto the signal
    // nearest the click.
    rx.m_NearestBlocks = kReach.neighbourBlocks;
    search.Reset();
    search.named = f;
    return true;
}

} // namespace stg
