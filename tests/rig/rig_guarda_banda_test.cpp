// The band guard's one rule, case by case: it answers "may key" only on a
// dial read now that puts the whole signal inside the band, leaves the band
// unchecked only without any CAT link, and says why otherwise.
#include "orv_test.h"
#include "platform/omnirig_ritmo.h"
#include "platform/ptt.h"
#include "rig/rig_espera_guarda.h"
#include "rig/rig_guarda_banda.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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

// FT8 and FT4 go out on upper sideband only: on a rig read in any other
// mode the signal would be mirrored below the dial, and it is not keyed.
TEST(GuardaBanda, ASignalReadOnlyOnUpperSidebandKeysNothingInAnotherMode)
{
    const struct {
        int modo;
        bool puede;
        const char *nombre;
    } casos[] = {{PM_SSB_U, true, "USB"},     {PM_DIG_U, true, "PKTUSB"}, {PM_SSB_L, false, "LSB"},
                 {PM_DIG_L, false, "PKTLSB"}, {PM_CW_U, false, "CW"},     {PM_FM, false, "FM"}};
    TSenalTX senal{QStringLiteral("20M"), 1500, 1550};
    senal.soloUSB = true;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        TEstadoRigGuarda e = RigAlDia();
        e.modo = c.modo;
        const TVeredictoBanda v = JuzgarBanda(e, senal);
        EXPECT_EQ(v.permiso, c.puede ? TPermisoTX::puede : TPermisoTX::noPuede) << v.motivo.toStdString();
        EXPECT_EQ(v.modoIncorrecto, !c.puede);
        if (!c.puede) {
            EXPECT_EQ(v.modoLeido, c.modo);
            EXPECT_EQ(v.motivo, QStringLiteral("el equipo está en %1, no en USB").arg(c.nombre));
            // Cut at once on the air, even while a CAT keying is awaited.
            EXPECT_TRUE(TEsperaGuarda::HayQueCortar(v, true));
        }
        // Without a CAT rig there is nothing to read: unchecked as before.
        EXPECT_EQ(JuzgarBanda(TEstadoRigGuarda(), senal).permiso, TPermisoTX::sinComprobar);
    }
}

// Whether a CAT rig is set up comes from the rig settings, not from a
// window's object: with PTT by VOX and a rig in config.ini, no link at all
// (the panel disconnected, closed, never opened) keys nothing.
TEST(GuardaBanda, ARigInTheSettingsWithNoLinkKeysNothingWhateverKeysIt)
{
    orvtest::TempHome home;
    const auto config = [&](const QString &lineas) {
        QFile f(QDir(qEnvironmentVariable("ORV_HOME")).filePath(QStringLiteral("config.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("[section 1]\r\n") + lineas).toUtf8());
    };
    EnlaceCATSlot().Set(nullptr);
    const TSenalTX senal{QStringLiteral("20M"), 1500, 1550};
    const struct {
        const char *lineas;
        TPermisoTX permiso;
    } casos[] = {
        {"Transceiver=0\r\n", TPermisoTX::sinComprobar},
        {"Transceiver=0\r\nHamlibModelo=2\r\nHamlibPuerto=127.0.0.1:4532\r\n", TPermisoTX::noPuede},
        {"Transceiver=1\r\nHamlibPuerto=/dev/ttyUSB0\r\n", TPermisoTX::noPuede},
        {"Transceiver=0\r\nHamlibModelo=3073\r\n", TPermisoTX::noPuede},
        {"Transceiver=2\r\n", TPermisoTX::noPuede},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.lineas);
        config(QString::fromLatin1(c.lineas));
        const TVeredictoBanda v = GuardaBanda(LeerConfigPTT().modo, senal);
        EXPECT_EQ(v.permiso, c.permiso) << v.motivo.toStdString();
        if (c.permiso == TPermisoTX::noPuede)
            EXPECT_EQ(v.motivo,
                      QStringLiteral("el CAT no está conectado; no se sabe en qué frecuencia está el "
                                     "equipo"));
    }
}

// The one wait around the guard: a keying asked while our tuning is on its
// way is decided from a timer, never inside the call that asks; it goes
// once the rig confirms, and is refused once the guard's bound has passed.
TEST(GuardaBanda, TheWaitForATuningRunsOnATimerAndIsBounded)
{
    TVeredictoBanda ahora;
    ahora.permiso = TPermisoTX::espera;
    ahora.motivo = QStringLiteral("el equipo aún no ha confirmado la frecuencia pedida");
    ahora.esperaMaxMs = 300;
    TEsperaGuarda espera([&] { return ahora; });
    std::vector<TVeredictoBanda> decisiones;
    espera.Pedir([&](const TVeredictoBanda &v) { decisiones.push_back(v); });
    EXPECT_TRUE(decisiones.empty());
    EXPECT_TRUE(espera.Esperando());
    // The rig confirms: the keying goes from the timer.
    ahora = TVeredictoBanda();
    ahora.permiso = TPermisoTX::puede;
    ASSERT_TRUE(orvtest::Esperar([&] { return !decisiones.empty(); }, 10000));
    EXPECT_EQ(decisiones[0].permiso, TPermisoTX::puede);
    EXPECT_FALSE(espera.Esperando());

    // A rig that never confirms: refused once the bound has passed, said.
    ahora.permiso = TPermisoTX::espera;
    ahora.esperaMaxMs = 300;
    decisiones.clear();
    espera.Pedir([&](const TVeredictoBanda &v) { decisiones.push_back(v); });
    ASSERT_TRUE(orvtest::Esperar([&] { return !decisiones.empty(); }, 10000));
    EXPECT_EQ(decisiones[0].permiso, TPermisoTX::noPuede);
    EXPECT_TRUE(decisiones[0].motivo.startsWith("el equipo no confirmó la frecuencia pedida en "))
        << decisiones[0].motivo.toStdString();

    // A wait taken back decides nothing.
    decisiones.clear();
    espera.Pedir([&](const TVeredictoBanda &v) { decisiones.push_back(v); });
    espera.Olvidar();
    ahora.permiso = TPermisoTX::puede;
    orvtest::Esperar([] { return false; }, 200);
    EXPECT_TRUE(decisiones.empty());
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
