// Taking over as master: the probe against a loopback fake (PONG, silence,
// refusal, garbage), the check's flows with a scripted operator and the
// NUEVO_MASTER notice by origin.
#include "orv_test.h"

#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "stationlink/ftp_client.h"
#include "stationlink/link_message.h"
#include "stationlink/link_trust.h"
#include "stationlink/master_probe.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace
{

// A station on port 0 that answers each connection as told.
class FalsoMaestro
{
  public:
    // An empty answer means the connection is accepted and nothing is ever written back, which is
    // how the silence case is made.
    explicit FalsoMaestro(QByteArray respuesta)
        : FalsoMaestro([respuesta](const QByteArray &) { return respuesta; })
    {
    }
    // Answers with what `responder` makes of the PING received.
    explicit FalsoMaestro(std::function<QByteArray(const QByteArray &)> responder)
        : responder_(std::move(responder))
    {
        // Port 0 lets the system pick a free port, read back through Puerto. A constructor cannot
        // use ASSERT_TRUE, which returns from the function, so a failure here is recorded and the
        // test goes on.
        EXPECT_TRUE(servidor_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&servidor_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = servidor_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    recibido += s->readAll();
                    // TCP may deliver the PING in pieces, so the bytes pile up in recibido and
                    // nothing is answered until the end mark is there. recibido is not cleared
                    // afterwards, so a fake serves one probe: any later read would be answered
                    // again.
                    const QByteArray r = recibido.contains("<EOR>") ? responder_(recibido) : QByteArray();
                    if (!r.isEmpty())
                        s->write(r);
                });
            }
        });
    }
    quint16 Puerto() const { return servidor_.serverPort(); }
    QByteArray recibido;

  private:
    std::function<QByteArray(const QByteArray &)> responder_;
    // Declared last so that it is destroyed first, together with the sockets it owns, while the
    // responder_ and recibido that their slots use still exist.
    QTcpServer servidor_;
};

const QString kClaveClub = QStringLiteral("clave-del-club");

// Runs one probe against a fake on this machine. The fake answers from signals on the test's own
// thread, so that thread's events must be handled while the probe waits. Peers are appended to the
// caller's list, which is not emptied here.
bool Sondear(quint16 puerto, QString *log, QStringList *peers, bool *probado = nullptr)
{
    bool r = false;
    SinCongelar([&] {
        // The blanks around the address are deliberate: the probe has to trim it before dialling.
        r = SondearMaestro(
            QStringLiteral(" 127.0.0.1 "), log, [&](const QString &p) { *peers << p; }, puerto, QString(),
            kClaveClub, probado);
    });
    return r;
}

TEST(SondearMaestro, OnlyAPongCountsAsAMasterAndItsPeersAreLearnt)
{
    QString log;
    QStringList peers;
    // The peers field counts the blank after the bar: 8 + 1 + 1 + 12 = 22 characters. That blank
    // must be gone from the learnt addresses, and the lower case log name must come back in
    // capitals.
    const QString pong =
        "<COMMAND:26>PONG <NODE:3>N01 <SIG:3>0-0 <LOG:6>comun1 <PEERS:22>10.0.0.9| 192.168.1.20<EOR>";
    {
        // A PONG without the club's proof: a master that answers, whose
        // peers are not learnt.
        FalsoMaestro m(TextoACable(pong));
        // Starts as true so that the false expected below can only come from the probe writing it.
        bool probado = true;
        EXPECT_TRUE(Sondear(m.Puerto(), &log, &peers, &probado));
        EXPECT_TRUE(m.recibido.startsWith("<COMMAND:25>PING")) << m.recibido.toStdString();
        EXPECT_EQ(RetoDe(CableATexto(m.recibido)).size(), 32);
        EXPECT_EQ(log, QStringLiteral("COMUN1"));
        EXPECT_FALSE(probado);
        EXPECT_TRUE(peers.isEmpty());
    }
    {
        // The proof names the place the probe dialled.
        quint16 puerto = 0;
        // The port is known only once the fake is listening, so the responder takes it by
        // reference and reads it when the PING arrives. Captured by value it would sign for port
        // 0.
        FalsoMaestro m([&pong, &puerto](const QByteArray &ping) {
            return TextoACable(FirmarPong(pong, RetoDe(CableATexto(ping)), kClaveClub,
                                          QStringLiteral("127.0.0.1:%1").arg(puerto)));
        });
        // Must come before the probe, or the proof would name the wrong place.
        puerto = m.Puerto();
        bool probado = false;
        EXPECT_TRUE(Sondear(m.Puerto(), &log, &peers, &probado));
        EXPECT_TRUE(probado);
        EXPECT_EQ(peers, (QStringList{"10.0.0.9", "192.168.1.20"}));
    }
    struct Caso {
        const char *nombre;
        QByteArray respuesta;
    };
    // The garbage also ends in the end mark, and the third case is a well formed message, so both
    // must be rejected for what they say and not for being cut short.
    const Caso casos[] = {
        {"silencio", QByteArray()},
        {"basura", "HTTP/1.1 400 Bad Request\r\n\r\n<EOR>"},
        {"otro comando", "<COMMAND:21>ACK <MSGID:1>1<EOR>"},
    };
    for (const Caso &k : casos) {
        FalsoMaestro m(k.respuesta);
        // Still holds the two addresses learnt from the signed PONG on the first round.
        peers.clear();
        EXPECT_FALSE(Sondear(m.Puerto(), &log, &peers)) << k.nombre;
        // On the first round log still holds COMUN1 from the probes above, so this also shows that
        // a failed probe empties it.
        EXPECT_TRUE(log.isEmpty()) << k.nombre;
        EXPECT_TRUE(peers.isEmpty()) << k.nombre;
    }
    // Refused: a port nobody listens on; and no address at all.
    quint16 libre = 0;
    {
        // Listens only to obtain a port number; leaving the block closes it, and a connection
        // there is then refused.
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        libre = s.serverPort();
    }
    EXPECT_FALSE(Sondear(libre, &log, &peers));
    // A blank address fails without any server, so the helper is not needed.
    EXPECT_FALSE(SondearMaestro(QStringLiteral("  "), &log));
}

// The window's side, scripted.
struct AnfitrionPrueba : TAnfitrionPromocion {
    bool enCurso = false;
    bool master = false, esclavo = false, desactivado = true, sincronizar = false, sincroHabilitado = true;
    bool cursor = false;
    bool conectado = false;
    QString direccionCliente, ipPromocion;
    QStringList candidatos, paneles, sondeados, hechos;
    // Address -> log of a master that answers there; probes of the final
    // verification may answer differently.
    QHash<QString, QString> vivos, vivosAlFinal;
    // Raised by Operador at each question. Above zero, Sondear looks in vivosAlFinal instead of
    // vivos, so a test can make a master appear between the two searches.
    int preguntas = 0;

    // Handed out by reference: the check reads and changes this very flag, and the tests look at
    // it afterwards.
    bool &PromocionEnCurso() override { return enCurso; }
    void SetMaster(bool v) override { master = v; }
    void SetEsclavo(bool v) override { esclavo = v; }
    void SetDesactivado(bool v) override { desactivado = v; }
    void SetSincronizar(bool v) override { sincronizar = v; }
    void HabilitarSincronizar(bool v) override { sincroHabilitado = v; }
    void CursorEspera(bool v) override { cursor = v; }
    void Panel(const QString &t) override { paneles << t; }
    void ProcesarMensajes() override {}
    bool ClienteConectado() override { return conectado; }
    QString DireccionCliente() override { return direccionCliente; }
    // The trailing blank must not reach ipPromocion, which the tests expect as 192.168.1.30.
    QString DireccionLocalCliente() override { return QStringLiteral("192.168.1.30 "); }
    QString MasterIPConfig() override { return QStringLiteral("192.168.1.10"); }
    void CerrarCliente() override
    {
        // Only the closing of an open link is noted, so hechos counts real closings and not
        // repeated calls.
        if (conectado)
            hechos << QStringLiteral("cliente cerrado");
        conectado = false;
    }
    void SetIPPromocion(const QString &ip) override { ipPromocion = ip; }
    QStringList Candidatos() override { return candidatos; }
    bool Sondear(const QString &d, QString *log) override
    {
        // Noted before the lookup, so silent addresses count too. The lookup is by exact text: an
        // address passed untrimmed would find no master.
        sondeados << d;
        const auto &tabla = preguntas > 0 ? vivosAlFinal : vivos;
        if (!tabla.contains(d))
            return false;
        *log = tabla.value(d);
        return true;
    }
};

// Answers every dialog: Yes or No to the question, OK to the rest, and
// counts the questions so the host knows the final verification began.
struct Operador {
    AnfitrionPrueba &h;
    bool si;
    QList<orv::DialogRequest> vistos;
    Operador(AnfitrionPrueba &host, bool respuesta) : h(host), si(respuesta)
    {
        orv::SetDialogHook([this](const orv::DialogRequest &r) {
            vistos << r;
            if (r.kind != orv::DialogKind::Question)
                return int(orv::BtnOk);
            // Counted before the answer is returned, so the probes that follow a Yes already see
            // the final table.
            ++h.preguntas;
            return int(si ? orv::BtnYes : orv::BtnNo);
        });
    }
    // The hook is global and holds this object's address, so it has to go before the object does.
    ~Operador() { orv::SetDialogHook(nullptr); }
};

class Promocion : public ::testing::Test
{
  protected:
    QStringList TrazasRol() const
    {
        QStringList r;
        for (const QString &l :
             orv::SplitLines(orv::FromCp1252(orvtest::ReadAll(home.file(QStringLiteral("Orv_qso.log"))))))
            if (l.contains(QStringLiteral("[ROL]")))
                r << l;
        return r;
    }
    orvtest::TempHome home;
    AnfitrionPrueba h;
};

TEST_F(Promocion, ASlaveOfALiveMasterStaysItsSlave)
{
    h.conectado = true;
    h.esclavo = true;
    h.desactivado = false;
    h.sincronizar = true;
    // The leading blank checks that the address is trimmed, since vivos holds it without one.
    h.direccionCliente = QStringLiteral(" 192.168.1.10");
    h.vivos.insert(QStringLiteral("192.168.1.10"), QStringLiteral("COMUN"));
    Operador op(h, true);
    EXPECT_FALSE(ComprobarPromocion(h));
    EXPECT_TRUE(h.conectado);
    EXPECT_TRUE(h.esclavo);
    EXPECT_TRUE(h.sincronizar);
    EXPECT_FALSE(h.master);
    EXPECT_FALSE(h.desactivado);
    // The operator would say Yes, but the single dialog is the notice below: with a live master
    // the question is never put.
    ASSERT_EQ(op.vistos.size(), 1);
    EXPECT_EQ(op.vistos[0].text,
              QStringLiteral("Ya hay un maestro activo en 192.168.1.10 (log COMUN).\r\n"
                             "Conéctate como esclavo a esa IP; no se puede crear un segundo "
                             "maestro."));
    EXPECT_EQ(h.paneles.constLast(), QStringLiteral("Maestro activo en 192.168.1.10"));
    EXPECT_FALSE(h.enCurso);
    EXPECT_FALSE(h.cursor);
    EXPECT_TRUE(h.sincroHabilitado);
}

TEST_F(Promocion, WithNoMasterAnsweringTheOperatorDecides)
{
    struct Caso {
        bool si;
        const char *panel;
    };
    const Caso casos[] = {{true, "Asumiendo el rol de maestro..."}, {false, "Promoción cancelada"}};
    for (const Caso &k : casos) {
        AnfitrionPrueba s;
        s.conectado = true;
        s.esclavo = true;
        s.direccionCliente = QStringLiteral("192.168.1.10");
        // The first candidate is also the slave's own master and is probed in both roles: 1 + 2 =
        // 3 probes on No, and two more, 5, on Yes.
        s.candidatos = {QStringLiteral("192.168.1.10"), QStringLiteral("10.0.0.5")};
        Operador op(s, k.si);
        EXPECT_EQ(ComprobarPromocion(s), k.si);
        // The check never ticks "Master" itself: the roles do, once it passed.
        EXPECT_FALSE(s.master);
        // Holds for No as well: the station has left the slave role even when the operator
        // declines.
        EXPECT_TRUE(s.desactivado);
        EXPECT_FALSE(s.esclavo);
        EXPECT_FALSE(s.conectado) << "the silent master's link is closed for good";
        EXPECT_EQ(s.hechos, QStringList{"cliente cerrado"});
        EXPECT_EQ(s.ipPromocion, QStringLiteral("192.168.1.30"));
        EXPECT_EQ(s.paneles.constLast(), QString::fromUtf8(k.panel));
        ASSERT_FALSE(op.vistos.isEmpty());
        EXPECT_EQ(
            op.vistos[0].text,
            QStringLiteral("Ningún maestro responde.\r\n\r\n¿Asumir el rol de maestro en este equipo?"));
        // Own master once, then every candidate before and (on Yes) after.
        EXPECT_EQ(s.sondeados.size(), k.si ? 5 : 3);
        EXPECT_FALSE(s.enCurso);
        EXPECT_FALSE(s.cursor);
    }
}

TEST_F(Promocion, AMasterFoundDuringTheChecksRefusesThePromotion)
{
    // One answers at the first search; another only at the final one.
    struct Caso {
        bool alFinal;
        const char *traza;
    };
    for (const Caso &k : {Caso{false, "Promocion bloqueada: maestro activo 10.0.0.5 log=OTRO"},
                          Caso{true, "Promocion bloqueada en la verificacion final: 10.0.0.5 log=OTRO"}}) {
        // Both rounds share one home, so the first round's trace is removed before the second
        // looks for its own.
        QFile::remove(home.file(QStringLiteral("Orv_qso.log")));
        AnfitrionPrueba s;
        s.candidatos = {QStringLiteral("192.168.1.10"), QStringLiteral("10.0.0.5")};
        (k.alFinal ? s.vivosAlFinal : s.vivos).insert(QStringLiteral("10.0.0.5"), QStringLiteral("OTRO"));
        // Yes is needed for the final case: the question moves the host on to vivosAlFinal. When
        // the master answers at the first search, that table is never reached.
        Operador op(s, true);
        EXPECT_FALSE(ComprobarPromocion(s));
        EXPECT_FALSE(s.master);
        EXPECT_TRUE(s.desactivado);
        EXPECT_TRUE(TrazasRol().join(u'\n').contains(QString::fromLatin1(k.traza)));
        // The last dialog, because in the final case the question comes before it.
        EXPECT_TRUE(op.vistos.constLast().text.startsWith(
            QStringLiteral("Ya hay un maestro activo en 10.0.0.5 (log OTRO).")));
    }
}

TEST_F(Promocion, ASecondClickDuringACheckDoesNothing)
{
    h.enCurso = true;
    Operador op(h, true);
    EXPECT_FALSE(ComprobarPromocion(h));
    EXPECT_TRUE(h.sondeados.isEmpty());
    EXPECT_TRUE(op.vistos.isEmpty());
    // The flag belongs to the check already running, so the refused click must leave it set.
    EXPECT_TRUE(h.enCurso);
}

TEST_F(Promocion, NuevoMasterNoticeDependsOnWhereItCameFrom)
{
    const QString m = MensajeNuevoMasterPropio(QStringLiteral(" ea4abc "), QStringLiteral("Comun"),
                                               QStringLiteral("192.168.1.30"),
                                               QStringLiteral("192.168.1.30|10.0.0.7"), QStringLiteral("N1"));
    EXPECT_TRUE(m.startsWith(QStringLiteral("<COMMAND:31>NUEVO_MASTER ")));
    QStringList nodos;
    const auto anotar = [&](const QString &a) { nodos << a; };
    EXPECT_EQ(RecibirNuevoMaster(m, omEsclavo, anotar),
              QStringLiteral(
                  "El esclavo EA4ABC se ha pasado a maestro (log COMUN). Revisa si ahora hay dos maestros."));
    // The peers list comes first and the sender's own address last, repeats included: removing
    // duplicates is left to the callback. Compared here because the calls below add to the same
    // list.
    EXPECT_EQ(nodos, (QStringList{"192.168.1.30", "10.0.0.7", "192.168.1.30"}));
    EXPECT_EQ(RecibirNuevoMaster(m, omMaster, anotar),
              QStringLiteral("El nodo EA4ABC se ha pasado a maestro (log COMUN). Puede haber dos maestros."));
    // Without a callsign the notice names the station by its address.
    const QString sinCall = MensajeNuevoMasterPropio(
        QString(), QStringLiteral("C"), QStringLiteral("10.0.0.8"), QString(), QStringLiteral("N2"));
    EXPECT_TRUE(
        RecibirNuevoMaster(sinCall, omMaster, anotar).startsWith(QStringLiteral("El nodo 10.0.0.8 ")));
    // With the last argument true, the same message that gave a notice just above gives no text.
    EXPECT_TRUE(RecibirNuevoMaster(sinCall, omMaster, anotar, true).isEmpty());
    EXPECT_TRUE(
        TrazasRol().join(u'\n').contains(QStringLiteral("NUEVO_MASTER EA4ABC log=COMUN ip=192.168.1.30 "
                                                        "nodo=N1 origen=esclavo")));
}

} // namespace
