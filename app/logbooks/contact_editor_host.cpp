/*
 * Holds the shared slot that the editor code reads its host from and both installers write.
 */
#include "logbooks/contact_editor_host.h"

#include "platform/host_slot.h"

namespace
{
orv::THostSlot<TAnfitrionEditor> g_host;
}

TAnfitrionEditor *AnfitrionEditor()
{
    return g_host.Get();
}

void SetAnfitrionEditor(TAnfitrionEditor *host)
{
    g_host.Set(host);
}

void SetAnfitrionEditorPrograma(TAnfitrionEditor *host)
{
    g_host.SetPrograma(host);
}
