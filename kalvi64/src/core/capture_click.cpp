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
            click.m_ReadAt = rx.m_SetFreq + offset;
        }
    } else {
        click.m_ReadRun = 0;
        if (click.m_KeepBlocks > 0 && --click.m_KeepBlocks == 0)
            click.m_ReadAt = 0.0;
    }
    const double at = click.m_ReadAt;
    dem.m_BpskKeep = at;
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
    if (std::fabs(rx.m_pDem->m_Carrier - rx.m_SetFreq) > kClick.keepHz)
        return false;
    double quality = 0.0, offset = 0.0, line = 0.0, centre = 0.0;
    click.Measure(kClick.reachHz + kClick.searchMarginHz, quality, offset, line, centre, false);
    return quality >= kClick.earlyQuality && line <= kClick.lineShare && std::fabs(offset) <= kClick.keepHz &&
           std::fabs(centre - offset) <= kClick.centreHz &&
           std::fabs(hz - rx.m_SetFreq - offset) > kClick.keepHz &&
           click.QualityAt(hz - rx.m_SetFreq) < kClick.earlyShare * quality;
}

} // namespace

bool ClickAllows(const CRxSet &rx, double hz)
{
    const double at = rx.m_pDem->m_AtClick.m_ReadAt;
    if (at == 0.0)
        return !RisingAtClick(rx, hz);
    return std::fabs(hz - at) <= kClick.keepHz;
}

} // namespace stg
