// The roles of a station with fake sockets and a fake window: the moves
// between off, slave and master, the slave's reconnection on a hand-moved
// clock, MASTER_OFF, the sync timer's liveness rules and which peers the
// master takes.
#include "link_fixture.h"

#include "stationlink/ftp_server.h"
#include "stationlink/link_message.h"
#include "stationlink/link_roles.h"
#include "stationlink/link_trust.h"
#include "stationlink/receive_pipeline.h"

#include "platform/settings_store.h"
#include "platform/write_lock.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace
{

using linktest::ConexionPrueba;

struct SocketsPrueba : TSocketsRol {
    TEventosSockets *eventos = nullptr;
    bool servidor = false, ocupado = false;
    QList<ConexionPrueba *> esclavos;
    QHash<TConexionEnlace *, QString> direcciones;
    bool clienteActivo = false, conectando = false;
    ConexionPrueba cliente;
    QString host;
    QStringList intentos;

    bool ServidorActivo() const override { return servidor; }
    int ConexionesServidor() const override { return int(esclavos.size()); }
    TConexionEnlace *ConexionServidor(int i) override { return esclavos.value(i); }
    bool ClienteActivo() const override { return clienteActivo; }
    bool ClienteConectado() const override { return clienteActivo; }
    TConexionEnlace *ConexionCliente() override { return clienteActivo ? &cliente : nullptr; }
    bool ActivarServidor(QString *error) override
    {
        if (ocupado) {
            *error = QStringLiteral("The bound address is already in use");
            return false;
        }
        servidor = true;
        return true;
    }
    void DesactivarServidor() override
    {
        while (!esclavos.isEmpty())
            CerrarConexion(esclavos.constFirst());
        servidor = false;
    }
    void CerrarConexion(TConexionEnlace *c) override
    {
        if (esclavos.removeOne(static_cast<ConexionPrueba *>(c)))
            eventos->ServerSocket1ClientDisconnect(c);
    }
    QString DireccionRemota(TConexionEnlace *c) const override
    {
        return c == &cliente ? host : direcciones.value(c);
    }
    bool ActivarCliente(const QString &h) override
    {
        host = h;
        conectando = true;
        intentos << h;
        return true;
    }
    void DesactivarCliente() override
    {
        conectando = false;
        if (clienteActivo) {
            clienteActivo = false;
            eventos->ClientSocket1Disconnect();
        }
    }
    QString DireccionCliente() const override { return host; }
    QString DireccionLocalCliente() const override
    {
        return clienteActivo ? QStringLiteral("192.168.1.5") : QString();
    }
    // A master's announcements: whether the slave listens, and what the
    // master sent to whom.
    bool escuchaAnuncios = false;
    QList<QPair<QStringList, QString>> anuncios;
    bool EscucharAnuncios(bool activo) override
    {
        escuchaAnuncios = activo;
        return true;
    }
    bool EnviarAnuncio(const QStringList &destinos, const QByteArray &datos) override
    {
        anuncios << qMakePair(destinos, CableATexto(datos));
        return true;
    }

    // The peer's side.
    void Conectar()
    {
        conectando = false;
        clienteActivo = true;
        eventos->ClientSocket1Connect();
    }
    void Fallar()
    {
        conectando = false;
        eventos->ClientSocket1Error(QStringLiteral("1 (Connection refused)"));
    }
    void Caer()
    {
        clienteActivo = false;
        eventos->ClientSocket1Disconnect();
    }
    ConexionPrueba *Entra(const QString &dir)
    {
        auto *c = new ConexionPrueba;
        esclavos << c;
        direcciones[c] = dir;
        eventos->ServerSocket1ClientConnect(c);
        return c;
    }
};

struct VentanaPrueba : TAnfitrionRoles {
    linktest::AnfitrionPrueba &a;
    bool desactivado = true;
    bool importar = true, itemsEsclavo = true, reenumerar = true;
    QHash<int, QString> &paneles;
    QStringList mensajes, bandeja;
    bool confirmar = true;
    QString dialogoIp = QStringLiteral("192.168.1.10"), dialogoLog = QStringLiteral("CONCURSO");
    QString firma = QStringLiteral("0-811C9DC5");
    int resyncs = 0, ordenados = 0, guardados = 0;
    bool editor = false;
    // The check before the master role: its answer, and how often it ran.
    bool promocion = true;
    int comprobaciones = 0;

    explicit VentanaPrueba(linktest::AnfitrionPrueba &anf) : a(anf), paneles(anf.paneles)
    {
        a.sincronizar = false;
    }
    bool Marca(TMarcaRol m) const override
    {
        switch (m) {
        case TMarcaRol::Master:
            return a.master;
        case TMarcaRol::Esclavo:
            return a.esclavo;
        case TMarcaRol::Desactivado:
            return desactivado;
        case TMarcaRol::Sincronizar:
            return a.sincronizar;
        }
        return false;
    }
    void SetMarca(TMarcaRol m, bool v) override
    {
        if (m == TMarcaRol::Sincronizar) {
            a.sincronizar = v;
            return;
        }
        // One radio group.
        if (v)
            a.master = a.esclavo = desactivado = false;
        (m == TMarcaRol::Master ? a.master : m == TMarcaRol::Esclavo ? a.esclavo : desactivado) = v;
    }
    // A click toggles the item's mark as the menu does.
    void Clic(TMarcaRol m) { SetMarca(m, !Marca(m)); }
    void SetSincronizarHabilitado(bool) override {}
    void SetItemsEsclavo(bool h) override { itemsEsclavo = h; }
    void SetImportacionHabilitada(bool v) override { importar = v; }
    void SetReenumerarHabilitado(bool v) override { reenumerar = v; }
    void Panel(int p, const QString &t) override { paneles[p] = t; }
    void Bandeja(const QString &ti, const QString &t, int k) override
    {
        bandeja << QStringLiteral("%1|%2|%3").arg(ti, t).arg(k);
    }
    void Mensaje(const QString &t, int) override { mensajes << t; }
    QStringList salida; // lines on the error output
    void SalidaError(const QString &t) override { salida << t; }
    void CursorEspera(bool) override {}
    bool Cerrando() const override { return false; }
    bool PedirMaestro(QString *d, QString *l) override
    {
        *d = dialogoIp;
        *l = dialogoLog;
        return confirmar;
    }
    QString ArchivoLogActual() const override { return a.archivo; }
    QString FirmaLocal() override { return firma; }
    bool EditorOcupado() override { return editor; }
    bool AltaEnCurso() override { return false; }
    void OrdenarYReenumerar() override { ++ordenados; }
    bool GuardarLog(QString *) override
    {
        ++guardados;
        ++cambios;
        return true;
    }
    uint64_t cambios = 0;
    uint64_t CambiosLog() override { return cambios; }
    QString Operador() override { return QStringLiteral("EA4ZZ"); }
    QStringList DireccionesLocales() override { return {"127.0.0.1", "192.168.1.5"}; }
    QString LocalIPAddress() override { return QStringLiteral("192.168.1.5"); }
    void SincroResincronizar() override { ++resyncs; }
    bool ArrancarServidorArchivos(QString *) override { return true; }
    void PararServidorArchivos() override {}
    bool ComprobarPromocion() override
    {
        ++comprobaciones;
        return promocion;
    }
    // The other master's answer to a fresh challenge over TCP.
    bool otroContesta = true, otroProbado = true;
    QString otroLog = QStringLiteral("CONCURSO");
    QStringList sondeados;
    // With `retener`, a probe's answer waits until Contestar.
    bool retener = false;
    QList<std::function<void(const TSondeo &)>> pendientes;
    // With `puertoReal`, the probe goes over TCP to that port, as a
    // station's does.
    quint16 puertoReal = 0;
    QObject contexto;
    void SondearOtroMaestro(const QString &d, std::function<void(const TSondeo &)> fin) override
    {
        sondeados << d;
        if (puertoReal)
            SondearMaestroAparte(&contexto, d, puertoReal, QString(), ClaveFTPEnlace(), std::move(fin));
        else if (retener)
            pendientes << std::move(fin);
        else
            fin(TSondeo{otroContesta, otroLog, otroProbado});
    }
    void Contestar()
    {
        for (const auto &fin : std::exchange(pendientes, {}))
            fin(TSondeo{otroContesta, otroLog, otroProbado});
    }
};

class Roles : public linktest::LinkTest
{
  protected:
    Roles() : ventana(anfitrion), despacho(*enlace), roles(*enlace, despacho, red2, ventana)
    {
        anfitrion.archivo = home.file("logs/CONCURSO.lbk");
        enlace->SetTransporte(&red2);
        red2.eventos = &roles;
        despacho.SetManejadorControl(&roles);
        roles.SetRedesLocales({{QHostAddress(QStringLiteral("192.168.1.0")), 24},
                               {QHostAddress(QStringLiteral("127.0.0.0")), 8}});
    }
    ~Roles() override { qDeleteAll(red2.esclavos); }
    // Both clocks move: announcements carry the time they were made.
    void Pasar(int ms) { reloj.Advance(uint32_t(ms)); }
    void Tick(int veces = 1)
    {
        for (int i = 0; i < veces; ++i) {
            Pasar(3000);
            roles.SincroTimer();
        }
    }
    void ComoEsclavoConectado()
    {
        ventana.Clic(TMarcaRol::Esclavo);
        roles.Esclavo1Click();
        red2.Conectar();
    }
    void ComoMaestro()
    {
        ventana.Clic(TMarcaRol::Master);
        roles.Master1Click();
    }
    // A master's message as the slave's client reads it.
    void DelMaestro(const QString &texto) { roles.ClientSocket1Read(TextoACable(texto)); }

    SocketsPrueba red2;
    VentanaPrueba ventana;
    TDespachoEnlace despacho;
    TRolesEnlace roles;
};

TEST_F(Roles, SlaveRoleConnectsReconnectsAndLeaves)
{
    // Cancelled dialog, and a missing log name: off.
    ventana.confirmar = false;
    ventana.Clic(TMarcaRol::Esclavo);
    roles.Esclavo1Click();
    EXPECT_TRUE(ventana.desactivado);
    EXPECT_EQ(anfitrion.paneles.value(4), "Conexion cancelada");
    ventana.confirmar = true;
    for (const char *log : {"", "--"}) {
        ventana.dialogoLog = log;
        ventana.Clic(TMarcaRol::Esclavo);
        roles.Esclavo1Click();
        EXPECT_TRUE(ventana.desactivado) << log;
        EXPECT_TRUE(red2.intentos.isEmpty());
    }
    EXPECT_EQ(ventana.mensajes.size(), 2);
    EXPECT_EQ(ventana.mensajes.value(0), "Indica el nombre del log que tiene abierto el master.");

    // Confirmed: the first attempt; connected: PING at once, MasterIP kept,
    // the slave-locked items locked.
    ventana.dialogoLog = "CONCURSO";
    ventana.Clic(TMarcaRol::Esclavo);
    roles.Esclavo1Click();
    EXPECT_TRUE(anfitrion.esclavo && anfitrion.sincronizar && !ventana.desactivado);
    EXPECT_EQ(red2.intentos, QStringList{"192.168.1.10"});
    EXPECT_FALSE(ventana.importar);
    red2.Conectar();
    EXPECT_TRUE(enlace->FSincroConectado);
    EXPECT_TRUE(roles.EsEsclavo());
    ASSERT_EQ(red2.cliente.escrito.size(), 1);
    EXPECT_TRUE(CableATexto(red2.cliente.escrito[0]).startsWith("<COMMAND:25>PING <NODE:"));
    EXPECT_EQ(leekey({}, "MasterIP"), "192.168.1.10");
    EXPECT_FALSE(ventana.itemsEsclavo);
    EXPECT_EQ(ventana.bandeja, QStringList{"Aviso|Te has conectado al MASTER...|1"});

    // Lost: stays slave and retries; the attempt that connects brings it
    // back.
    red2.Caer();
    EXPECT_TRUE(anfitrion.esclavo);
    EXPECT_EQ(anfitrion.paneles.value(4), "Master perdido. Reconectando...");
    EXPECT_TRUE(enlace->FReintento.Armado());
    Tick();
    EXPECT_EQ(red2.intentos.size(), 2);
    red2.Fallar();
    EXPECT_TRUE(anfitrion.esclavo) << "a failed retry keeps the slave role";
    EXPECT_EQ(anfitrion.paneles.value(4), "Conexion perdida. Reconectando...");
    Tick(2);
    EXPECT_EQ(red2.intentos.size(), 3);
    red2.Conectar();
    EXPECT_FALSE(enlace->FReintento.Armado());
    EXPECT_TRUE(ventana.mensajes.size() == 2) << "no cannot-reach message while retrying";

    // MASTER_OFF from the master: off for good, its reason in capitals.
    DelMaestro(MensajeMasterOff("maestro apagado"));
    EXPECT_TRUE(ventana.desactivado && !anfitrion.esclavo && !anfitrion.sincronizar);
    EXPECT_FALSE(red2.clienteActivo);
    EXPECT_FALSE(enlace->FReintento.Armado());
    EXPECT_EQ(anfitrion.paneles.value(4), "El maestro se ha desconectado (MAESTRO APAGADO).");
    EXPECT_TRUE(ventana.bandeja.contains(
        "Aviso|El maestro se ha desconectado (MAESTRO APAGADO). El esclavo queda inactivo.|2"));
    EXPECT_TRUE(ventana.itemsEsclavo);
    Tick(10);
    EXPECT_EQ(red2.intentos.size(), 3) << "no reconnection after MASTER_OFF";
}

TEST_F(Roles, DesconectarFromTheMasterLeavesTheLinkWithoutRetrying)
{
    ComoEsclavoConectado();
    roles.DejarEnlace();
    EXPECT_TRUE(ventana.desactivado && !anfitrion.esclavo && !anfitrion.sincronizar);
    EXPECT_FALSE(red2.clienteActivo);
    EXPECT_TRUE(ventana.itemsEsclavo);
    Tick(10);
    EXPECT_EQ(red2.intentos.size(), 1);
}

TEST_F(Roles, AFirstConnectionThatFailsWarnsOnceAndDoesNotRetry)
{
    ventana.Clic(TMarcaRol::Esclavo);
    roles.Esclavo1Click();
    red2.Fallar();
    EXPECT_TRUE(ventana.desactivado && !anfitrion.esclavo);
    ASSERT_EQ(ventana.mensajes.size(), 1);
    EXPECT_TRUE(ventana.mensajes[0].startsWith("No se ha podido conectar con el maestro.\r\n\r\nRevisa:"));
    Tick(10);
    EXPECT_EQ(red2.intentos.size(), 1);
    roles.AvisarErrorConexion();
    EXPECT_EQ(ventana.mensajes.size(), 1);

    // Given on the command line, the role stays and its first connection
    // is retried as a lost master is; the error output says so once.
    red2.intentos.clear();
    roles.EsclavoPorOpcion();
    ventana.Clic(TMarcaRol::Esclavo);
    roles.Esclavo1Click();
    QList<int> segundos;
    for (int s = 1; s <= 20; ++s) {
        Pasar(1000);
        const qsizetype antes = red2.intentos.size();
        roles.IntentarReconexion();
        if (red2.intentos.size() > antes || s == 1) {
            segundos << s;
            red2.Fallar();
        }
    }
    EXPECT_EQ(segundos, (QList<int>{1, 2, 3, 5, 9, 17}));
    EXPECT_TRUE(anfitrion.esclavo && anfitrion.sincronizar && !ventana.desactivado);
    EXPECT_EQ(ventana.mensajes.size(), 1) << "no box";
    ASSERT_EQ(ventana.salida.size(), 1);
    EXPECT_TRUE(ventana.salida[0].contains("no responde")) << ventana.salida[0].toStdString();
    EXPECT_EQ(ventana.paneles.value(4), "Master no responde. Reintentando 192.168.1.10");
    red2.Conectar();
    EXPECT_TRUE(enlace->FSincroConectado);
    EXPECT_EQ(ventana.salida.size(), 1);
}

TEST_F(Roles, ALostMasterIsRetriedWithBackOffAndCandidatesTakeTurns)
{
    grabakey(RutaConfig(), "MasterIP", "192.168.1.10");
    ComoEsclavoConectado();
    red2.Caer();
    // The due times of the attempts relative to the loss, on a 1 s clock.
    QList<int> segundos;
    for (int s = 1; s <= 45 && segundos.size() < 6; ++s) {
        Pasar(1000);
        const qsizetype antes = red2.intentos.size();
        roles.IntentarReconexion();
        if (red2.intentos.size() > antes) {
            segundos << s;
            red2.Fallar();
        }
    }
    EXPECT_EQ(segundos, (QList<int>{1, 2, 4, 8, 16, 31}));

    // With a second candidate the wait is at most 5 s and they alternate.
    enlace->FPeersTexto = "192.168.1.20";
    red2.intentos.clear();
    for (int s = 0; s < 45; ++s) {
        Pasar(1000);
        const qsizetype antes = red2.intentos.size();
        roles.IntentarReconexion();
        if (red2.intentos.size() > antes)
            red2.Fallar();
    }
    ASSERT_GE(red2.intentos.size(), 5);
    EXPECT_EQ(red2.intentos.mid(0, 2).join(','), red2.intentos.mid(2, 2).join(','));
    EXPECT_TRUE(red2.intentos.contains("192.168.1.20") && red2.intentos.contains("192.168.1.10"));
}

TEST_F(Roles, MasterRoleStartsSendsMasterOffOnlyWithOneLiveSlaveAndStops)
{
    ComoMaestro();
    ASSERT_TRUE(red2.servidor);
    EXPECT_TRUE(anfitrion.master && anfitrion.sincronizar && !ventana.desactivado);
    EXPECT_EQ(anfitrion.paneles.value(4), "MASTER ON");
    EXPECT_EQ(anfitrion.paneles.value(9), "IP: 192.168.1.5 (0)");
    EXPECT_FALSE(ventana.reenumerar);

    ConexionPrueba *a = red2.Entra("192.168.1.7");
    EXPECT_EQ(anfitrion.paneles.value(4), "Esclavo 192.168.1.7 (1)");
    EXPECT_TRUE(enlace->FPeersTexto.isEmpty()) << "a known node only once it names its station";
    despacho.RecibirMensaje(MensajePing("", ""), omEsclavo, a, false);
    EXPECT_TRUE(enlace->FPeersTexto.isEmpty());
    despacho.RecibirMensaje(MensajePing("N7", ""), omEsclavo, a, false);
    EXPECT_EQ(enlace->FPeersTexto, "192.168.1.7");
    a->escrito.clear(); // the PONGs
    ConexionPrueba *b = red2.Entra("192.168.1.8");
    // Two live slaves: no MASTER_OFF, they go on reconnecting.
    ventana.Clic(TMarcaRol::Master);
    roles.Master1Click();
    EXPECT_TRUE(a->escrito.isEmpty() && b->escrito.isEmpty());
    EXPECT_TRUE(ventana.desactivado && !red2.servidor);
    EXPECT_EQ(anfitrion.paneles.value(4), "MASTER OFF");
    EXPECT_EQ(anfitrion.paneles.value(9), "");
    delete a;
    delete b;

    // One live slave hears it.
    ComoMaestro();
    ConexionPrueba *c = red2.Entra("192.168.1.7");
    ventana.Clic(TMarcaRol::Master);
    roles.Master1Click();
    ASSERT_EQ(c->escrito.size(), 1);
    EXPECT_EQ(CableATexto(c->escrito[0]), MensajeMasterOff("maestro apagado"));
    delete c;

    // A master whose server went down opens it again on the next tick.
    ComoMaestro();
    red2.servidor = false;
    Tick();
    EXPECT_TRUE(red2.servidor);
    ventana.Clic(TMarcaRol::Desactivado);
    roles.Desactivado1Click();
    EXPECT_TRUE(ventana.desactivado && !anfitrion.master && !red2.servidor);

    // "Desactivado" clicked while it is ticked changes nothing.
    ventana.Clic(TMarcaRol::Desactivado);
    roles.Desactivado1Click();
    EXPECT_TRUE(ventana.desactivado);
}

TEST_F(Roles, TheMasterRoleWaitsForTheCheckAndAnnouncesItself)
{
    // A refused check leaves the station off, nothing listening.
    ventana.promocion = false;
    ComoMaestro();
    EXPECT_EQ(ventana.comprobaciones, 1);
    EXPECT_FALSE(anfitrion.master || red2.servidor);
    EXPECT_TRUE(ventana.bandeja.isEmpty());

    // A click while a check runs changes nothing.
    enlace->FPromocionEnCurso = true;
    ventana.promocion = true;
    ComoMaestro();
    EXPECT_EQ(ventana.comprobaciones, 1);
    EXPECT_FALSE(red2.servidor);
    enlace->FPromocionEnCurso = false;

    // A slave that passes the check tells its old master, leaves it and
    // warns the operator there may now be two masters.
    ComoEsclavoConectado();
    ComoMaestro();
    EXPECT_EQ(ventana.comprobaciones, 2);
    EXPECT_TRUE(anfitrion.master && red2.servidor && !anfitrion.esclavo && !red2.clienteActivo);
    ASSERT_FALSE(red2.cliente.escrito.isEmpty());
    EXPECT_TRUE(CableATexto(red2.cliente.escrito.constLast()).startsWith("<COMMAND:31>NUEVO_MASTER "));
    ASSERT_FALSE(ventana.bandeja.isEmpty());
    EXPECT_EQ(ventana.bandeja.constLast(),
              "Aviso|Ahora eres maestro. Si el maestro anterior sigue activo, habrá dos maestros.|2");
}

TEST_F(Roles, ABusyPortShowsItsBoxAndLeavesTheStationOff)
{
    red2.ocupado = true;
    ComoMaestro();
    EXPECT_TRUE(ventana.desactivado && !anfitrion.master && !anfitrion.sincronizar);
    ASSERT_EQ(ventana.mensajes.size(), 1);
    EXPECT_EQ(ventana.mensajes[0], "No se ha podido activar el maestro.\r\nLos puertos 52008 o 31021 pueden "
                                   "estar ocupados.\r\nSi hay otra instancia de Orv Desktop en este PC, "
                                   "ciérrala.\r\n\r\nThe bound address is already in use");
    EXPECT_TRUE(ventana.importar && ventana.reenumerar);
}

TEST_F(Roles, TimerPingsEveryThirdTickForcesAReconnectWithoutPongAndClosesSilentSlaves)
{
    ComoEsclavoConectado();
    red2.cliente.escrito.clear();
    Tick(3);
    int pings = 0;
    for (const QByteArray &b : red2.cliente.escrito)
        pings += CableATexto(b).startsWith("<COMMAND:25>PING") ? 1 : 0;
    EXPECT_EQ(pings, 1);
    // Past 35 s with no PONG the link is closed and retried.
    Tick(9);
    EXPECT_EQ(anfitrion.paneles.value(4), "Master perdido. Reconectando...");
    EXPECT_FALSE(red2.clienteActivo);
    EXPECT_TRUE(anfitrion.esclavo);

    // The master closes a slave silent for more than 30 s, and a
    // connection that has no buffer.
    ventana.Clic(TMarcaRol::Esclavo);
    roles.Esclavo1Click();
    ComoMaestro();
    ConexionPrueba *a = red2.Entra("192.168.1.7");
    ConexionPrueba *b = red2.Entra("192.168.1.8");
    despacho.QuitarBuffer(b);
    Tick();
    EXPECT_EQ(red2.esclavos, QList<ConexionPrueba *>{a});
    Tick(10);
    EXPECT_TRUE(red2.esclavos.isEmpty());
    delete a;
    delete b;
}

TEST_F(Roles, PongStartsGuardarThenListoOrTenSecondsStartTheResync)
{
    ComoEsclavoConectado();
    DelMaestro(MensajePong("NM", ventana.firma, "CONCURSO", "192.168.1.20|10.9.9.9"));
    EXPECT_TRUE(enlace->FSincroLogValido) << "the outbox may now send";
    EXPECT_EQ(enlace->FNodoMaster, "NM");
    EXPECT_EQ(enlace->FPeersTexto, "192.168.1.20|192.168.1.10")
        << "a peer outside the local networks is not kept";

    red2.cliente.escrito.clear();
    Tick();
    ASSERT_FALSE(red2.cliente.escrito.isEmpty());
    EXPECT_EQ(CableATexto(red2.cliente.escrito.last()), "<COMMAND:27>GUARDAR<EOR>");
    DelMaestro("<COMMAND:28>LISTO<EOR>");
    EXPECT_EQ(ventana.resyncs, 1);

    // Another resync is wanted; LISTO never comes: after 10 s it starts
    // anyway, and only while the editor is idle.
    roles.vida.FSincroPendienteResync = true;
    Tick();
    ventana.editor = true;
    Tick(5);
    EXPECT_EQ(ventana.resyncs, 1);
    ventana.editor = false;
    Tick();
    EXPECT_EQ(ventana.resyncs, 2);

    // The wrong log book on the master: warning, and the slave looks for a
    // master of its own book.
    DelMaestro(MensajePong("NM", ventana.firma, "OTRO", ""));
    EXPECT_TRUE(anfitrion.esclavo && !roles.EsEsclavo());
    EXPECT_FALSE(enlace->FSincroLogValido);
    EXPECT_TRUE(ventana.mensajes.last().startsWith("El maestro no tiene abierto el log \"CONCURSO\""));
}

TEST_F(Roles, MasterAnswersPingWithPongAndGuardarWithListo)
{
    ComoMaestro();
    ConexionPrueba *a = red2.Entra("192.168.1.7");
    ConexionPrueba *b = red2.Entra("192.168.1.8");
    roles.ServerSocket1ClientRead(a, TextoACable(MensajePing("NA", "192.168.1.7")));
    roles.ServerSocket1ClientRead(b, TextoACable(MensajePing("NB", "")));
    ASSERT_EQ(b->escrito.size(), 1);
    const QString pong = MayusculasAscii(CableATexto(b->escrito[0]));
    EXPECT_EQ(ValorEtiqueta(pong, "<LOG:"), "CONCURSO");
    EXPECT_EQ(ValorEtiqueta(pong, "<SIG:"), "0-811C9DC5");
    EXPECT_EQ(ValorEtiqueta(pong, "<PEERS:"), "192.168.1.7|192.168.1.5");

    // The same node again on a new connection: the old one is closed.
    ConexionPrueba *a2 = red2.Entra("192.168.1.7");
    roles.ServerSocket1ClientRead(a2, TextoACable(MensajePing("NA", "")));
    EXPECT_FALSE(red2.esclavos.contains(a));

    roles.ServerSocket1ClientRead(b, "<COMMAND:27>GUARDAR<EOR>");
    EXPECT_EQ(ventana.ordenados, 1);
    EXPECT_EQ(ventana.guardados, 1);
    EXPECT_EQ(CableATexto(b->escrito.last()), "<COMMAND:28>LISTO<EOR>");
    // A burst of them: the book has not changed, it is not saved again.
    for (int i = 0; i < 50; ++i)
        roles.ServerSocket1ClientRead(b, "<COMMAND:27>GUARDAR<EOR>");
    EXPECT_EQ(ventana.guardados, 1);
    EXPECT_EQ(CableATexto(b->escrito.last()), "<COMMAND:28>LISTO<EOR>");
    EXPECT_EQ(Trazas("SYNC").size(), 1) << "the repeats are counted, not traced one by one";
    // With the contact editor open the log is saved but not reordered.
    ++ventana.cambios;
    ventana.editor = true;
    roles.ServerSocket1ClientRead(b, "<COMMAND:27>GUARDAR<EOR>");
    EXPECT_EQ(ventana.ordenados, 1);
    EXPECT_EQ(ventana.guardados, 2);
    qDeleteAll(QList<ConexionPrueba *>{a, b, a2});
    red2.esclavos.clear();
}

TEST_F(Roles, AStationSeeingItsOwnNodeIdElsewhereTakesANewOneAndTheMasterKeepsBothCopies)
{
    const QString propio = enlace->FSincroNodo;
    enlace->AnotarTumba(QStringLiteral("EA1A|20240101|1200|20M|SSB"));
    auto NodoEnArchivo = [&] { return QString::fromLatin1(Leer("sync_node.dat")).trimmed(); };
    auto NodoPong = [](ConexionPrueba *c) {
        return ValorEtiqueta(MayusculasAscii(CableATexto(c->escrito.constLast())), "<NODE:");
    };

    ComoMaestro();
    ConexionPrueba *a = red2.Entra("192.168.1.7");
    ConexionPrueba *b = red2.Entra("192.168.1.8");
    ConexionPrueba *c = red2.Entra("192.168.1.9");
    // Two slaves with one id: both connections stay; the second is answered
    // with its own id, which tells it that its id is taken.
    roles.ServerSocket1ClientRead(a, TextoACable(MensajePing("NCOPIA", "")));
    roles.ServerSocket1ClientRead(b, TextoACable(MensajePing("NCOPIA", "")));
    EXPECT_EQ(anfitrion.paneles.value(4), "De esclavo: 192.168.1.8");
    EXPECT_EQ(red2.esclavos.size(), 3);
    EXPECT_EQ(NodoPong(a), propio);
    EXPECT_EQ(NodoPong(b), "NCOPIA");
    // A slave with the master's own id: the master takes a new one, stored
    // at once, and keeps its own tombstones as its own.
    roles.ServerSocket1ClientRead(c, TextoACable(MensajePing(propio, "")));
    const QString nuevo = enlace->FSincroNodo;
    EXPECT_NE(nuevo, propio);
    EXPECT_EQ(nuevo.size(), 17);
    EXPECT_EQ(NodoEnArchivo(), nuevo);
    EXPECT_EQ(NodoPong(c), nuevo);
    EXPECT_TRUE(enlace->TumbaPropia(QStringLiteral("EA1A|20240101|1200|20M|SSB")));
    EXPECT_TRUE(Leer("logs/sync_tumbas.dat").contains(nuevo.toLatin1()));
    EXPECT_EQ(red2.esclavos.size(), 3);
    qDeleteAll(QList<ConexionPrueba *>{a, b, c});
    red2.esclavos.clear();
}

TEST_F(Roles, ASlaveToldItsOwnIdByTheMasterTakesANewOneAndSaysSoAtOnce)
{
    ComoEsclavoConectado();
    const QString propio = enlace->FSincroNodo;
    DelMaestro(MensajePong(QStringLiteral("NOTRO"), ventana.firma, "CONCURSO", ""));
    EXPECT_EQ(enlace->FSincroNodo, propio);
    EXPECT_EQ(anfitrion.paneles.value(4), "Del master");
    const int escritos = int(red2.cliente.escrito.size());
    DelMaestro(MensajePong(propio.toLower(), ventana.firma, "CONCURSO", ""));
    EXPECT_NE(enlace->FSincroNodo, propio);
    EXPECT_EQ(QString::fromLatin1(Leer("sync_node.dat")).trimmed(), enlace->FSincroNodo);
    ASSERT_GT(red2.cliente.escrito.size(), escritos);
    EXPECT_TRUE(CableATexto(red2.cliente.escrito.constLast()).contains(enlace->FSincroNodo));
    EXPECT_EQ(roles.vida.FNodoMaster, QString()) << "its own id is not the master's";
}

TEST_F(Roles, AMasterOpeningAnotherLogBookTellsEverySlaveToLeaveThenGoesOff)
{
    ComoMaestro();
    ConexionPrueba *a = red2.Entra("192.168.1.7");
    ConexionPrueba *b = red2.Entra("192.168.1.8");
    roles.TerminarPorCambioDeLog();
    for (ConexionPrueba *c : {a, b}) {
        ASSERT_FALSE(c->escrito.isEmpty());
        EXPECT_TRUE(c->escrito.contains(QByteArray("<COMMAND:11>DESCONECTAR<EOR>")));
    }
    EXPECT_TRUE(ventana.desactivado && !anfitrion.master);
    EXPECT_FALSE(red2.servidor);
    EXPECT_TRUE(red2.esclavos.isEmpty());
    qDeleteAll(QList<ConexionPrueba *>{a, b});

    // A slave, or a master without slaves, sends nothing.
    ComoEsclavoConectado();
    roles.TerminarPorCambioDeLog();
    EXPECT_TRUE(std::none_of(red2.cliente.escrito.begin(), red2.cliente.escrito.end(),
                             [](const QByteArray &x) { return x.contains("DESCONECTAR"); }));
    EXPECT_TRUE(ventana.desactivado);
}

TEST_F(Roles, TheMasterTakesPeersOfItsOwnNetworksAndKnownNodesOnly)
{
    struct Caso {
        const char *direccion;
        bool aceptada;
    } casos[] = {{"192.168.1.77", true}, {"127.0.0.3", true}, {"10.1.2.3", false}, {"8.8.8.8", false}};
    for (const Caso &c : casos)
        EXPECT_EQ(roles.AceptarPeer(c.direccion), c.aceptada) << c.direccion;
    enlace->FPeersTexto = "10.1.2.3";
    EXPECT_TRUE(roles.AceptarPeer("10.1.2.3"));

    // A NUEVO_MASTER's addresses are kept only when it proves that its
    // sender belongs to the club, and only inside the local networks.
    enlace->FPeersTexto.clear();
    const QString nuevo = MensajeNuevoMaster("", "CONCURSO", "192.168.1.30", "10.0.0.9|192.168.1.31", "NX");
    roles.RecibirNuevoMaster(nuevo, omEsclavo);
    EXPECT_TRUE(enlace->FPeersTexto.isEmpty());
    EXPECT_TRUE(ventana.bandeja.isEmpty());
    roles.RecibirNuevoMaster(FirmarAnuncio(nuevo, ClaveFTPEnlace(), orv::NowUtc().toSecsSinceEpoch(), 0),
                             omEsclavo);
    EXPECT_EQ(enlace->FPeersTexto, "192.168.1.30|192.168.1.31");
    EXPECT_EQ(ventana.bandeja.value(0),
              "Aviso|El esclavo 192.168.1.30 se ha pasado a maestro (log CONCURSO). Revisa si ahora hay dos "
              "maestros.|2");

    // Connections that have not identified as a station are bounded per
    // address; one that sends its PING no longer counts.
    red2.servidor = true;
    for (int i = 0; i < TRolesEnlace::kMaxSinIdentificarPorDireccion; ++i) {
        EXPECT_TRUE(roles.AdmitirConexion("192.168.1.77"));
        auto *c = new ConexionPrueba;
        red2.esclavos << c;
        red2.direcciones[c] = "192.168.1.77";
        roles.ServerSocket1ClientConnect(c);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(roles.AdmitirConexion("192.168.1.77"));
    EXPECT_TRUE(roles.AdmitirConexion("192.168.1.78"));
    EXPECT_FALSE(roles.AdmitirConexion("8.8.8.8"));
    EXPECT_EQ(Leer("Orv_sync.log").count("Demasiadas conexiones sin identificar"), 1)
        << "one line for the run";
    despacho.RecibirMensaje(MensajePing("N1", "192.168.1.77"), omEsclavo, red2.esclavos.constFirst(), false);
    EXPECT_TRUE(roles.AdmitirConexion("192.168.1.77"));
}

} // namespace

namespace
{

// A master's announcement as a station of the club signs it (`firmado`), or
// as a stranger sends it.
QByteArray Anuncio(const QString &log = QStringLiteral("CONCURSO"), bool firmado = true, int esclavos = 1)
{
    const QString m = MensajeNuevoMaster("EA4NEW", log, "192.168.1.20", "192.168.1.20", "N1234");
    return TextoACable(
        firmado ? FirmarAnuncio(m, ClaveFTPEnlace(), orv::NowUtc().toSecsSinceEpoch(), esclavos) : m);
}

// The PONG of a master that proves itself for the last PING this slave sent.
QString PongProbado(const SocketsPrueba &red, const QString &log = QStringLiteral("CONCURSO"))
{
    QString reto, nodo;
    for (const QByteArray &b : red.cliente.escrito)
        if (!RetoDe(CableATexto(b)).isEmpty()) {
            reto = RetoDe(CableATexto(b));
            nodo = ValorEtiqueta(MayusculasAscii(CableATexto(b)), "<NODE:");
        }
    return FirmarPong(MensajePong("N1234", "0-811C9DC5", log, ""), reto, ClaveFTPEnlace(), {}, nodo);
}

TEST_F(Roles, ASlaveLookingForAMasterTriesAnAnnouncedOneAtOnceAndSaysWhenItFindsNone)
{
    grabakey(RutaConfig(), "MasterIP", "192.168.1.10");
    ComoEsclavoConectado();
    EXPECT_TRUE(red2.escuchaAnuncios);
    // Ticks on which every attempt is refused.
    auto sinRespuesta = [this](int veces) {
        for (int i = 0; i < veces; ++i) {
            Tick();
            if (red2.conectando)
                red2.Fallar();
        }
    };
    red2.Caer();
    sinRespuesta(1);
    ASSERT_EQ(red2.intentos.last(), "192.168.1.10");

    // Only a master's announcement from a peer of the local networks that
    // is not this station, proving that it belongs to the club, of this
    // slave's book, counts; a flood of them is one look a second.
    const qsizetype antes = red2.intentos.size();
    roles.AnuncioRecibido("8.8.8.8", Anuncio());
    roles.AnuncioRecibido("192.168.1.5", Anuncio());
    roles.AnuncioRecibido("192.168.1.20", TextoACable(MensajeMasterOff("x")));
    for (int i = 0; i < 500; ++i)
        roles.AnuncioRecibido("192.168.1.20", Anuncio("CONCURSO", false));
    Pasar(1000);
    roles.AnuncioRecibido("192.168.1.21", Anuncio()); // not its own address
    roles.AnuncioRecibido("192.168.1.20", Anuncio("OTRO"));
    Pasar(1000);
    QByteArray falso = Anuncio();
    falso.replace("<CALL:6>EA4NEW", "<CALL:6>EA4BAD");
    roles.AnuncioRecibido("192.168.1.20", falso);
    EXPECT_EQ(red2.intentos.size(), antes);
    EXPECT_EQ(enlace->FPeersTexto, "192.168.1.10");
    EXPECT_EQ(leekey({}, "MasterIP"), "192.168.1.10");
    EXPECT_LE(Leer("Orv_sync.log").count("Anuncio de maestro ignorado de 192.168.1.20"), 2)
        << "a flood is traced with its count";
    Pasar(1000);

    // The station promoted announces itself: tried at once, and kept among
    // the known nodes.
    roles.AnuncioRecibido("192.168.1.20", Anuncio());
    ASSERT_EQ(red2.intentos.size(), antes + 1);
    EXPECT_EQ(red2.intentos.last(), "192.168.1.20");
    EXPECT_EQ(enlace->FPeersTexto, "192.168.1.20|192.168.1.10");
    red2.Fallar();

    // Half a minute without any master: said once, on screen and on the
    // error output, until it links again.
    sinRespuesta(8);
    EXPECT_TRUE(ventana.salida.isEmpty());
    sinRespuesta(3);
    ASSERT_EQ(ventana.salida.size(), 1);
    EXPECT_TRUE(ventana.salida[0].startsWith("ningún maestro responde desde hace 30 s (probado: "))
        << ventana.salida[0].toStdString();
    EXPECT_TRUE(ventana.salida[0].contains("192.168.1.10") && ventana.salida[0].contains("192.168.1.20"));
    EXPECT_TRUE(ventana.bandeja.constLast().startsWith("Aviso|Ningún maestro responde (probado: "));
    EXPECT_TRUE(anfitrion.paneles.value(4).startsWith("Ningún maestro responde. Reintentando "))
        << anfitrion.paneles.value(4).toStdString();
    sinRespuesta(20);
    EXPECT_EQ(ventana.salida.size(), 1);
    EXPECT_TRUE(anfitrion.esclavo);
    Tick(2);
    red2.Conectar();
    EXPECT_EQ(ventana.salida.size(), 2);
    EXPECT_EQ(anfitrion.paneles.value(4), "Conectado al master");
}

TEST_F(Roles, ALinkedSlaveLeavesAMuteMasterForAnAnnouncedOneButNotALiveOne)
{
    grabakey(RutaConfig(), "MasterIP", "192.168.1.10");
    ComoEsclavoConectado();
    DelMaestro(MensajePong("NMASTER", ventana.firma, "CONCURSO", ""));
    Pasar(5000);
    roles.AnuncioRecibido("192.168.1.20", Anuncio());
    EXPECT_TRUE(roles.EsEsclavo()) << "a master that answers is kept";
    EXPECT_EQ(red2.intentos.size(), 1);
    EXPECT_TRUE(Leer("Orv_qso.log").contains("otro maestro se anuncia en 192.168.1.20 (log CONCURSO)"));

    // Frozen: its connection stands, its PONGs stop.
    Pasar(10000);
    roles.AnuncioRecibido("192.168.1.20", Anuncio());
    EXPECT_EQ(red2.intentos.size(), 2);
    EXPECT_EQ(red2.intentos.last(), "192.168.1.20");
    EXPECT_TRUE(anfitrion.esclavo);
    red2.Conectar();
    // Followed, and remembered, once its PONG proves it.
    EXPECT_EQ(leekey({}, "MasterIP"), "192.168.1.10");
    DelMaestro(PongProbado(red2));
    EXPECT_TRUE(roles.EsEsclavo());
    EXPECT_EQ(leekey({}, "MasterIP"), "192.168.1.20");
}

// What the link learns while it handles a message is written without
// waiting there: another program holding config.ini's lock holds nothing
// up, and the value is on disk once the lock is free.
TEST_F(Roles, ANodeLearntWhileAnotherProgramHoldsTheSettingsIsKeptWithoutWaiting)
{
    {
        const orv::TCerrojoEscritura otro(RutaConfig());
        ASSERT_TRUE(otro.Tomado());
        roles.AnotarNodoConocido("192.168.1.30");
        EXPECT_EQ(leekey({}, "NodosConocidos"), "192.168.1.30");
        EXPECT_FALSE(Leer("config.ini").contains("192.168.1.30"));
    }
    EsperarAjustesAparte();
    EXPECT_TRUE(Leer("config.ini").contains("NodosConocidos=192.168.1.30"));
}

TEST_F(Roles, ASlaveLeavesAMuteMasterOnlyForAnAnnouncedOneThatAnswersAFreshChallenge)
{
    grabakey(RutaConfig(), "MasterIP", "192.168.1.10");
    ComoEsclavoConectado();
    DelMaestro(MensajePong("NMASTER", ventana.firma, "CONCURSO", ""));
    Pasar(15000);
    // The announcement alone leads nobody away: no answer over TCP, an
    // answer without the club's proof, or one of another book.
    const struct {
        bool contesta, probado;
        const char *log;
    } sondas[] = {{false, false, "CONCURSO"}, {true, false, "CONCURSO"}, {true, true, "OTRO"}};
    for (const auto &s : sondas) {
        ventana.otroContesta = s.contesta;
        ventana.otroProbado = s.probado;
        ventana.otroLog = s.log;
        Pasar(1000);
        roles.AnuncioRecibido("192.168.1.20", Anuncio());
        EXPECT_TRUE(roles.EsEsclavo()) << s.log;
        EXPECT_EQ(red2.intentos.size(), 1) << s.log;
    }
    EXPECT_EQ(ventana.sondeados, QStringList(3, "192.168.1.20"));
    EXPECT_TRUE(Leer("Orv_sync.log")
                    .contains("no contesta con la prueba del club a un reto nuevo por TCP: el esclavo sigue "
                              "con su maestro 192.168.1.10"));
    EXPECT_FALSE(Leer("Orv_qso.log").contains("me paso a"));
    // One that answers with the proof and the book is followed.
    ventana.otroContesta = ventana.otroProbado = true;
    ventana.otroLog = "CONCURSO";
    Pasar(1000);
    roles.AnuncioRecibido("192.168.1.20", Anuncio());
    EXPECT_EQ(red2.intentos.last(), "192.168.1.20");
}

// The announcement's handling only starts the challenge: the other master
// reads it once this station is back to its events, and its answer, when
// it comes, decides. Another announcement meanwhile starts no second one.
TEST_F(Roles, TheChallengeToAnAnnouncedMasterRunsApartAndItsAnswerDecidesWhenItComes)
{
    const QString dir = QStringLiteral("127.0.0.2");
    QTcpServer otro;
    ASSERT_TRUE(otro.listen(QHostAddress(dir), 0));
    int conexiones = 0;
    bool vuelto = false, leidoTrasVolver = false;
    QObject::connect(&otro, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = otro.nextPendingConnection()) {
            ++conexiones;
            QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
                const QString ping = CableATexto(s->readAll());
                leidoTrasVolver = vuelto;
                const QString destino = dir + u':' + QString::number(otro.serverPort());
                s->write(TextoACable(FirmarPong(MensajePong("N1234", "x", "CONCURSO", ""), RetoDe(ping),
                                                ClaveFTPEnlace(), destino)));
            });
        }
    });
    ventana.puertoReal = otro.serverPort();
    anfitrion.archivo = home.file("logs/CONCURSO.lbk");
    ComoMaestro();
    ASSERT_TRUE(anfitrion.master);
    Tick();
    enlace->FSincroNodo = "N9999";
    const auto anuncio = [&] {
        const QString m = MensajeNuevoMaster("EA4NEW", "CONCURSO", dir, dir, "N1234");
        return TextoACable(FirmarAnuncio(m, ClaveFTPEnlace(), orv::NowUtc().toSecsSinceEpoch(), 2));
    };
    roles.AnuncioRecibido(dir, anuncio());
    vuelto = true;
    EXPECT_TRUE(anfitrion.master) << "nothing is decided before the answer";
    Pasar(1000);
    roles.AnuncioRecibido(dir, anuncio());
    ASSERT_TRUE(orvtest::Esperar([&] { return !anfitrion.master; }));
    EXPECT_TRUE(leidoTrasVolver) << "the handler waited for the challenge";
    EXPECT_EQ(conexiones, 1);
    EXPECT_EQ(ventana.sondeados, QStringList{dir});
    EXPECT_TRUE(anfitrion.esclavo);
    EXPECT_EQ(red2.intentos, QStringList{dir});
}

// An answer that comes after the situation changed leads nowhere: the
// slave's own master spoke again meanwhile, or the master stepped down.
TEST_F(Roles, AChallengeAnsweredAfterTheSituationChangedDecidesNothing)
{
    grabakey(RutaConfig(), "MasterIP", "192.168.1.10");
    ComoEsclavoConectado();
    DelMaestro(MensajePong("NMASTER", ventana.firma, "CONCURSO", ""));
    Pasar(15000);
    ventana.retener = true;
    roles.AnuncioRecibido("192.168.1.20", Anuncio());
    Pasar(1000);
    roles.AnuncioRecibido("192.168.1.20", Anuncio());
    EXPECT_EQ(ventana.sondeados.size(), 1) << "one challenge per address at a time";
    ASSERT_EQ(ventana.pendientes.size(), 1);
    DelMaestro(MensajePong("NMASTER", ventana.firma, "CONCURSO", ""));
    ventana.Contestar();
    EXPECT_TRUE(roles.EsEsclavo());
    EXPECT_EQ(red2.intentos.size(), 1);
    EXPECT_FALSE(Leer("Orv_qso.log").contains("me paso a"));
    EXPECT_TRUE(Leer("Orv_sync.log")
                    .contains("contesta, pero no se hace nada: su maestro 192.168.1.10 vuelve "
                              "a responder"));
    // Once the challenge is answered, the next announcement starts another.
    Pasar(15000);
    roles.AnuncioRecibido("192.168.1.20", Anuncio());
    EXPECT_EQ(ventana.sondeados.size(), 2);
    ventana.Contestar();
    EXPECT_EQ(red2.intentos.last(), "192.168.1.20");
}

TEST_F(Roles, AMasterThatSteppedDownMeanwhileJoinsNobodyWhenTheChallengeIsAnswered)
{
    anfitrion.archivo = home.file("logs/CONCURSO.lbk");
    ComoMaestro();
    Tick();
    enlace->FSincroNodo = "N9999";
    ventana.retener = true;
    roles.AnuncioRecibido("192.168.1.20", Anuncio("CONCURSO", true, 2));
    ASSERT_EQ(ventana.pendientes.size(), 1);
    ventana.Clic(TMarcaRol::Master);
    roles.Master1Click();
    ASSERT_FALSE(anfitrion.master);
    ventana.Contestar();
    EXPECT_FALSE(anfitrion.esclavo);
    EXPECT_TRUE(red2.intentos.isEmpty());
    EXPECT_TRUE(Leer("Orv_sync.log").contains("este equipo ya no es maestro"));
}

TEST_F(Roles, ASlaveSendsNothingToAMasterThatNeitherWasConfiguredNorProvesItself)
{
    grabakey(RutaConfig(), "MasterIP", "192.168.1.10");
    enlace->FPeersTexto = "192.168.1.10|192.168.1.66";
    ComoEsclavoConectado();
    ASSERT_FALSE(enlace->SincroEncolar(linktest::MensajeLog("EA4OUT")).isEmpty());
    red2.Caer();
    // Its master is away; a known node answers.
    for (int i = 0; i < 10 && red2.host != "192.168.1.66"; ++i) {
        Tick();
        if (red2.conectando && red2.host != "192.168.1.66")
            red2.Fallar();
    }
    ASSERT_EQ(red2.host, "192.168.1.66");
    red2.cliente.escrito.clear();
    red2.Conectar();
    DelMaestro(MensajePong("NX", ventana.firma, "CONCURSO", "10.9.9.9"));
    Tick(3);
    EXPECT_FALSE(roles.EsEsclavo()) << "the link to it is closed";
    for (const QByteArray &b : red2.cliente.escrito)
        EXPECT_TRUE(CableATexto(b).startsWith("<COMMAND:25>PING")) << b.toStdString();
    EXPECT_EQ(leekey({}, "MasterIP"), "192.168.1.10");
    EXPECT_FALSE(enlace->FPeersTexto.contains("10.9.9.9"));
    ASSERT_EQ(ventana.salida.size(), 1);
    EXPECT_TRUE(ventana.salida[0].contains("no demuestra ser del club")) << ventana.salida[0].toStdString();
    EXPECT_TRUE(anfitrion.esclavo) << "it goes on looking";
}

TEST_F(Roles, ASlaveMeetingAMasterOfAnotherBookSaysSoOnceAndKeepsLookingForItsOwn)
{
    ComoEsclavoConectado();
    for (int vez = 0; vez < 3; ++vez) {
        DelMaestro(MensajePong("NOTRO", ventana.firma, "OTRO", ""));
        EXPECT_TRUE(anfitrion.esclavo) << "the link stays on";
        EXPECT_FALSE(roles.EsEsclavo()) << "that master is left";
        EXPECT_FALSE(enlace->FSincroLogValido);
        for (int i = 0; i < 5 && !red2.conectando; ++i)
            Tick();
        ASSERT_TRUE(red2.conectando) << "it looks again";
        red2.Conectar();
    }
    EXPECT_EQ(ventana.mensajes.size(), 1) << "message A once";
    DelMaestro(MensajePong("NM", ventana.firma, "CONCURSO", ""));
    EXPECT_TRUE(enlace->FSincroLogValido);
}

TEST_F(Roles, AMasterHearingAnotherMasterOfItsBookLeadingTheClubJoinsItAsASlave)
{
    anfitrion.archivo = home.file("logs/CONCURSO.lbk");
    ComoMaestro();
    ASSERT_TRUE(anfitrion.master);
    Tick();
    EXPECT_TRUE(red2.escuchaAnuncios) << "a master listens for other masters";
    // Another club's master, or one that leads nobody, changes nothing.
    roles.AnuncioRecibido("192.168.1.20", Anuncio("OTRO", true, 3));
    Pasar(1000);
    enlace->FSincroNodo = "N0000";
    roles.AnuncioRecibido("192.168.1.20", Anuncio("CONCURSO", true, 0));
    EXPECT_TRUE(anfitrion.master);
    EXPECT_TRUE(red2.intentos.isEmpty());
    // Its announcement alone is not enough: the other master must answer a
    // fresh challenge over TCP, and a copy sent again is not taken.
    Pasar(1000);
    ventana.otroContesta = false;
    const QByteArray primero = Anuncio("CONCURSO", true, 2);
    roles.AnuncioRecibido("192.168.1.20", primero);
    EXPECT_TRUE(anfitrion.master);
    EXPECT_EQ(ventana.sondeados, QStringList{"192.168.1.20"});
    ventana.otroContesta = true;
    Pasar(1000);
    roles.AnuncioRecibido("192.168.1.20", primero);
    EXPECT_TRUE(anfitrion.master);
    EXPECT_EQ(ventana.sondeados.size(), 1) << "a copy sent again";
    Pasar(1000);
    roles.AnuncioRecibido("192.168.1.20", Anuncio("CONCURSO", true, 2));
    EXPECT_FALSE(anfitrion.master);
    EXPECT_TRUE(anfitrion.esclavo);
    EXPECT_FALSE(red2.servidor);
    ASSERT_EQ(red2.intentos, QStringList{"192.168.1.20"});
    ASSERT_EQ(ventana.salida.size(), 1);
    EXPECT_TRUE(ventana.salida[0].contains("otro maestro del log CONCURSO lleva el club en 192.168.1.20"));
    EXPECT_TRUE(anfitrion.paneles.value(4).contains("192.168.1.20"));
    red2.Conectar();
    DelMaestro(PongProbado(red2));
    EXPECT_TRUE(enlace->FSincroLogValido);
    EXPECT_EQ(enlace->NombreLogCompartido(), "CONCURSO");
}

TEST_F(Roles, AMasterAnnouncesItselfToItsKnownNodesEveryThirdTick)
{
    enlace->FPeersTexto = "192.168.1.7|192.168.1.8";
    ComoMaestro();
    ASSERT_EQ(red2.anuncios.size(), 1);
    EXPECT_EQ(red2.anuncios[0].first, (QStringList{"192.168.1.7", "192.168.1.8"}));
    EXPECT_TRUE(red2.anuncios[0].second.startsWith("<COMMAND:31>NUEVO_MASTER "));
    EXPECT_TRUE(red2.anuncios[0].second.contains("<LOG:8>CONCURSO"));
    EXPECT_EQ(VerificarAnuncio(red2.anuncios[0].second, ClaveFTPEnlace(), orv::NowUtc().toSecsSinceEpoch(),
                               QString(), nullptr),
              TVeredictoAnuncio::Valido);
    Tick(6);
    EXPECT_EQ(red2.anuncios.size(), 3);
}

TEST_F(Roles, ASlaveGivenOnTheCommandLineWithoutALogNameSharesTheMastersAndSaysWhatStopsIt)
{
    // MasterIP and no RemoteLog: it links and takes the master's book.
    ventana.dialogoLog = "";
    roles.EsclavoPorOpcion();
    ventana.Clic(TMarcaRol::Esclavo);
    roles.Esclavo1Click();
    ASSERT_TRUE(anfitrion.esclavo);
    red2.Conectar();
    DelMaestro(MensajePong("NMASTER", ventana.firma, "Concurso", ""));
    EXPECT_TRUE(enlace->FSincroLogValido);
    EXPECT_EQ(enlace->NombreLogCompartido(), "CONCURSO");
    EXPECT_TRUE(ventana.mensajes.isEmpty() && ventana.salida.isEmpty());

    // A master with no book open stops it, and it says so.
    DelMaestro(MensajePong("NMASTER", ventana.firma, "", ""));
    EXPECT_TRUE(ventana.desactivado);
    ASSERT_EQ(ventana.salida.size(), 1);
    EXPECT_TRUE(ventana.salida[0].startsWith("El maestro no tiene ningún log abierto. "))
        << ventana.salida[0].toStdString();

    // Without MasterIP there is nothing to link to: said too.
    ventana.confirmar = false;
    roles.EsclavoPorOpcion();
    ventana.Clic(TMarcaRol::Esclavo);
    roles.Esclavo1Click();
    EXPECT_TRUE(ventana.desactivado);
    ASSERT_EQ(ventana.salida.size(), 2);
    EXPECT_TRUE(ventana.salida[1].contains("config.ini no tiene MasterIP"));
}

} // namespace
