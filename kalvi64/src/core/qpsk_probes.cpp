// QPSK31 readers fixed at places about the click.
#include "core/qpsk_probes.h"

// Runs a set of fixed-carrier readers around the click and counts for how many blocks in a row
// they read text. Start replaces the earlier set: a count of 2 and a step of 3 place readers at
// -6, -3, +3 and +6 Hz. Do feeds them samples, and BlockRead then judges them once a block.
// Readers and runs share one index, so both lists are filled and cleared together.
void CQpskProbes::Start(double click, double step, int count, double sampleFreq, double speed, int taps,
                        int mirror)
{
    m_Click = click;
    m_Probes.clear();
    m_Runs.clear();
    m_Settled = 0;
    for (int k = -count; k <= count; k++) {
        if (k == 0)
            continue;
        auto probe = std::make_unique<CQpskAtClick>();
        probe->Start(click + k * step, sampleFreq, speed, taps, mirror);
        m_Probes.push_back(std::move(probe));
        m_Runs.push_back(0);
    }
}

void CQpskProbes::Stop()
{
    m_Click = 0.0;
    m_Probes.clear();
    m_Runs.clear();
    m_Settled = 0;
}

void CQpskProbes::Do(double d, int clockTracking)
{
    // Unsquelched, keeping nothing they frame: they only measure.
    for (auto &probe : m_Probes)
        probe->Do(d, 0, clockTracking, probe->Decoder().m_HoldUnread, false);
}

void CQpskProbes::BlockRead(double cost)
{
    for (size_t i = 0; i < m_Probes.size(); i++) {
        const CDecPSK &dec = m_Probes[i]->Decoder();
        const bool text = dec.ReadsWell() && dec.ReadCost() <= cost && !dec.ReadsNoText() &&
                          !dec.ReadsHalfOff() && dec.ShowsText();
        // One failed block costs the whole run: 3 good blocks and a miss give 0, not 2.
        m_Runs[i] = text ? m_Runs[i] + 1 : 0;
    }
}
