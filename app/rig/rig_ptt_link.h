// The rig panel as the push-to-talk layer's CAT link: its OmniRig client
// while it exists, and its `conectado` flag.
#pragma once

#include "platform/ptt.h"

class TEnlaceCATPanelRig final : public TEnlaceCAT
{
  public:
    TOmniRigX *OmniRig() const override;
    bool Conectado() const override;
};

// Installs the rig panel as the program's CAT link (false: removes it).
void InstalarEnlaceCATPanelRig(bool instalar);
