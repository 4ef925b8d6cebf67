// The club's proofs: an announcement or a PONG counts only with the proof
// of the link's secret over its own fields, time and challenge; book names
// from the network are plain names or nothing; announcements are taken at a
// bounded rate; of two masters of one book exactly one leads.
#include "stationlink/link_message.h"
#include "stationlink/link_trust.h"

#include <gtest/gtest.h>

namespace
{

const QString kClave = QStringLiteral("Tq4#nZpL");
constexpr qint64 kAhora = 1700000000;

QString Anuncio(const QString &log = QStringLiteral("NODO"), qint64 hora = kAhora,
                const QString &clave = kClave)
{
    return FirmarAnuncio(MensajeNuevoMaster("EA4NEW", log, "10.0.0.2", "10.0.0.2|192.168.1.2", "N1234"),
                         clave, hora, 2);
}

TEST(Confianza, TheProofIsTheStandardHmacSha256)
{
    EXPECT_EQ(PruebaClub("Jefe", "what do ya want for nothing?"),
              "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
    const QString a = NuevoReto(), b = NuevoReto();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
}

TEST(Confianza, AnAnnouncementCountsOnlyWithAValidProofOfItsOwnFieldsTimeAndSender)
{
    TAnuncio a;
    ASSERT_EQ(VerificarAnuncio(Anuncio(), kClave, kAhora + 30, "192.168.1.2", &a), TVeredictoAnuncio::Valido);
    EXPECT_EQ(a.log, "NODO");
    EXPECT_EQ(a.ip, "10.0.0.2");
    EXPECT_EQ(a.nodo, "N1234");
    EXPECT_EQ(a.esclavos, 2);
    // Relayed over a link (no sender address to check), as lower case on
    // the wire: still valid.
    EXPECT_EQ(VerificarAnuncio(Anuncio().toLower(), kClave, kAhora, {}, nullptr), TVeredictoAnuncio::Valido);

    QString otroLog = Anuncio();
    otroLog.replace("<LOG:4>NODO", "<LOG:4>OTRO");
    QString otraIp = Anuncio();
    otraIp.replace("<IP:8>10.0.0.2", "<IP:8>10.0.0.9");
    const struct {
        const char *caso;
        QString texto;
        QString clave;
        qint64 ahora;
        QString desde;
        TVeredictoAnuncio esperado;
    } casos[] = {
        {"sin prueba", MensajeNuevoMaster("X", "NODO", "10.0.0.2", "", "N1"), kClave, kAhora, "10.0.0.2",
         TVeredictoAnuncio::SinPrueba},
        {"otro secreto", Anuncio("NODO", kAhora, "otra"), kClave, kAhora, "10.0.0.2",
         TVeredictoAnuncio::PruebaFalsa},
        {"log cambiado", otroLog, kClave, kAhora, "10.0.0.2", TVeredictoAnuncio::PruebaFalsa},
        {"ip cambiada", otraIp, kClave, kAhora, "10.0.0.9", TVeredictoAnuncio::PruebaFalsa},
        {"viejo", Anuncio(), kClave, kAhora + kVigenciaAnuncioS + 1, "10.0.0.2", TVeredictoAnuncio::Caducado},
        {"futuro", Anuncio(), kClave, kAhora - kVigenciaAnuncioS - 1, "10.0.0.2",
         TVeredictoAnuncio::Caducado},
        {"repetido desde otra direccion", Anuncio(), kClave, kAhora, "10.0.0.66",
         TVeredictoAnuncio::OrigenAjeno},
        {"nombre de log con ruta", Anuncio("../../X"), kClave, kAhora, "10.0.0.2",
         TVeredictoAnuncio::LogNoValido},
        {"otro mensaje", MensajeMasterOff("x"), kClave, kAhora, "10.0.0.2", TVeredictoAnuncio::NoEsAnuncio},
    };
    for (const auto &c : casos)
        EXPECT_EQ(VerificarAnuncio(c.texto, c.clave, c.ahora, c.desde, nullptr), c.esperado) << c.caso;
}

TEST(Confianza, APongProvesItselfOnlyForTheChallengeOfThisPing)
{
    const QString reto = NuevoReto();
    const QString ping = PingConReto(MensajePing("NSLAVE", "10.0.0.3"), reto);
    EXPECT_TRUE(ping.startsWith("<COMMAND:25>PING <NODE:6>NSLAVE "));
    EXPECT_TRUE(ping.endsWith("<EOR>"));
    EXPECT_EQ(RetoDe(ping), reto);
    const QString pong =
        FirmarPong(MensajePong("NMASTER", "0-811C9DC5", "Nodo", "10.0.0.3"), RetoDe(ping), kClave);
    EXPECT_TRUE(pong.contains("<PEERS:8>10.0.0.3 <PRUEBA:64>"));
    EXPECT_TRUE(PongProbado(pong, reto, kClave));
    EXPECT_FALSE(PongProbado(pong, NuevoReto(), kClave)) << "a PONG recorded for another PING";
    EXPECT_FALSE(PongProbado(pong, reto, "otra"));
    QString cambiado = pong;
    cambiado.replace("<LOG:4>Nodo", "<LOG:4>Otro");
    EXPECT_FALSE(PongProbado(cambiado, reto, kClave));
    EXPECT_FALSE(PongProbado(MensajePong("NMASTER", "0-811C9DC5", "NODO", ""), reto, kClave));
    // A PING without challenge (an older station) gets the PONG as before.
    EXPECT_EQ(FirmarPong(MensajePong("N", "S", "L", "P"), {}, kClave), MensajePong("N", "S", "L", "P"));

    // A slave's trust in the master it linked to.
    TConfianzaMaestro c;
    NuevaConexionMaestro(c, "10.0.0.2", false);
    bool primera = false;
    EXPECT_EQ(VerificarPong(c, MensajePong("N", "S", "NODO", ""), kClave, &primera),
              TVeredictoPong::Rechazado);
    const QString probado = FirmarPong(MensajePong("N", "S", "NODO", ""), c.reto, kClave);
    EXPECT_EQ(VerificarPong(c, probado, kClave, &primera), TVeredictoPong::Probado);
    EXPECT_TRUE(primera);
    EXPECT_EQ(VerificarPong(c, probado, kClave, &primera), TVeredictoPong::Probado);
    EXPECT_FALSE(primera);
    NuevaConexionMaestro(c, "10.0.0.1", true);
    EXPECT_EQ(VerificarPong(c, MensajePong("N", "S", "NODO", ""), kClave, nullptr),
              TVeredictoPong::Configurado);
}

// Each end of a connection proves itself for that connection alone: the
// PONG and the PING name the place the slave dialled, both node ids and a
// challenge of that connection, and cover every field acted on; a relay in
// between was dialled at its own address, so what it passes on fails.
TEST(Confianza, EachEndProvesItselfForThisConnectionAndNoRelayPassesIt)
{
    const QString destino = "192.168.1.2:52008", relay = "192.168.1.66:52008";
    const QString retoEsclavo = NuevoReto(), retoMaestro = NuevoReto();
    const QString pong = FirmarPong(MensajePong("NMASTER", "1-0000ABCD", "NODO", "192.168.1.3", 1700000000),
                                    retoEsclavo, kClave, destino, "NSLAVE", retoMaestro);
    EXPECT_EQ(RetoDelMaestro(pong), retoMaestro);
    QString otrosPeers = pong, otraHora = pong, otraFirma = pong;
    otrosPeers.replace("<PEERS:11>192.168.1.3", "<PEERS:11>192.168.1.9");
    otraHora.replace("<HORA:10>1700000000", "<HORA:10>1600000000");
    otraFirma.replace("<SIG:10>1-0000ABCD", "<SIG:10>2-0000ABCD");
    const struct {
        const char *caso;
        QString pong, reto, destino, nodo;
        bool probado;
    } pongs[] = {
        {"el suyo", pong, retoEsclavo, destino, "NSLAVE", true},
        {"a traves de un relevo", pong, retoEsclavo, relay, "NSLAVE", false},
        {"para otro esclavo", pong, retoEsclavo, destino, "NOTRO", false},
        {"para otro reto", pong, NuevoReto(), destino, "NSLAVE", false},
        {"PEERS cambiados", otrosPeers, retoEsclavo, destino, "NSLAVE", false},
        {"HORA cambiada", otraHora, retoEsclavo, destino, "NSLAVE", false},
        {"SIG cambiada", otraFirma, retoEsclavo, destino, "NSLAVE", false},
    };
    for (const auto &c : pongs)
        EXPECT_EQ(PongProbado(c.pong, c.reto, kClave, c.destino, c.nodo), c.probado) << c.caso;

    const QString ping = FirmarPing(PingConReto(MensajePing("NSLAVE", "192.168.1.3"), retoEsclavo),
                                    retoMaestro, kClave, destino, "NMASTER");
    QString otrasIps = ping;
    otrasIps.replace("<IPS:11>192.168.1.3", "<IPS:11>192.168.1.7");
    const struct {
        const char *caso;
        QString ping, reto, destino, nodo, clave;
        bool probado;
    } pings[] = {
        {"el suyo", ping, retoMaestro, destino, "NMASTER", kClave, true},
        {"a traves de un relevo", ping, retoMaestro, relay, "NMASTER", kClave, false},
        {"para otro maestro", ping, retoMaestro, destino, "NOTRO", kClave, false},
        {"para otra conexion", ping, NuevoReto(), destino, "NMASTER", kClave, false},
        {"IPS cambiadas", otrasIps, retoMaestro, destino, "NMASTER", kClave, false},
        {"otra clave", ping, retoMaestro, destino, "NMASTER", "otra", false},
        {"sin prueba", MensajePing("NSLAVE", "192.168.1.3"), retoMaestro, destino, "NMASTER", kClave, false},
    };
    for (const auto &c : pings)
        EXPECT_EQ(PingProbado(c.ping, c.reto, c.clave, c.destino, c.nodo), c.probado) << c.caso;
    // Without the master's challenge the PING goes as before.
    EXPECT_EQ(FirmarPing(MensajePing("N", "I"), {}, kClave, destino, "NM"), MensajePing("N", "I"));
}

// The signed text holds each value with its length: values that hold "|"
// can no longer pass for others joined differently.
TEST(Confianza, TheSignedTextHoldsEachValueWithItsLength)
{
    EXPECT_EQ(TextoConLongitudes({{"IPS", "10.0.0.2|10.0.0.3"}, {"CALL", ""}}),
              "<IPS:17>10.0.0.2|10.0.0.3 <CALL:0> ");
    EXPECT_NE(TextoConLongitudes({{"IPS", "10.0.0.2|X"}, {"CALL", ""}}),
              TextoConLongitudes({{"IPS", "10.0.0.2"}, {"CALL", "|X"}}));
    // So an announcement whose last address moved into its CALL is no
    // longer the one signed.
    const QString a = FirmarAnuncio(MensajeNuevoMaster("X", "NODO", "10.0.0.2", "10.0.0.2|10.0.0.3", "N1"),
                                    kClave, kAhora, 0);
    QString movido = a;
    movido.replace("<IPS:17>10.0.0.2|10.0.0.3", "<IPS:8>10.0.0.2")
        .replace("<CALL:1>X", "<CALL:10>10.0.0.3|X");
    ASSERT_NE(movido, a);
    EXPECT_EQ(VerificarAnuncio(movido, kClave, kAhora, {}, nullptr), TVeredictoAnuncio::PruebaFalsa);
}

// On the club's own secret the stored address is only where to look: the
// configured master proves itself too, on every PONG.
TEST(Confianza, OnTheClubsOwnSecretEveryPongProvesItself)
{
    TConfianzaMaestro c;
    NuevaConexionMaestro(c, "10.0.0.1", true);
    c.destino = "10.0.0.1:52008";
    EXPECT_EQ(VerificarPong(c, MensajePong("N", "S", "NODO", ""), kClave, nullptr, true, "NS"),
              TVeredictoPong::Rechazado);
    const QString probado = FirmarPong(MensajePong("N", "S", "NODO", ""), c.reto, kClave, c.destino, "NS");
    EXPECT_EQ(VerificarPong(c, probado, kClave, nullptr, true, "NS"), TVeredictoPong::Probado);
    EXPECT_EQ(VerificarPong(c, MensajePong("N", "S", "NODO", ""), kClave, nullptr, true, "NS"),
              TVeredictoPong::Rechazado)
        << "a PONG without proof after a proven one";
    EXPECT_EQ(VerificarPong(c, MensajePong("N", "S", "NODO", ""), kClave, nullptr, false, "NS"),
              TVeredictoPong::Probado)
        << "on the default password, as before";
}

TEST(Confianza, AnAnnouncementIsTakenOnlyWhenNewerThanTheNewestFromItsNode)
{
    TUltimosAnuncios u;
    EXPECT_TRUE(u.Tomar("N1", 100));
    EXPECT_FALSE(u.Tomar("N1", 100)) << "the same sent again";
    EXPECT_FALSE(u.Tomar("N1", 99));
    EXPECT_TRUE(u.Tomar("N2", 50));
    EXPECT_TRUE(u.Tomar("N1", 109));
}

TEST(Confianza, ABookNameFromTheNetworkIsOnePlainName)
{
    for (const char *si : {"NODO", "CONCURSO 2024", "EA-DX_1", "Ñandú"})
        EXPECT_TRUE(NombreLogDeRed(QString::fromUtf8(si))) << si;
    for (const char *no :
         {"", "../../escape", "..", "a/b", "a\\b", ".oculto", "C:X", "a\tb", " NODO", "<EOR>", "a|b", "x?"})
        EXPECT_FALSE(NombreLogDeRed(QString::fromUtf8(no))) << no;
    EXPECT_FALSE(NombreLogDeRed(QString(65, u'A')));
}

TEST(Confianza, AnnouncementsAreTakenOnceASecondPerAddressOverABoundedTable)
{
    TCupoAnuncios c;
    EXPECT_TRUE(c.Tomar("10.0.0.2", 1000));
    EXPECT_FALSE(c.Tomar("10.0.0.2", 1999));
    EXPECT_TRUE(c.Tomar("10.0.0.3", 1999));
    EXPECT_TRUE(c.Tomar("10.0.0.2", 2000));
    // A flood from many addresses keeps the table bounded and forgets the
    // longest unseen.
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(c.Tomar(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250), 3000 + i));
    EXPECT_TRUE(c.Tomar("10.0.0.2", 4001));

    // The refusals' trace counts stay bounded too: an address pushed out by
    // a flood of made-up senders is counted anew.
    TRechazosPorDireccion r;
    EXPECT_EQ(r.Anotar("10.0.0.2", 0), 1);
    EXPECT_EQ(r.Anotar("10.0.0.2", 1), 0);
    for (int i = 0; i < 1000; ++i)
        r.Anotar(QStringLiteral("10.2.%1.%2").arg(i / 250).arg(i % 250), 2 + i);
    EXPECT_EQ(r.Anotar("10.0.0.2", 1500), 1);
}

TEST(Confianza, OfTwoMastersOfOneBookExactlyOneLeads)
{
    const struct {
        int a;
        const char *na;
        int b;
        const char *nb;
    } casos[] = {
        {0, "N2", 1, "N1"}, {1, "N1", 0, "N2"}, {0, "N1", 0, "N2"}, {3, "NA", 3, "NB"}, {2, "NZ", 5, "NA"}};
    for (const auto &c : casos)
        EXPECT_NE(LideraElOtro(c.a, c.na, c.b, c.nb), LideraElOtro(c.b, c.nb, c.a, c.na)) << c.na << c.nb;
    EXPECT_TRUE(LideraElOtro(1, "N9", 0, "N1")) << "the one with slaves leads";
}

} // namespace
