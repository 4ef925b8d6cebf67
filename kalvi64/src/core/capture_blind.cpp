// QPSK31's quarter turn off the click when the capture cannot say which way.
#include "core/capture_blind.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/capture_qpsk.h"
#include "core/capture_rules.h"
#include "core/rx_set.h"

namespace
{

using stg::kQpsk;

// The power of the fourth-power spectrum about hz from the band's centre.
double FourthAbout(const std::vector<double> &power, double binHz, double hz)
{
    const double mid = (static_cast<double>(power.size()) - 1.0) / 2.0;
    double sum = 0.0;
    for (size_t i = 0; i < power.size(); i++)
        if (std::fabs((static_cast<double>(i) - mid) * binHz - hz) <= kQpsk.blindLineHz)
            sum += power[i];
    return sum;
}

} // namespace

namespace stg
{

// Among neighbours the block spectrum may show no signal near the click at
// all (a station 7-8 Hz from a click, 30-50 Hz from two stronger ones, read
// as a crowd) or only a neighbour beyond the capture's reach, while the
// decoder at the click reads the station a quarter of the symbol rate off
// as code, block after block: the carrier stayed at the click for the whole
// over and printed nothing of it. The decoder cannot tell the two sides
// apart (the code reads a quarter turn either way alike); the fourth power
// of the band takes QPSK's quarter turns out and leaves a line at four
// times the station's offset, a weak one beside neighbours, and which side
// it favours is the better guess. A wrong guess leaves the carrier half the
// symbol rate from the station, which the decoder tells by its bits (no
// text), and the carrier then goes across to the other side.
bool QpskBlindTurn(CRxSet &rx, double est)
{
    BlindTurn &t = rx.m_Blind;
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    const double carrier = rx.m_pDem->m_Carrier;
    const bool usable =
        est != 0.0 && WithinReach(rx, est) && std::fabs(est - carrier) <= 3.0 * rx.m_Speed / 8.0;
    const bool wanted =
        rx.m_Speed < kQpsk.earlyTrackBaud && CarrierAtClick(rx) && dec.TurnWanted() && !usable;
    t.run = wanted ? t.run + 1 : 0;
    if (!wanted) {
        t.ForgetLine();
        return false;
    }
    // The line is weak beside neighbours: its side is weighed over the
    // whole run of blocks that asked for the turn.
    const CFineBand &band = rx.m_IdleSearch.band;
    std::vector<double> power;
    double binHz = 0.0;
    if (band.Centre() == rx.m_SetFreq && band.FourthSpectrum(power, binHz)) {
        const double at = carrier - rx.m_SetFreq;
        t.up += FourthAbout(power, binHz, 4.0 * (at + rx.m_Speed / 4.0));
        t.down += FourthAbout(power, binHz, 4.0 * (at - rx.m_Speed / 4.0));
        t.here += FourthAbout(power, binHz, 4.0 * at);
    }
    if (t.run < kQpsk.blindBlocks || t.tries >= 2 || std::max(t.up, t.down) <= t.here)
        return false;
    // A side tried already and left is not tried again.
    const int side = t.tries > 0 ? -t.side : t.up >= t.down ? 1 : -1;
    const double f = carrier + side * rx.m_Speed / 4.0;
    if (!WithinReach(rx, f) || !WithinHeld(rx, f) || !QpskKeepAllows(rx, f))
        return false;
    dec.TakeTurn();
    MoveByTurn(rx, f);
    t.at = f;
    t.run = 0;
    t.ForgetLine();
    t.trial = 0;
    t.side = side;
    t.tries++;
    return true;
}

bool QpskBlindBack(CRxSet &rx)
{
    BlindTurn &t = rx.m_Blind;
    if (t.at == 0.0)
        return false;
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    const double carrier = rx.m_pDem->m_Carrier;
    // Moved on since: the carrier is the capture's again.
    if (std::fabs(carrier - t.at) > rx.m_Speed / 8.0) {
        t.at = 0.0;
        return false;
    }
    if (dec.ReadsHalfOff()) {
        // Half the symbol rate back from where the turn went, across the
        // carrier it turned from.
        const double f = t.at - t.side * rx.m_Speed / 2.0;
        t.at = 0.0;
        t.tries = 2;
        if (!WithinReach(rx, f) || !QpskKeepAllows(rx, f))
            return false;
        MoveByTurn(rx, f);
        return true;
    }
    // Nor text nor the inverted reading for as long as a turn takes to
    // tell: the station was not a quarter of the symbol rate from the click
    // (clicked on a station whose neighbours' beats asked for the turn
    // before it came on, the carrier went a quarter off it and stayed
    // there). The carrier goes back to the click.
    if (++t.trial < kQpsk.blindTrialBlocks)
        return false;
    t.at = 0.0;
    // Read as text there (the bits of a signal read half the symbol rate
    // off take a few seconds to show none): the turn found the station.
    if ((dec.ReadsWell() && !dec.ReadsNoText()) || !QpskKeepAllows(rx, rx.m_SetFreq))
        return false;
    MoveByTurn(rx, rx.m_SetFreq);
    return true;
}

} // namespace stg
