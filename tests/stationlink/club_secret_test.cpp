// The club's secret has one holder: a store that cannot give a secret that
// was set leaves the station without any (never on the public default),
// one never set is the default, and what it holds follows the store. A
// PONG's proof tells a relay from another secret, and nothing proves with
// an empty secret.
#include "orv_test.h"

#include "platform/credentials.h"
#include "platform/settings_store.h"
#include "stationlink/club_secret.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_message.h"
#include "stationlink/link_trust.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

// Shared by the tests below. It has to differ from the public default, or a station holding its
// own secret would look the same as one that never set any.
const QString kClave = QStringLiteral("clave-propia-del-club");

// Runs InterpretarSecreto on a table of mark and read result, with no store involved. The mark
// decides only when the read gave nothing: NoEsta without it is PorDefecto, NoEsta with it is
// Ilegible and the key stays empty. A secret that was read counts as Propio even without the mark.
TEST(SecretoUnico, TheMarkTellsASecretThatCannotBeReadFromOneNeverSet)
{
    using L = orv::TLecturaCredencial;
    const QString def = QString::fromLatin1(kClaveFTPEnlaceDef);
    const struct {
        const char *caso;
        bool marcado;
        L lectura;
        TEstadoSecreto estado;
        QString clave;
    } casos[] = {
        {"nunca puesto",
         false,
         {L::NoEsta, {}, "c.json", "el archivo no existe"},
         TEstadoSecreto::PorDefecto,
         def},
        {"puesto", true, {L::Leida, kClave, "c.json", {}}, TEstadoSecreto::Propio, kClave},
        {"puesto antes de la marca", false, {L::Leida, kClave, "c.json", {}}, TEstadoSecreto::Propio, kClave},
        {"almacen danado sin marca",
         false,
         {L::Ilegible, {}, "c.json", "dañado"},
         TEstadoSecreto::PorDefecto,
         def},
        {"almacen danado", true, {L::Ilegible, {}, "c.json", "dañado"}, TEstadoSecreto::Ilegible, {}},
        {"entrada perdida", true, {L::NoEsta, {}, "c.json", "no está"}, TEstadoSecreto::Ilegible, {}},
    };
    for (const auto &c : casos) {
        const TSecretoLeido s = InterpretarSecreto(c.marcado, c.lectura);
        EXPECT_EQ(s.estado, c.estado) << c.caso;
        EXPECT_EQ(s.clave, c.clave) << c.caso;
        // Only an unreadable secret has a text to check. It must name the place, here c.json,
        // which came in through the row's read result.
        if (s.estado == TEstadoSecreto::Ilegible) {
            const QString t = TextoSecretoIlegible(s);
            EXPECT_TRUE(t.contains("no se puede leer el secreto del club de c.json")) << t.toStdString();
        }
    }
}

// Goes through the real store, in a temporary home with the file backend: default first, then set,
// then damaged three ways, then restored.
TEST(SecretoUnico, AStationThatSetItsSecretNeverFallsBackToTheDefault)
{
    orvtest::TempHome home;
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    EXPECT_TRUE(ClaveEnlacePorDefecto());
    EXPECT_EQ(ClaveFTPEnlace(), QString::fromLatin1(kClaveFTPEnlaceDef));

    QString error;
    ASSERT_TRUE(GuardarClaveClub(kClave, &error)) << error.toStdString();
    EXPECT_EQ(ClaveFTPEnlace(), kClave);
    // The mark lives in the settings, apart from the credential file, so it outlasts the loss of
    // that file. The secret itself must not show up in config.ini.
    EXPECT_FALSE(leekey({}, QLatin1String(kMarcaSecretoClub)).isEmpty());
    EXPECT_FALSE(orvtest::ReadAll(home.file("config.ini")).contains(kClave.toUtf8()));
    // Kept to put the store back, byte for byte, after the damage below.
    const QByteArray bueno = orvtest::ReadAll(orv::RutaSecretos());

    // Damaged, a folder in its place (unreadable), or gone: no secret, and
    // the default is not taken either.
    const struct {
        const char *caso;
        // The rows must run in this order, as each starts from what the last one left: a truncated
        // file, then a folder in its place, then nothing once rmdir removes that folder.
        std::function<void()> estropear;
        const char *motivo;
    } estropeados[] = {
        {"danado", [&] { orvtest::WriteAll(orv::RutaSecretos(), "{\"EnlaceFTPPass\": \"clave"); }, "dañado"},
        {"ilegible",
         [&] {
             // The damaged file goes first because mkdir fails while a file holds that name.
             QFile::remove(orv::RutaSecretos());
             QDir().mkdir(orv::RutaSecretos());
         },
         "no se puede abrir"},
        {"borrado", [&] { QDir().rmdir(orv::RutaSecretos()); }, "no existe"},
    };
    for (const auto &e : estropeados) {
        e.estropear();
        // Asked again after each damage within the same process, so an answer remembered from the
        // earlier good read would fail here.
        const TSecretoLeido s = TSecretoClub::Global().Actual();
        EXPECT_EQ(s.estado, TEstadoSecreto::Ilegible) << e.caso;
        EXPECT_TRUE(s.motivo.contains(QString::fromUtf8(e.motivo)))
            << e.caso << " " << s.motivo.toStdString();
        EXPECT_TRUE(s.donde.endsWith("credenciales.json")) << e.caso;
        EXPECT_TRUE(ClaveFTPEnlace().isEmpty()) << e.caso;
        // An empty key is not the default: both checks together tell the unreadable state from the
        // never set one.
        EXPECT_FALSE(ClaveEnlacePorDefecto()) << e.caso;
    }
    // Once it can be read, it holds again.
    ASSERT_TRUE(orvtest::WriteAll(orv::RutaSecretos(), bueno));
    EXPECT_EQ(ClaveFTPEnlace(), kClave);
}

TEST(SecretoUnico, APongsProofTellsARelayFromAnotherSecret)
{
    // Same port, different host: the address alone makes the relay rows differ.
    const QString destino = "192.168.1.2:52008", relay = "192.168.1.66:52008";
    const QString reto = NuevoReto();
    // Signed once, for destino. The rows then vary the key and address used to examine it, while
    // the challenge and the name NSLAVE stay fixed.
    const QString pong = FirmarPong(MensajePong("NMASTER", "1-0000ABCD", "NODO", "", 1700000000), reto,
                                    kClave, destino, "NSLAVE", NuevoReto());
    const QString sinPrueba = MensajePong("NMASTER", "1-0000ABCD", "NODO", "", 1700000000);
    const struct {
        // A wrong key gives NoCoincide whatever the address. OtroLugar needs the right key, so it
        // means a club member's proof arrived by another address.
        const char *caso;
        QString pong, clave, destino;
        TPruebaPong examen;
    } casos[] = {
        {"el suyo", pong, kClave, destino, TPruebaPong::Probado},
        {"a traves de un relevo", pong, kClave, relay, TPruebaPong::OtroLugar},
        {"otro secreto", pong, "otra-clave-del-club", destino, TPruebaPong::NoCoincide},
        {"otro secreto tras un relevo", pong, "otra-clave-del-club", relay, TPruebaPong::NoCoincide},
        {"sin secreto", pong, QString(), destino, TPruebaPong::NoCoincide},
        {"sin prueba", sinPrueba, kClave, destino, TPruebaPong::SinPrueba},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ExaminarPong(c.pong, reto, c.clave, c.destino, "NSLAVE"), c.examen) << c.caso;
}

TEST(SecretoUnico, NothingIsProvedWithAnEmptySecret)
{
    const QString reto = NuevoReto();
    EXPECT_FALSE(
        FirmarPong(MensajePong("N", "S", "NODO", ""), reto, {}, "1.2.3.4:52008", "M").contains("<PRUEBA:"));
    const QString ping = PingConReto(MensajePing("NSLAVE", "192.168.1.3"), reto);
    // With an empty key the PING comes back unchanged, not with an empty proof added.
    EXPECT_EQ(FirmarPing(ping, reto, {}, "1.2.3.4:52008", "NM"), ping);
    // A proof made with a real key, so the refusal that follows comes from the verifier's empty
    // key and not from a bad signature.
    const QString firmado = FirmarPing(ping, reto, kClave, "1.2.3.4:52008", "NM");
    EXPECT_TRUE(PingProbado(firmado, reto, kClave, "1.2.3.4:52008", "NM"));
    EXPECT_FALSE(PingProbado(firmado, reto, {}, "1.2.3.4:52008", "NM"));
    const QString anuncio = MensajeNuevoMaster("EA4NEW", "NODO", "10.0.0.2", "10.0.0.2", "N1234");
    EXPECT_FALSE(FirmarAnuncio(anuncio, {}, 1700000000, 0).contains("<PRUEBA:"));
    // The announcement is properly signed and both calls get the same time, which leaves the
    // missing key as the reason for SinSecreto.
    EXPECT_EQ(VerificarAnuncio(FirmarAnuncio(anuncio, kClave, 1700000000, 0), {}, 1700000000, {}, nullptr),
              TVeredictoAnuncio::SinSecreto);
}

} // namespace
