// CKalviCtrl's sound device: opening it (retrying on a timer), replacing it, switching to sound files.
#include <cstring>

#include "kalvi_ctrl.h"

int CKalviCtrl::OpenSound(int dir)
{
    const int ok = dir ? m_Wave->OutOpen(kBlockSize) : m_Wave->InOpen(kBlockSize);
    if (ok)
        return ok;
    if (m_Loop.TimerOn())
        return 0;
    if (m_Active)
        FireDrawFFT(0);
    m_RetryCountdown = m_Wave->GetTimeout();
    m_RetryDir = dir;
    m_Loop.SetTimer(kRetryTimerMs);
    return 0;
}

void CKalviCtrl::OnTimer()
{
    if (m_RetryDir) {
        if (m_Wave->OutOpen(kBlockSize)) {
            std::memset(m_Block, 0, sizeof m_Block);
            while (m_Wave->IsOutOpen() && !m_Wave->IsOutBufFull() && m_Wave->OutWrite(m_Block)) {
            }
            m_Loop.KillTimer();
            return;
        }
    } else if (m_Wave->InOpen(kBlockSize)) {
        m_Loop.KillTimer();
        return;
    }
    m_RetryCountdown -= kRetryTimerMs;
    if (m_RetryCountdown < 0)
        FireError(3);
    if (m_Active)
        FireDrawFFT(0);
}

void CKalviCtrl::SetSoundDevice(std::unique_ptr<CSoundDevice> dev)
{
    m_Wave->InClose();
    m_Wave->OutAbort();
    m_Wave = dev ? std::move(dev) : CreateSoundCard();
    m_Wave->SetLoop(&m_Loop);
    if (!m_Active)
        return;
    // The direction in use opens on the new device (a retry in progress
    // stops once it opens); a transmission goes on from its paused start.
    const int dir = m_TX ? 1 : 0;
    if (OpenSound(dir)) {
        if (m_RetryDir == dir)
            m_Loop.KillTimer();
        if (dir)
            Prefill();
    }
}

void CKalviCtrl::SetSoundFiles(const char *inWav, const char *outWav)
{
    m_PendingFiles = inWav || outWav;
    m_PendingIn = inWav ? inWav : "";
    m_PendingOut = outWav ? outWav : "";
    m_SoundPending = true;
    // From inside a callback the device in use must outlive the call.
    if (m_Depth <= 1)
        ApplyPendingSound();
}

void CKalviCtrl::ApplyPendingSound()
{
    if (!m_SoundPending)
        return;
    m_SoundPending = false;
    if (m_PendingFiles)
        SetSoundDevice(std::make_unique<CWaveFile>(m_PendingIn, m_PendingOut));
    else
        SetSoundDevice(nullptr);
}
