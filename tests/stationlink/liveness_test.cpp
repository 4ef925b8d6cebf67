// A slave's handling of its master's PONG: the log-name check with its
// once-only warnings, the master's address, the peers, and the signature
// comparison with its count and its time gates, on a hand-moved clock.
#include "link_fixture.h"

#include "stationlink/link_liveness.h"
#include "stationlink/link_message.h"
#include "stationlink/receive_pipeline.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace
{

class AnfitrionFalso : public TAnfitrionVida
{
  public:
    qint64 ahora = 1000;
    QString firma = QStringLiteral("3-AAAAAAAA");
    bool abierto = true;
    QString compartido = QStringLiteral("CONCURSO");
    QString maestro = QStringLiteral("192.168.1.10");
    QStringList avisos, peers, panel, bandeja, trazas;
    int salidas = 0;

    qint64 AhoraMs() override { return ahora; }
    QString FirmaLocal() override { return firma; }
    bool LogAbierto() override { return abierto; }
    QString NombreLogRemoto() override { return compartido; }
    QString DireccionMaestro() override { return maestro; }
    int PendientesBuzon() override { return 2; }
    void AvisoModal(const QString &t) override { avisos.append(t); }
    void SalirDeEsclavo() override { ++salidas; }
    int otroLibro = 0;
    QStringList fijados, rechazados;
    void MaestroDeOtroLibro() override { ++otroLibro; }
    void FijarLibro(const QString &l) override { fijados.append(l); }
    void NombreLogRechazado(const QString &n) override { rechazados.append(n); }
    void PanelEstado(const QString &t) override { panel.append(t); }
    void AvisoBandeja(const QString &t) override { bandeja.append(t); }
    void AnotarPeer(const QString &d) override { peers.append(d); }
    void TrazaSincro(const QString &t) override { trazas.append(t); }
    void TrazaQSO(const QString &c, const QString &t) override { trazas.append(c + QLatin1Char(' ') + t); }
};

QString Pong(const QString &sig, const QString &log, const QString &peers = {})
{
    return MensajePong(QStringLiteral("NABC"), sig, log, peers);
}

class PongEsclavo : public ::testing::Test
{
  protected:
    TEstadoVida e;
    AnfitrionFalso h;
};

} // namespace

TEST_F(PongEsclavo, SinCampoLogCuentaComoValido)
{
    ProcesarPong(e, h, QStringLiteral("<COMMAND:26>PONG <NODE:4>nabc<EOR>"));
    EXPECT_TRUE(e.FSincroLogValido);
    EXPECT_EQ(e.FNodoMaster, QStringLiteral("NABC"));
    EXPECT_EQ(e.FSincroUltimoPong, 1000);
    EXPECT_EQ(e.FUltimoMasterIP, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(h.salidas, 0);
}

TEST_F(PongEsclavo, ABookNameThatIsNoPlainNameIsRefusedAndASlaveNamingNoneKeepsItsFirst)
{
    for (const char *nombre : {"../../escape", "A/B", "..", ".oculto", "C:\\X", "UNO\tDOS"}) {
        TEstadoVida v;
        AnfitrionFalso f;
        f.compartido.clear();
        ProcesarPong(v, f, Pong(f.firma, QString::fromLatin1(nombre), QStringLiteral("10.0.0.9")));
        ProcesarPong(v, f, Pong(f.firma, QString::fromLatin1(nombre), QStringLiteral("10.0.0.9")));
        EXPECT_FALSE(v.FSincroLogValido) << nombre;
        EXPECT_TRUE(v.FLogMaestro.isEmpty()) << nombre;
        EXPECT_EQ(f.rechazados.size(), 1) << nombre << ": said once";
        EXPECT_TRUE(f.peers.isEmpty() && f.fijados.isEmpty()) << nombre << ": nothing else is taken";
    }
    // A slave that names no book keeps its first master's.
    h.compartido.clear();
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("Diario")));
    EXPECT_EQ(h.fijados, QStringList{QStringLiteral("DIARIO")});
    EXPECT_TRUE(e.FSincroLogValido);
}

TEST_F(PongEsclavo, LogVacioOtroLogYLogCorrecto)
{
    // Empty LOG: message B once, the role is left every time.
    e.FSincroPendienteResync = true;
    ProcesarPong(e, h, Pong(h.firma, {}));
    ProcesarPong(e, h, Pong(h.firma, {}));
    ASSERT_EQ(h.avisos.size(), 1);
    EXPECT_TRUE(h.avisos[0].startsWith(QStringLiteral("El maestro no tiene ningún log abierto.\r\n")));
    EXPECT_TRUE(h.avisos[0].contains(QStringLiteral("\"CONCURSO\"")));
    EXPECT_EQ(h.salidas, 2);
    EXPECT_FALSE(e.FSincroLogValido);
    EXPECT_FALSE(e.FSincroPendienteResync);

    // Another log: message A once per name (case does not make a new one).
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("diario")));
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("DIARIO")));
    ASSERT_EQ(h.avisos.size(), 2);
    EXPECT_EQ(h.avisos[1], QStringLiteral("El maestro no tiene abierto el log \"CONCURSO\".\r\n"
                                          "Tiene abierto \"DIARIO\".\r\n"
                                          "Abre \"CONCURSO\" en el maestro o cambia el nombre del log\r\n"
                                          "en la conexión del esclavo."));
    EXPECT_EQ(h.salidas, 2) << "another club's master does not switch the link off";
    EXPECT_EQ(h.otroLibro, 2) << "the slave looks for a master of its own book";
    EXPECT_TRUE(h.peers.isEmpty());

    // The right log (any case): valid, a resync wanted, the record cleared.
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("concurso"), QStringLiteral(" 10.0.0.2 |10.0.0.3||")));
    EXPECT_TRUE(e.FSincroLogValido);
    EXPECT_TRUE(e.FSincroPendienteResync);
    EXPECT_FALSE(e.FAvisoLogIncorrecto);
    EXPECT_EQ(h.peers, QStringList({QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")}));

    // With no shared name configured any master log goes.
    TEstadoVida e2;
    h.compartido.clear();
    ProcesarPong(e2, h, Pong(h.firma, QStringLiteral("OTRO")));
    EXPECT_TRUE(e2.FSincroLogValido);
}

TEST_F(PongEsclavo, FirmasDistintasCuentaYEsperas)
{
    e.FSincroLogValido = true;
    const QString otra = QStringLiteral("3-BBBBBBBB");
    // No resync yet: each mismatch up to the fifth schedules one.
    for (int i = 1; i <= 5; ++i) {
        e.FSincroPendienteResync = false;
        ProcesarPong(e, h, Pong(otra, QStringLiteral("CONCURSO")));
        EXPECT_EQ(e.FSincroResyncIntentos, i);
        EXPECT_TRUE(e.FSincroPendienteResync) << i;
    }
    // The same pair is reported once.
    EXPECT_EQ(h.trazas.filter(QStringLiteral("Firma distinta: master=3-BBBBBBBB mia=3-AAAAAAAA")).size(), 1);
    EXPECT_TRUE(h.panel.isEmpty());

    // Sixth: "Log distinto al master"; a resync 30 s ago blocks the try.
    e.FSincroPendienteResync = false;
    e.FSincroUltimoResync = h.ahora - 30000;
    ProcesarPong(e, h, Pong(otra, QStringLiteral("CONCURSO")));
    EXPECT_EQ(h.panel, QStringList({QStringLiteral("Log distinto al master")}));
    EXPECT_FALSE(e.FSincroPendienteResync);
    // Still blocked after 5 minutes; allowed after more than 10.
    h.ahora += 5 * 60 * 1000;
    ProcesarPong(e, h, Pong(otra, QStringLiteral("CONCURSO")));
    EXPECT_FALSE(e.FSincroPendienteResync);
    h.ahora += 6 * 60 * 1000;
    ProcesarPong(e, h, Pong(otra, QStringLiteral("CONCURSO")));
    EXPECT_TRUE(e.FSincroPendienteResync);

    // Matching again: count reset, "firmas iguales" traced once.
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("CONCURSO")));
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("CONCURSO")));
    EXPECT_EQ(e.FSincroResyncIntentos, 0);
    EXPECT_EQ(h.trazas.filter(QStringLiteral("SIG firmas iguales: 3-AAAAAAAA")).size(), 1);
}

TEST_F(PongEsclavo, LaFirmaQueUnaFusionNoIgualaNoPideMasFusionesHastaQueCambieUnLog)
{
    // The last merge ended with these signatures apart (the master holds two
    // rows of one key): the reconnection's resync is called off, and no
    // further one is scheduled however long it lasts; reported once.
    e.FSincroLogValido = true;
    e.ParSinArreglo = QStringLiteral("3-BBBBBBBB|3-AAAAAAAA");
    e.FSincroPendienteResync = true;
    for (int i = 0; i < 30; ++i) {
        ProcesarPong(e, h, Pong(QStringLiteral("3-BBBBBBBB"), QStringLiteral("CONCURSO")));
        EXPECT_FALSE(e.FSincroPendienteResync) << i;
        h.ahora += 60 * 1000;
    }
    EXPECT_EQ(h.panel, QStringList({QStringLiteral("Log distinto al master")}));
    EXPECT_EQ(h.trazas.filter(QStringLiteral("Firma distinta")).size(), 1);

    // The master's log changes: the usual road again.
    ProcesarPong(e, h, Pong(QStringLiteral("4-CCCCCCCC"), QStringLiteral("CONCURSO")));
    EXPECT_TRUE(e.FSincroPendienteResync);
    // Equal at last: the pair is forgotten.
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("CONCURSO")));
    EXPECT_TRUE(e.ParSinArreglo.isEmpty());
}

TEST_F(PongEsclavo, PuertaDeSesentaSegundos)
{
    e.FSincroLogValido = true;
    e.FSincroUltimoResync = h.ahora;
    h.ahora += 60000; // exactly 60 s: not yet
    ProcesarPong(e, h, Pong(QStringLiteral("1-00000000"), QStringLiteral("CONCURSO")));
    EXPECT_EQ(e.FSincroResyncIntentos, 1);
    EXPECT_FALSE(e.FSincroPendienteResync);
    h.ahora += 1;
    ProcesarPong(e, h, Pong(QStringLiteral("1-00000000"), QStringLiteral("CONCURSO")));
    EXPECT_TRUE(e.FSincroPendienteResync);

    // No comparison while a resync runs or with no log book open.
    TEstadoVida e2;
    e2.FSincroResincronizando = true;
    ProcesarPong(e2, h, Pong(QStringLiteral("1-00000000"), QStringLiteral("CONCURSO")));
    EXPECT_EQ(e2.FSincroResyncIntentos, 0);
    TEstadoVida e3;
    e3.FSincroLogValido = true;
    h.abierto = false;
    ProcesarPong(e3, h, Pong(QStringLiteral("1-00000000"), QStringLiteral("CONCURSO")));
    EXPECT_EQ(e3.FSincroResyncIntentos, 0);
}

TEST_F(PongEsclavo, MaestroCambiado)
{
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("CONCURSO")));
    EXPECT_TRUE(h.bandeja.isEmpty());
    h.maestro = QStringLiteral("192.168.1.20");
    ProcesarPong(e, h, Pong(h.firma, QStringLiteral("CONCURSO")));
    EXPECT_EQ(h.bandeja,
              QStringList({QStringLiteral("El maestro ha cambiado a 192.168.1.20. El esclavo se ha "
                                          "reconectado al nuevo maestro.")}));
    EXPECT_EQ(h.trazas.filter(QStringLiteral("ROL maestro cambiado de 192.168.1.10 a 192.168.1.20")).size(),
              1);
}

TEST(PeersPong, DieciseisSinRepetirYPropiasLasPrimerasEnIrse)
{
    QList<TPeerVivo> otros;
    // An address a slave connects from and also declares is listed once.
    otros.append({QStringLiteral(" 10.0.0.1 "), QStringLiteral("10.0.0.1|172.16.0.1| |")});
    EXPECT_EQ(ListaPeersPong(otros, QStringLiteral("192.168.1.5|10.0.0.1")),
              QStringLiteral("10.0.0.1|172.16.0.1|192.168.1.5"));
    for (int i = 2; i <= 20; ++i)
        otros.append({QStringLiteral("10.0.0.%1").arg(i), {}});
    const QStringList lista = ListaPeersPong(otros, QStringLiteral("192.168.1.5")).split(QLatin1Char('|'));
    ASSERT_EQ(lista.size(), 16);
    EXPECT_FALSE(lista.contains(QStringLiteral("192.168.1.5")));
    EXPECT_EQ(lista.last(), QStringLiteral("10.0.0.15"));
    // No server: the own addresses only.
    EXPECT_EQ(ListaPeersPong({}, QStringLiteral("192.168.1.5")), QStringLiteral("192.168.1.5"));
}

TEST(MasterOff, UnEsclavoVivoSiDosNo)
{
    EXPECT_EQ(ContarEsclavosActivos({QStringLiteral("10.0.0.1"), QStringLiteral(" 10.0.0.1"), QString(),
                                     QStringLiteral("10.0.0.2")}),
              2);

    linktest::TransportePrueba t;
    linktest::ConexionPrueba a, b;
    t.esclavos = {&a, &b};
    QString traza;
    // No server: nothing at all.
    EXPECT_FALSE(EnviarMasterOff(t, 1, QStringLiteral("maestro apagado"), &traza));
    EXPECT_TRUE(a.escrito.isEmpty());

    t.servidor = true;
    EXPECT_FALSE(EnviarMasterOff(t, 2, QStringLiteral("maestro apagado"), &traza));
    EXPECT_TRUE(a.escrito.isEmpty());
    EXPECT_EQ(traza, QStringLiteral(
                         "MASTER_OFF no enviado (2 esclavos): siguen reintentando | motivo=maestro apagado"));

    // One live slave: every connection gets it; a failing one stops nobody.
    a.falla = true;
    EXPECT_TRUE(EnviarMasterOff(t, 1, QStringLiteral("maestro apagado"), &traza));
    ASSERT_EQ(b.escrito.size(), 1);
    EXPECT_EQ(b.escrito[0], QByteArray("<COMMAND:30>MASTER_OFF <MOTIVO:15>maestro apagado <EOR>"));
    EXPECT_EQ(traza, QStringLiteral("MASTER_OFF enviado a 1 esclavo(s): maestro apagado"));
}

namespace
{

class PingMaestro : public linktest::LinkTest
{
  protected:
    PingMaestro()
    {
        despacho = std::make_unique<TDespachoEnlace>(*enlace);
        red.servidor = true;
        red.esclavos = {&vieja, &otra, &nueva, &copia};
        for (auto *c : red.esclavos)
            despacho->ReiniciarBuffer(c);
    }
    QString Dir(TConexionEnlace *c) const
    {
        // `nueva` is the same machine as `vieja` coming back; `copia` another
        // machine whose program folder was copied.
        return c == &vieja || c == &nueva ? QStringLiteral("10.0.0.1")
               : c == &otra               ? QStringLiteral("10.0.0.2")
                                          : QStringLiteral("10.0.0.3");
    }
    QList<TConexionEnlace *> Ping(TConexionEnlace *c, const QString &texto, bool *repetido = nullptr)
    {
        return AnotarPingEsclavo(
            *despacho, red, c, texto, [this](TConexionEnlace *x) { return Dir(x); }, &trazas, repetido);
    }
    linktest::ConexionPrueba vieja, otra, nueva, copia, sinBuffer;
    std::unique_ptr<TDespachoEnlace> despacho;
    QStringList trazas;
};

} // namespace

TEST_F(PingMaestro, CierraLaConexionViejaDelMismoNodo)
{
    EXPECT_TRUE(Ping(&vieja, MensajePing(QStringLiteral("Nabc"), QStringLiteral("10.0.0.1"))).isEmpty());
    EXPECT_TRUE(Ping(&otra, MensajePing(QStringLiteral("NOTRO"), {})).isEmpty());
    EXPECT_EQ(despacho->Buffer(despacho->IndiceBuffer(&vieja))->Nodo, QStringLiteral("NABC"));
    EXPECT_EQ(despacho->Buffer(despacho->IndiceBuffer(&vieja))->IPs, QStringLiteral("10.0.0.1"));

    // Another machine names the same node: both stay, and the sender is
    // to be told.
    bool repetido = false;
    EXPECT_TRUE(Ping(&copia, MensajePing(QStringLiteral("NABC"), {}), &repetido).isEmpty());
    EXPECT_TRUE(repetido);
    EXPECT_TRUE(trazas.contains(
        QStringLiteral("nodo NABC repetido en 10.0.0.3 y 10.0.0.1: se mantienen las dos conexiones")));

    // The slave reconnected from its own address: the stale connection goes.
    trazas.clear();
    const auto cerrar =
        Ping(&nueva, MensajePing(QStringLiteral("nabc"), QStringLiteral("10.0.0.1")), &repetido);
    EXPECT_EQ(cerrar, QList<TConexionEnlace *>({&vieja}));
    EXPECT_TRUE(repetido) << "the copy on 10.0.0.3 is still there";
    EXPECT_TRUE(trazas.contains(QStringLiteral("cierro conexion duplicada del nodo NABC desde 10.0.0.1")));

    // A bare probe PING and a connection without a buffer change nothing.
    trazas.clear();
    EXPECT_TRUE(Ping(&otra, QStringLiteral("<COMMAND:25>PING <EOR>")).isEmpty());
    EXPECT_EQ(despacho->Buffer(despacho->IndiceBuffer(&otra))->Nodo, QStringLiteral("NOTRO"));
    EXPECT_TRUE(Ping(&sinBuffer, MensajePing(QStringLiteral("NABC"), {})).isEmpty());
    EXPECT_TRUE(trazas.isEmpty());
}

TEST(TimerVida, GuardarListoYPlazos)
{
    TEstadoVida e;
    qint64 t = 5000;
    EXPECT_EQ(PasoResync(e, false, t), TAccionResync::Nada);
    EXPECT_EQ(PasoResync(e, true, t), TAccionResync::EnviarGuardar);
    EXPECT_EQ(PasoResync(e, true, t + 10000), TAccionResync::Nada);  // exactly 10 s
    EXPECT_EQ(PasoResync(e, false, t + 20000), TAccionResync::Nada); // conditions fail: keep waiting
    EXPECT_EQ(PasoResync(e, true, t + 10001), TAccionResync::Resincronizar);

    // LISTO ends the wait; it starts the resync only while one is pending.
    e.FSincroPendienteResync = true;
    EXPECT_TRUE(ProcesarListo(e));
    EXPECT_FALSE(e.FSincroGuardarPedido);
    EXPECT_EQ(e.FSincroEsperaListo, 0);
    e.FSincroPendienteResync = false;
    EXPECT_FALSE(ProcesarListo(e));

    // 35 s without PONG, 30 s of slave silence: "more than", never for 0.
    EXPECT_FALSE(SinPongDemasiado(e, 100000));
    e.FSincroUltimoPong = 1000;
    EXPECT_FALSE(SinPongDemasiado(e, 36000));
    EXPECT_TRUE(SinPongDemasiado(e, 36001));
    EXPECT_FALSE(EsclavoInactivo(0, 100000));
    EXPECT_FALSE(EsclavoInactivo(1000, 31000));
    EXPECT_TRUE(EsclavoInactivo(1000, 31001));
}
