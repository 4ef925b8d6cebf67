/*
 * Decides whether the rig may be keyed, by reading its state into a plain structure and then
 * judging that structure. JuzgarBanda works only on its arguments, apart from the band plan, while
 * LeerEstadoRigGuarda does the reading through the CAT link. The tests run in a fixed order, from
 * no rig set up to a signal judged on a fresh dial, and the first one that applies gives the
 * reason shown.
 */
#include "rig/rig_guarda_banda.h"

#include "logcore/band_plan.h"
#include "platform/omnirig_ritmo.h"

#include <QLocale>

#include <exception>

namespace
{

const QString kNoSeSabe = QStringLiteral("no se sabe en qué frecuencia está");

TVeredictoBanda NoPuede(const QString &motivo)
{
    TVeredictoBanda v;
    v.permiso = TPermisoTX::noPuede;
    v.motivo = motivo;
    return v;
}

bool LateralInferior(int modo)
{
    return modo == PM_SSB_L || modo == PM_DIG_L || modo == PM_CW_L;
}

} // namespace

TVeredictoBanda JuzgarBanda(const TEstadoRigGuarda &rig, const TSenalTX &senal)
{
    if (!rig.catConfigurado) {
        TVeredictoBanda v;
        v.permiso = TPermisoTX::sinComprobar;
        return v;
    }
    if (!rig.enlazado)
        return NoPuede(QStringLiteral("el CAT no está conectado; ") + kNoSeSabe +
                       QStringLiteral(" el equipo"));
    if (rig.reconectando)
        return NoPuede(QStringLiteral("el enlace CAT se está abriendo de nuevo; ") + kNoSeSabe +
                       QStringLiteral(" el equipo"));
    // Covers a state with no reading yet, whose defaults are an age of -1 and a dial of 0; neither
    // may reach the band check.
    if (!rig.enLinea || rig.edadLecturaMs < 0 || rig.dialHz <= 0)
        return NoPuede(QStringLiteral("el equipo no responde; ") + kNoSeSabe);
    // Our writes go to the radio ahead of its next reading: while it
    // carries them out the reading ages, and the wait for them is bounded
    // by the radio being said not to answer.
    if (rig.sintoniaEnCamino) {
        TVeredictoBanda v;
        v.permiso = TPermisoTX::espera;
        v.motivo = QStringLiteral("el equipo aún no ha confirmado la frecuencia pedida");
        v.esperaMaxMs = rig.plazoSintoniaMs;
        return v;
    }
    if (rig.edadLecturaMs > rig.plazoLecturaMs)
        return NoPuede(QStringLiteral("el equipo no responde desde hace %1 s; ")
                           .arg(QLocale().toString(rig.edadLecturaMs / 1000.0, 'f', 1)) +
                       kNoSeSabe);
    const qint64 dial = rig.dialHz;
    const bool inferior = LateralInferior(rig.modo);
    // The audio range is mirrored on lower sideband. With the dial at 7100000 and audio from 300
    // to 2700, the signal spans 7097300 to 7099700 there, and 7100300 to 7102700 otherwise. Either
    // way `desde` stays the lower edge.
    const qint64 desde = inferior ? dial - senal.audioHastaHz : dial + senal.audioDesdeHz;
    const qint64 hasta = inferior ? dial - senal.audioDesdeHz : dial + senal.audioHastaHz;
    TVeredictoBanda v;
    v.dialHz = dial;
    v.motivo = SenalFueraDeBanda(senal.banda, dial, desde, hasta);
    v.fueraDeBanda = !v.motivo.isEmpty();
    // The mode is judged only for a signal inside the band, so the two refusal flags are never set
    // together and the band's reason wins.
    if (!v.fueraDeBanda && senal.soloUSB && !ModoLateralSuperior(rig.modo)) {
        // Mirrored below the dial, where no decoder of the mode reads it.
        const QString nombre = ModoHamlibDePm(rig.modo);
        v.motivo = QStringLiteral("el equipo está en ") +
                   (nombre.isEmpty() ? QStringLiteral("un modo desconocido") : nombre) +
                   QStringLiteral(", no en USB");
        v.modoIncorrecto = true;
        v.modoLeido = rig.modo;
    }
    v.permiso = v.fueraDeBanda || v.modoIncorrecto ? TPermisoTX::noPuede : TPermisoTX::puede;
    return v;
}

TEstadoRigGuarda LeerEstadoRigGuarda(TPTTModo ptt)
{
    TEstadoRigGuarda e;
    TEnlaceCAT *enlace = EnlaceCAT();
    TOmniRigX *cliente = enlace ? enlace->OmniRig() : nullptr;
    // Set before the link is tested, so a configured rig with a dead link is refused rather than
    // passed as sinComprobar.
    e.catConfigurado = ptt == pttCat || RigCATConfigurado() || cliente != nullptr;
    // A client can only have come from a link, so `enlace` is not null once `cliente` is set.
    // Returning here leaves `enlazado` false, which JuzgarBanda refuses.
    if (!cliente || !enlace->Conectado() || !cliente->Connected())
        return e;
    e.enlazado = true;
    TRigX *rig = cliente->Rig1;
    e.reconectando = rig->Reconectando();
    e.enLinea = rig->Status() == ST_ONLINE;
    e.edadLecturaMs = rig->EdadLecturaMs();
    e.plazoLecturaMs = rig->PlazoLecturaMs();
    e.plazoSintoniaMs = TRitmoRig::PlazoSintoniaMs(rig->RespuestaAltaMs());
    e.sintoniaEnCamino = !rig->LecturaAlDia();
    if (e.enLinea) {
        try {
            e.dialHz = rig->Freq();
            e.modo = rig->Mode();
        } catch (const std::exception &) {
            // A rig that fails during the reading counts as not answering, whatever was read
            // before the failure.
            e.enLinea = false;
        }
    }
    return e;
}

bool ModoLateralSuperior(int modo)
{
    return modo == PM_SSB_U || modo == PM_DIG_U;
}

TVeredictoBanda GuardaBanda(TPTTModo ptt, const TSenalTX &senal)
{
    return JuzgarBanda(LeerEstadoRigGuarda(ptt), senal);
}
