// The band guard's one rule, case by case: it answers "may key" only on a
// dial read now that puts the whole signal inside the band, leaves the band
// unchecked only without any CAT link, and says why otherwise.
#include "platform/omnirig_ritmo.h"
#include "rig/rig_guarda_banda.h"

#include <gtest/gtest.h>

namespace
{

// A linked radio that answers, read 200 ms ago at 14.074 MHz upper sideband.
TEstadoRigGuarda RigAlDia()
{
    TEstadoRigGuarda e;
    e.catConfigurado = e.enlazado = e.enLinea = true;
    e.dialHz = 14074000;
    e.modo = PM_SSB_U;
    e.edadLecturaMs = 200;
    e.plazoLecturaMs = TRitmoRig::PlazoLecturaMs(50);
    e.plazoSintoniaMs = TRitmoRig::PlazoSintoniaMs(50);
    return e;
}

TEST(GuardaBanda, FailsClosedWheneverTheDialIsNotKnownNow)
{
    struct Caso {
        const char *nombre;
        void (*cambio)(TEstadoRigGuarda &);
        TPermisoTX permiso;
        const char *motivo; // the start of the reason
    } casos[] = {
        {"al día en la banda", [](TEstadoRigGuarda &) {}, TPermisoTX::puede, ""},
        {"sin ningún CAT", [](TEstadoRigGuarda &e) { e = TEstadoRigGuarda(); }, TPermisoTX::sinComprobar, ""},
        {"CAT sin enlazar",
         [](TEstadoRigGuarda &e) {
             e.enlazado = false;
             e.enLinea = false;
         },
         TPermisoTX::noPuede, "el CAT no está conectado; no se sabe en qué frecuencia está"},
        {"enlace reabriéndose", [](TEstadoRigGuarda &e) { e.reconectando = true; }, TPermisoTX::noPuede,
         "el enlace CAT se está abriendo de nuevo; no se sabe"},
        {"equipo callado", [](TEstadoRigGuarda &e) { e.enLinea = false; }, TPermisoTX::noPuede,
         "el equipo no responde; no se sabe en qué frecuencia está"},
        {"nunca leído", [](TEstadoRigGuarda &e) { e.edadLecturaMs = -1; }, TPermisoTX::noPuede,
         "el equipo no responde; no se sabe"},
        {"lectura vieja", [](TEstadoRigGuarda &e) { e.edadLecturaMs = TRitmoRig::kLecturaMinMs + 1; },
         TPermisoTX::noPuede, "el equipo no responde desde hace"},
        {"sintonía en camino", [](TEstadoRigGuarda &e) { e.sintoniaEnCamino = true; }, TPermisoTX::espera,
         "el equipo aún no ha confirmado la frecuencia pedida"},
        // A tuning on its way to a link that is down waits for nothing.
        {"sintonía a un enlace caído",
         [](TEstadoRigGuarda &e) {
             e.sintoniaEnCamino = true;
             e.enLinea = false;
         },
         TPermisoTX::noPuede, "el equipo no responde"},
        {"dial fuera de la banda", [](TEstadoRigGuarda &e) { e.dialHz = 14500000; }, TPermisoTX::noPuede,
         "el equipo está en"},
        {"señal sobre el borde", [](TEstadoRigGuarda &e) { e.dialHz = 14349500; }, TPermisoTX::noPuede,
         "la señal saldría en"},
        // On lower sideband the same audio goes below the dial: inside.
        {"banda inferior",
         [](TEstadoRigGuarda &e) {
             e.dialHz = 14349500;
             e.modo = PM_SSB_L;
         },
         TPermisoTX::puede, ""},
    };
    const TSenalTX senal{QStringLiteral("20M"), 1500, 1550};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        TEstadoRigGuarda e = RigAlDia();
        c.cambio(e);
        const TVeredictoBanda v = JuzgarBanda(e, senal);
        EXPECT_EQ(v.permiso, c.permiso) << v.motivo.toStdString();
        if (*c.motivo)
            EXPECT_TRUE(v.motivo.startsWith(QString::fromUtf8(c.motivo))) << v.motivo.toStdString();
        else
            EXPECT_TRUE(v.motivo.isEmpty()) << v.motivo.toStdString();
        EXPECT_EQ(v.PuedeLlave(), c.permiso == TPermisoTX::puede || c.permiso == TPermisoTX::sinComprobar);
        // A keying waits for our tuning as long as the rig's pace allows.
        EXPECT_EQ(v.esperaMaxMs, c.permiso == TPermisoTX::espera ? e.plazoSintoniaMs : 0);
        EXPECT_EQ(v.fueraDeBanda,
                  v.motivo.startsWith("el equipo está en") || v.motivo.startsWith("la señal"));
    }
}

// How old a reading may be grows with the radio's pace, from a floor, and
// stops growing where the pace stops counting.
TEST(GuardaBanda, ReadingAgeFollowsTheRigsPace)
{
    EXPECT_EQ(TRitmoRig::PlazoLecturaMs(0), TRitmoRig::kLecturaMinMs);
    EXPECT_EQ(TRitmoRig::PlazoLecturaMs(100), TRitmoRig::kLecturaMinMs);
    EXPECT_GT(TRitmoRig::PlazoLecturaMs(2500), 2 * 2500 + 2500); // a poll, a keying and a release
    EXPECT_EQ(TRitmoRig::PlazoLecturaMs(60000), TRitmoRig::PlazoLecturaMs(TRitmoRig::kTopeRespuestaMs));
    // A keying waiting for our tuning: a quick rig's few seconds, and for a
    // rig two seconds late a tuning, a mode and a reading behind a poll.
    EXPECT_EQ(TRitmoRig::PlazoSintoniaMs(0), TRitmoRig::kSintoniaMinMs);
    EXPECT_GE(TRitmoRig::PlazoSintoniaMs(2000), 4 * 2000 + 1000);
    EXPECT_EQ(TRitmoRig::PlazoSintoniaMs(60000), TRitmoRig::PlazoSintoniaMs(TRitmoRig::kTopeRespuestaMs));
}

} // namespace
