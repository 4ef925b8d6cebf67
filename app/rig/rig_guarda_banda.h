// The band guard: whether the rig may be keyed now for a transmission that
// must lie whole inside a band. Every window that keys the rig (the FT8/FT4
// window, and through it `orvtool ft8-station`, and the digital modes
// window) asks it before anything is keyed, whatever keys the rig (CAT, a
// serial line, VOX on our audio), and again all through the transmission.
//
// It fails closed: with a CAT rig set up (PTT by CAT, a rig named in the
// rig settings, or the rig panel's client present) the dial must be known
// now. A link that is down (disconnected, the panel closed or never
// opened) or being opened again, a radio that does not answer, a reading
// older than the radio's pace allows (TRitmoRig::PlazoLecturaMs) or a
// tuning of ours the radio has not carried out yet all mean "may not"; only
// without any CAT rig set up (VOX alone, nothing to read) is the band left
// unchecked, and said so. Whether a rig is set up comes from the settings,
// never from whether some window's object happens to exist.
#pragma once

#include "platform/ptt.h"

#include <QString>

// What the guard knows of the rig; LeerEstadoRigGuarda fills it from the
// program's CAT link.
struct TEstadoRigGuarda {
    // A CAT rig is set up: PTT by CAT, a rig in the rig settings, or the
    // rig panel's client present.
    bool catConfigurado = false;
    // The client is linked, its connection is being opened again, and the
    // radio answers (ST_ONLINE).
    bool enlazado = false;
    bool reconectando = false;
    bool enLinea = false;
    // The dial and mode last read (PM_* value), how long ago (ms, -1 for
    // none yet) and the oldest the radio's pace allows.
    qint64 dialHz = 0;
    int modo = 0;
    qint64 edadLecturaMs = -1;
    qint64 plazoLecturaMs = 0;
    // How long a keying may wait for a tuning of ours on its way, at the
    // radio's pace (TRitmoRig::PlazoSintoniaMs).
    qint64 plazoSintoniaMs = 0;
    // A tuning or mode write of ours the radio has not carried out yet (or
    // not read the dial since).
    bool sintoniaEnCamino = false;
};

// The transmitted signal: the band it must lie in (a band plan name; empty
// takes the band holding the dial) and its lowest and highest audio
// frequencies. On lower sideband the audio goes below the dial.
struct TSenalTX {
    QString banda;
    qint64 audioDesdeHz = 0;
    qint64 audioHastaHz = 0;
    // The signal is only read on upper sideband (FT8, FT4): a rig read in
    // any other mode is not keyed.
    bool soloUSB = false;
};

enum class TPermisoTX {
    puede,        // the whole signal lies inside the band on the dial read now
    sinComprobar, // no CAT link at all: nothing to read, the band is not checked
    espera,       // a tuning of ours is on its way: a keying waits for it
    noPuede       // nothing may be keyed: `motivo` says why
};

struct TVeredictoBanda {
    TPermisoTX permiso = TPermisoTX::noPuede;
    // Why not, for "TX bloqueado: " or "TX cortado: "; empty when it may.
    QString motivo;
    // The dial judged (0 when none is known now).
    qint64 dialHz = 0;
    // Judged on a dial known now: the signal would leave the band.
    bool fueraDeBanda = false;
    // Judged on a mode known now: the rig is not on the upper sideband the
    // signal needs (its mode in `modoLeido`).
    bool modoIncorrecto = false;
    int modoLeido = 0;
    // For `espera`: how long the keying may wait for the tuning, at the
    // radio's pace, before it is refused.
    qint64 esperaMaxMs = 0;
    bool PuedeLlave() const { return permiso == TPermisoTX::puede || permiso == TPermisoTX::sinComprobar; }
};

// The one rule.
TVeredictoBanda JuzgarBanda(const TEstadoRigGuarda &rig, const TSenalTX &senal);

// The rig as the program's CAT link (EnlaceCAT) and the rig settings
// show it now, for a keying by `ptt`.
TEstadoRigGuarda LeerEstadoRigGuarda(TPTTModo ptt);

// JuzgarBanda on the program's rig now.
TVeredictoBanda GuardaBanda(TPTTModo ptt, const TSenalTX &senal);

// Upper sideband, voice or data: where FT8 and FT4 are read.
bool ModoLateralSuperior(int modo);
