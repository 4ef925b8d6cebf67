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
