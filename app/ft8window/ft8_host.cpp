/*
 * Keeps one file-local host slot; the three functions only forward to it and add no checks.
 */
#include "ft8window/ft8_host.h"

#include "platform/host_slot.h"

namespace
{
orv::THostSlot<TAnfitrionFT8> g_anfitrion;
}

TAnfitrionFT8 *AnfitrionFT8()
{
    return g_anfitrion.Get();
}

void SetAnfitrionFT8Programa(TAnfitrionFT8 *host)
{
    g_anfitrion.SetPrograma(host);
}

void SetAnfitrionFT8(TAnfitrionFT8 *host)
{
    g_anfitrion.Set(host);
}
