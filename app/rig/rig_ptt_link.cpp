/*
 * Each query reads Form13 afresh, so without a panel it yields null or false.
 */
#include "rig/rig_ptt_link.h"

#include "rig/rig_panel.h"

TOmniRigX *TEnlaceCATPanelRig::OmniRig() const
{
    return Form13 ? Form13->OmniRig : nullptr;
}

bool TEnlaceCATPanelRig::Conectado() const
{
    return Form13 && Form13->conectado;
}

void InstalarEnlaceCATPanelRig(bool instalar)
{
    // Static, because the address handed over must outlive this call.
    static TEnlaceCATPanelRig enlace;
    SetEnlaceCATPrograma(instalar ? &enlace : nullptr);
}
