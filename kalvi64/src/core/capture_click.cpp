// BPSK's click kept.
#include "core/capture_click.h"

#include <cmath>

#include "core/capture_reach.h"
#include "core/capture_rules.h"
#include "core/rx_set.h"

namespace stg
{

void KeepAtClick(CRxSet &rx)
{
    CDEMFSK &dem = *rx.m_pDem;
    CClickReader &click = dem.m_AtClick;
    if (click.Freq() != rx.m_SetFreq)
        click.Start(rx.m_SetFreq, dem.m_SampleFreq, rx.m_Speed);
    double quality = 0.0, offset = 0.0, line = 0.0, centre = 0.0;
    click.Measure(kClick.reachHz + kClick.searchMarginHz, quality, offset, line, centre);
    if (quality >= kClick.readQuality && line <= kClick.lineShare && std::fabs(offset) <= kClick.reachHz &&
        std::fabs(centre - offset) <= kClick.centreHz) {
        if (++click.m_ReadRun >= kClick.readBlocks) {
            click.m_KeepBlocks = kClick.keepBlocks;
            // Beside other signals, where it reads only creeps toward a
            // reading that scatters about it: a line a third of a hertz
            // off the click read on either side of the place the carrier
            // stays on the click, and the carrier went to the line, back
            // to the click and to the line again block after block, the
            // loop restarting each time, and the over read worse than with
            // the AFC off. Held at its first reading instead, a weak
            // station's first scatter kept the carrier a fifth of a hertz
            // off it for the whole over. Alone, the reading follows a
            // station drifting step by step.
            const double read = rx.m_SetFreq + offset;
            if (click.m_ReadAt == 0.0 || dem.m_BpskCrowd == 0 ||
                std::fabs(read - click.m_ReadAt) >= kClick.readScatterHz)
                click.m_ReadAt = read;
            else
                click.m_ReadAt += kClick.readFollow * (read - click.m_ReadAt);
        }
    } else {
        click.m_ReadRun = 0;
        if (click.m_KeepBlocks > 0 && --click.m_KeepBlocks == 0)
            click.m_ReadAt = 0.0;
    }
    const double at = click.m_ReadAt;
    dem.m_BpskKeep = at;
    // Nothing reads there (yet): a station coming on at the click already
    // shows the line it rises to (a second and a half of it is read before
    // it reads), unbiased by neighbours whose lines stand 25 Hz and more
    // away, where the loop's averaged correction holds their beats.
    const double before = click.m_EarlyQuality >= kClick.readQuality ? click.m_EarlyAt : 0.0;
    click.m_EarlyAt = click.m_EarlyQuality = 0.0;
    if (at == 0.0) {
        click.Measure(kClick.reachHz + kClick.searchMarginHz, quality, offset, line, centre, false);
        if (quality >= kClick.earlyQuality && line <= kClick.lineShare &&
            std::fabs(offset) <= kClick.keepHz && std::fabs(centre - offset) <= kClick.centreHz) {
            click.m_EarlyAt = rx.m_SetFreq + offset;
            click.m_EarlyQuality = quality;
        }
    }
    // The frequency control keeps the carrier by it once it stands as
    // steady as a signal that reads, at one place, blocks in a row: noise
    // stands so a block now and then, nowhere twice.
    if (click.m_EarlyQuality >= kClick.readQuality && before != 0.0 &&
        std::fabs(click.m_EarlyAt - before) <= kClick.placeHz)
        click.m_EarlyRun++;
    else
        click.m_EarlyRun = click.m_EarlyQuality >= kClick.readQuality ? 1 : 0;
    dem.m_BpskEarly = click.m_EarlyRun >= kClick.readBlocks ? click.m_EarlyAt : 0.0;
    dem.m_BpskRising = click.m_EarlyAt;
    if (at == 0.0 || std::fabs(dem.m_Carrier - at) <= kBpsk.slideHz || click.m_ReadRun < kClick.backBlocks)
        return;
    // Some road took the carrier off the signal that reads at the click:
    // back onto it. What the carrier read over there was not the clicked
    // station's, nor is an over held there.
    JumpBpskCarrier(rx, at);
    if (rx.m_HeldFreq != 0.0 && std::fabs(rx.m_HeldFreq - at) > kBpsk.slideHz) {
        rx.m_HeldFreq = 0.0;
        rx.m_HeldBlocks = 0;
    }
}

namespace
{

// A station coming on at the click that does not read there yet: its line
// rising within the keep of the click, steadier than what stands where
// the capture would move the carrier (`hz`), which lies further off.
bool RisingAtClick(const CRxSet &rx, double hz)
{
    const CClickReader &click = rx.m_pDem->m_AtClick;
    if (std::fabs(rx.m_pDem->m_Carrier - rx.m_SetFreq) > kClick.keepHz || click.m_EarlyAt == 0.0)
        return false;
    return std::fabs(hz - click.m_EarlyAt) > kClick.keepHz &&
           click.QualityAt(hz - rx.m_SetFreq) < kClick.earlyShare * click.m_EarlyQuality;
}

} // namespace

bool ClickAllows(const CRxSet &rx, double hz)
{
    const double at = rx.m_pDem->m_AtClick.m_ReadAt;
    if (at == 0.0)
        return !RisingAtClick(rx, hz);
    return std::fabs(hz - at) <= kClick.keepHz;
}

double IdleLineBesideRising(const CRxSet &rx, double hz)
{
    // The block spectrum places an idle a few hertz off the click to a
    // hertz or so, and where it placed it the line stood low, under the
    // false line a stronger station 26 Hz beyond put near the click; on
    // the idle's own line it stands as a station does. Moved where the
    // block spectrum read it, 0.6 Hz off the line, the loop pulled in late
    // and the first call was lost.
    const CClickReader &click = rx.m_pDem->m_AtClick;
    if (click.m_ReadAt != 0.0 || !RisingAtClick(rx, hz))
        return 0.0;
    double best = 0.0, steadiest = 0.0;
    for (double at = hz - kClick.keepHz; at <= hz + kClick.keepHz; at += kClick.lineStepHz) {
        const double quality = click.QualityAt(at - rx.m_SetFreq);
        if (quality > steadiest) {
            steadiest = quality;
            best = at;
        }
    }
    if (steadiest < kClick.earlyShare * click.m_EarlyQuality ||
        std::fabs(best - click.m_EarlyAt) <= kClick.keepHz)
        return 0.0;
    return best;
}

} // namespace stg
