// Received commands on the program's own main window: a LOG goes through
// the add of handed-over contacts with the operator's typed entry put back
// afterwards, a peer's contest contact keeps its exchange while FT8/FT4/FT2
// ones need none, and the interface for other programs takes datagrams and
// connections and lets them go when it is switched off.
#include "add_fixture.h"
#include "orv_test.h"

#include "logcore/log_save.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/main_window_startup.h"
#include "mainwindow/status_bar.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "stationlink/api_interface.h"
#include "stationlink/link_message.h"
#include "stationlink/receive_pipeline.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTcpSocket>
#include <QUdpSocket>

#include <functional>
#include <memory>

namespace
{

using orvtest::Esperar;

// Feeds commands and handed-over contacts to a real main window and reads the outcome from its log
// grid, its status panels and the disk. Recibir and Esclavo pass messages straight to the
// program's dispatcher, while the API tests go through local UDP and TCP sockets; accepted
// contacts end as rows of StringGrid1. Time for the double-press rule comes from a manual clock,
// so a test has to advance it between contacts, whereas sockets and background saves need real
// waiting with Esperar. DiscoLleno makes the writes of the book fail so that the last tests can
// follow a save from its failure to its acknowledgement.
class ComandosVentana : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The manual clock goes in before the window is built, so that nothing done during
        // construction reads the real time through it.
        orv::SetClockForTests(&reloj);
        QDir(home.path()).mkdir(QStringLiteral("logs"));
        w = std::make_unique<TForm1>();
        PrepararVentanaAlta(*w, home);
        InstalarEnlaceSincro(*w);
        Servicios().SincroInit();
    }
    // The window goes first, then the saves it left pending are waited for while the folder still
    // exists. The clock is released last, because reloj is a member that dies with the fixture.
    void TearDown() override
    {
        w.reset();
        EXPECT_TRUE(EsperarGuardadosPendientes(10000));
        orv::SetClockForTests(nullptr);
    }
    void Recibir(const QString &m, TOrigenMensaje origen = omMaster)
    {
        // Two seconds exceed the 1.5 s in which the same contact counts as a double press, so
        // consecutive messages are never held back for that reason.
        reloj.Advance(2000);
        DespachoPrograma()->RecibirMensaje(m, origen, nullptr, false);
    }
    // The grid has a header row above and an entry row below the contacts, so three rows mean one
    // contact. The newest one is therefore at RowCount - 2, which is the header when the log is
    // empty.
    int Contactos() const { return w->StringGrid1.RowCount() - 2; }
    QString Celda(int col) const { return w->StringGrid1.Cells(col, w->StringGrid1.RowCount() - 2); }

    orvtest::TempHome home;
    orv::ManualClock reloj;
    // Declared after home and reloj, so even without the reset in TearDown the window would be
    // destroyed before them.
    std::unique_ptr<TForm1> w;
};

QString Log(const TCamposMensaje &campos)
{
    return MensajeComandoLog("Log", campos);
}

} // namespace

TEST_F(ComandosVentana, AReceivedLogIsAddedWithItsOwnValuesAndTheTypedEntryComesBack)
{
    w->Edit1->setText("EA4");
    // setText leaves the cursor at the end, here 3, so position 2 shows whether the cursor is
    // restored along with the text.
    w->Edit1->setCursorPosition(2);
    w->Edit2->setText("55");
    Recibir(Log({{"BAND", "20m"},
                 {"CALL", "ea4xyz"},
                 {"FREQ", "14,074"},
                 {"MODE", "SSB"},
                 {"QSO_DATE", "20240306"},
                 {"TIME_ON", "140759"},
                 {"RST_SENT", "57"},
                 {"RST_RCVD", "58"},
                 {"COMMENT", "hola"}}));
    ASSERT_EQ(Contactos(), 1);
    EXPECT_EQ(Celda(kColDistintivo), "EA4XYZ");
    EXPECT_EQ(Celda(kColBanda), "20M");
    // The comma is dropped and not turned into a point, so "14,074" is stored as 14074.
    EXPECT_EQ(Celda(kColFrecuencia), "14074");
    EXPECT_EQ(Celda(kColFecha), "2024/03/06");
    EXPECT_EQ(Celda(kColUtc), "14:07");
    // This is 2024-03-06 14:07:00 UTC: midnight is 1709683200 and 14 h 7 min add 50820. The 59
    // seconds of TIME_ON are not kept.
    EXPECT_EQ(Celda(kColUnix), "1709734020") << "the contact's own moment";
    EXPECT_EQ(Celda(kColRstE), "57");
    EXPECT_EQ(Celda(kColRstR), "58");
    EXPECT_EQ(Celda(kColComentarios), "HOLA");
    EXPECT_EQ(w->Edit1->text(), "EA4");
    EXPECT_EQ(w->Edit1->cursorPosition(), 2);
    EXPECT_EQ(w->Edit2->text(), "55");
    // The band and time fields are the operator's too, so the 20M of the message must not remain
    // in them.
    EXPECT_EQ(w->ComboBox1->currentText(), "40M");
    EXPECT_EQ(w->MaskEdit1->text(), "14:07");

    // A LOG without CALL never takes what the operator typed.
    Recibir(Log({{"BAND", "20M"}, {"MODE", "SSB"}}));
    EXPECT_EQ(Contactos(), 1);
    EXPECT_EQ(w->Edit1->text(), "EA4");
}

TEST_F(ComandosVentana, APeersContestContactKeepsItsExchangeAndDigitalOnesNeedNone)
{
    // With an exchange of its own and text typed in Edit5, the window has values that could leak
    // into a received contact. Only the sent exchange X may be joined to it; the received one has
    // to come from MATRI, in capitals, and not from TECLEADO.
    w->intercambio = "X";
    w->Edit5->setEnabled(true);
    w->Edit5->setText("TECLEADO");
    Recibir(Log({{"BAND", "20M"},
                 {"CALL", "EA1AA"},
                 {"MODE", "SSB"},
                 {"RST_SENT", "59"},
                 {"RST_RCVD", "59"},
                 {"MATRI", "md"}}));
    ASSERT_EQ(Contactos(), 1);
    EXPECT_EQ(Celda(kColRstR), "59 MD");
    EXPECT_EQ(Celda(kColRstE), "59 X");
    // Edit5 is still enabled, but no MATRI is sent: FT4 is taken without one and its report stays
    // bare. The stored mode comes from SUBMODE, not from MFSK.
    Recibir(Log({{"BAND", "20M"},
                 {"CALL", "EA2BB"},
                 {"MODE", "MFSK"},
                 {"SUBMODE", "FT4"},
                 {"RST_SENT", "-10"},
                 {"RST_RCVD", "-11"}}));
    ASSERT_EQ(Contactos(), 2);
    EXPECT_EQ(Celda(kColModo), "FT4");
    EXPECT_EQ(Celda(kColRstR), "-11");
    EXPECT_EQ(w->intercambio, "X");
    EXPECT_TRUE(w->Edit5->isEnabled());
    EXPECT_EQ(w->Edit5->text(), "TECLEADO");
}

TEST_F(ComandosVentana, DatagramsAndApiConnectionsReachTheLogUntilTheApiIsSwitchedOff)
{
    TInterfazExterna *api = InterfazExternaPrograma();
    ASSERT_NE(api, nullptr);
    // Port 0 lets the system choose free ports, which are read back below, so the test cannot
    // collide with a port already in use.
    api->SetPuertos(0, 0);
    // trigger() has no effect on a disabled QAction.
    w->PermitirQSOExterno1->setEnabled(true);
    w->PermitirQSOExterno1->trigger();
    ASSERT_TRUE(api->Activa());
    EXPECT_EQ(w->PanelTexto(5), "API: ON");
    EXPECT_EQ(leekey(QString(), "QSOExterno"), "TRUE");

    // The number in each tag is the length of its value, so it must be changed together with the
    // text: ea4udp is 6 characters.
    const QByteArray d = "<CALL:6>ea4udp <BAND:3>20m <MODE:3>FT8 <QSO_DATE:8>20240306 <TIME_ON:4>1200 "
                         "<RST_SENT:3>-10 <RST_RCVD:3>-12 <EOR>";
    QUdpSocket u;
    u.writeDatagram(d, QHostAddress::LocalHost, api->PuertoUdp());
    ASSERT_TRUE(Esperar([&] { return Contactos() == 1; }));
    EXPECT_EQ(Celda(kColDistintivo), "EA4UDP");
    EXPECT_EQ(Celda(kColModo), "FT8");
    // Past the double-press time, so the second datagram can only be refused as a duplicate.
    reloj.Advance(2000);
    u.writeDatagram(d, QHostAddress::LocalHost, api->PuertoUdp());
    // A contact that must not arrive gives nothing to wait for, so the condition is always false
    // and the full 300 ms are spent handling events.
    Esperar([] { return false; }, 300);
    EXPECT_EQ(Contactos(), 1) << "the same datagram again is a duplicate";

    QTcpSocket t;
    t.connectToHost(QHostAddress::LocalHost, api->PuertoTcp());
    ASSERT_TRUE(t.waitForConnected(3000));
    const QString log =
        Log({{"BAND", "20M"}, {"CALL", "EA4TCP"}, {"MODE", "SSB"}, {"RST_SENT", "59"}, {"RST_RCVD", "59"}});
    reloj.Advance(2000);
    // The message is sent in two pieces to show that an incomplete one is kept until the rest
    // comes. The wait between them lets the program accept the connection before the second piece
    // is written.
    t.write(TextoACable(log.left(20)));
    t.flush();
    Esperar([&] { return api->Conexiones() == 1; });
    t.write(TextoACable(log.mid(20)));
    t.flush();
    ASSERT_TRUE(Esperar([&] { return Contactos() == 2; }));
    EXPECT_EQ(Celda(kColDistintivo), "EA4TCP");

    w->PermitirQSOExterno1->trigger();
    EXPECT_FALSE(api->Activa());
    EXPECT_EQ(w->PanelTexto(5), "API: OFF");
    EXPECT_EQ(leekey(QString(), "QSOExterno"), "FALSE");
    // Switching off must also end connections already open, which the client sees as its own
    // socket becoming unconnected.
    EXPECT_TRUE(Esperar([&] { return t.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(api->Conexiones(), 0);
}

TEST_F(ComandosVentana, ContactsFromOtherProgramsAreHeldBackOnlyAsTheSameContactJustAfterItsArrival)
{
    // The main thread was held: contacts read seconds apart are handled
    // 130 ms apart. Different contacts are all taken, even one that arrived
    // a second after the last; only the same contact again within 1.5 s of
    // its arrival is a double press.
    const struct {
        // The arrival time decides, not the handling time. EA3CCC is handled 130 ms after EA2BBB
        // and still taken; EA4DDD arrives 1000 ms after EA3CCC but is another station. The second
        // EA4DDD arrives 107400 - 107000 = 400 ms after the first, under 1500, and is refused.
        const char *call;
        uint32_t llegada, ahora;
        bool anadido;
    } casos[] = {
        {"EA1AAA", 100000, 100000, true}, {"EA2BBB", 103000, 110000, true},  {"EA3CCC", 106000, 110130, true},
        {"EA4DDD", 107000, 110260, true}, {"EA4DDD", 107400, 110390, false},
    };
    for (const auto &k : casos) {
        // The clock is set to an absolute value because the rows give handling times, not steps.
        reloj.tick = k.ahora;
        TEntregaAlta e;
        e.indicativo = k.call;
        e.banda = "20M";
        e.modo = "SSB";
        e.rstEnviado = e.rstRecibido = "59";
        e.llegada = k.llegada;
        EXPECT_EQ(w->AltaContactoEntregado(e).anadido, k.anadido) << k.call;
    }
    EXPECT_EQ(Contactos(), 4);
}

TEST_F(ComandosVentana, ReceivedContactsAndEditsLeaveTheOperatorsBandAndFrequency)
{
    w->Edit4->setText("7.042");
    const QString banda = w->ComboBox1->currentText();
    Recibir(Log({{"BAND", "20M"},
                 {"CALL", "EA5EDT"},
                 {"FREQ", "14.200"},
                 {"MODE", "SSB"},
                 {"QSO_DATE", "20240306"},
                 {"TIME_ON", "1200"},
                 {"RST_SENT", "59"},
                 {"RST_RCVD", "59"}}));
    ASSERT_EQ(Contactos(), 1);
    // CLAVEOLD finds the contact by its values before the edit, as call, date, time, band and
    // mode, so it says 20M while BAND carries the new 15M.
    Recibir(MensajeComandoLog("EDITAR", {{"CALL", "EA5EDT"},
                                         {"BAND", "15M"},
                                         {"FREQ", "21.200"},
                                         {"MODE", "SSB"},
                                         {"QSO_DATE", "20240306"},
                                         {"TIME_ON", "1200"},
                                         {"ESTE", "1"},
                                         {"CLAVEOLD", "EA5EDT|20240306|1200|20M|SSB"}}));
    EXPECT_EQ(Celda(kColBanda), "15M");
    EXPECT_EQ(Celda(kColFrecuencia), "21.200");
    EXPECT_EQ(w->Edit4->text(), "7.042");
    EXPECT_EQ(w->ComboBox1->currentText(), banda);
}

TEST_F(ComandosVentana, APortThatCannotBeOpenedLeavesTheApiOffAndSaysSo)
{
    QUdpSocket ocupado;
    // The socket keeps its port for the whole test, so the API cannot bind the same one.
    ASSERT_TRUE(ocupado.bind(QHostAddress::LocalHost, 0));
    TInterfazExterna *api = InterfazExternaPrograma();
    api->SetPuertos(0, ocupado.localPort());
    orv::DialogRecorder rec(orv::BtnOk);
    w->PermitirQSOExterno1->setEnabled(true);
    w->PermitirQSOExterno1->trigger();
    EXPECT_FALSE(api->Activa());
    // trigger() ticks the action before the port is tried, so a failure has to take the tick off
    // again.
    EXPECT_FALSE(w->PermitirQSOExterno1->isChecked());
    EXPECT_EQ(w->PanelTexto(5), "API: OFF");
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts()[0].contains("firewall"));
}

TEST_F(ComandosVentana, TheSendUdpOptionTicksTheSenderAsAClickDoes)
{
    SetArgumentosPrograma({"--envia-udp"});
    AplicarOpcionesEnlace(*w);
    // The arguments belong to the whole program, so they are emptied before a later test can read
    // them.
    SetArgumentosPrograma({});
    EXPECT_TRUE(w->EnvaUDP23341->isChecked());
    EXPECT_TRUE(w->IdUDPClient1.Activo());
    EXPECT_EQ(w->PanelTexto(6), "UDP: ON");
}

TEST_F(ComandosVentana, TheWindowGoesWithAnApiConnectionStillOpen)
{
    TInterfazExterna *api = InterfazExternaPrograma();
    api->SetPuertos(0, 0);
    ASSERT_TRUE(Servicios().ActivarApi(nullptr));
    QTcpSocket t;
    t.connectToHost(QHostAddress::LocalHost, api->PuertoTcp());
    ASSERT_TRUE(t.waitForConnected(3000));
    // CALL announces four characters and only three follow, so the message stays in the
    // dispatcher's buffer. The window is then destroyed with both a connection and a half-read
    // message alive.
    t.write("<COMMAND:3>Log <CALL:4>EA1");
    t.flush();
    ASSERT_TRUE(Esperar([&] { return api->Conexiones() == 1 && DespachoPrograma()->Buffers().size() == 1; }));
    // TearDown resets the pointer again, which does nothing on an empty one.
    w.reset();
    EXPECT_EQ(InterfazExternaPrograma(), nullptr);
    EXPECT_TRUE(Esperar([&] { return t.state() == QAbstractSocket::UnconnectedState; }));
}

namespace
{

// The open book's disk is full (the in-process form of the full-disk
// process tests, which need root): every write of the book fails while
// `lleno`, without waiting between the tries.
struct DiscoLleno {
    // The hooks are global and the first one captures this, so the object has to stay in place
    // while they are set, and its destructor removes them. Only the path of the book fails; other
    // files, such as the error log, can still be written.
    explicit DiscoLleno(const QString &libro)
    {
        orv::SetAtomicWriteFaultForTests(
            [this, libro](const QString &ruta) { return lleno && ruta == libro; });
        SetLogSaveSleepForTests([](int) {});
    }
    ~DiscoLleno()
    {
        orv::SetAtomicWriteFaultForTests(nullptr);
        SetLogSaveSleepForTests(nullptr);
    }
    // Setting it to false makes room again without removing the hook, so the next retry succeeds.
    bool lleno = true;
};

// A slave's connection that names its station first.
struct Esclavo : TConexionEnlace {
    QList<QByteArray> escrito;
    bool Escribir(const QByteArray &datos, QString *) override
    {
        escrito << datos;
        return true;
    }
    void Enviar(const QString &m) { DespachoPrograma()->RecibirMensaje(m, omEsclavo, this, false); }
    // The ping goes out on construction, so the station is named before the test can send any
    // contact.
    explicit Esclavo(const QString &nodo) { Enviar(MensajePing(nodo, QString())); }
    // The command and the id must be in the same write; an acknowledgement of another message does
    // not count.
    bool Confirmado(const QString &id) const
    {
        for (const QByteArray &d : escrito)
            if (d.contains("<COMMAND:21>ACK") && d.contains(id.toLatin1()))
                return true;
        return false;
    }
};

} // namespace

// A master on a full disk takes a slave's contact, says that the save
// failed, acknowledges the contact only once the book is on disk, and
// saves on its own once there is room again.
TEST_F(ComandosVentana, AMasterOnAFullDiskAcknowledgesAContactOnlyOnceItIsOnDisk)
{
    const QString libro = w->ArchivoLogActual;
    // Local to the test, so the hooks are gone before TearDown waits for the pending saves.
    DiscoLleno disco(libro);
    orv::DialogRecorder rec{orv::BtnOk};
    Esclavo esclavo(QStringLiteral("NESCLAVO0000000001"));
    // A fixed id of 32 characters that the test can look for in the acknowledgement.
    const QString id(32, 'A');
    reloj.Advance(2000);
    esclavo.Enviar(InsertarMsgId(Log({{"BAND", "20M"},
                                      {"CALL", "EA4DSK"},
                                      {"MODE", "SSB"},
                                      {"QSO_DATE", "20240306"},
                                      {"TIME_ON", "1400"}}),
                                 id));
    ASSERT_EQ(Contactos(), 1);
    // The contact is in the grid at once, but the save runs in the background, so its failure has
    // to be waited for.
    ASSERT_TRUE(
        Esperar([&] { return w->PanelTexto(4).startsWith("No se pudo guardar el log PRUEBA.lbk"); }, 5000))
        << w->PanelTexto(4).toStdString();
    EXPECT_FALSE(esclavo.Confirmado(id));
    // Nothing more is sent after this: the save and the acknowledgement that follow must come from
    // the program's own retry.
    disco.lleno = false;
    EXPECT_TRUE(Esperar([&] { return esclavo.Confirmado(id); }, 6000));
    EXPECT_TRUE(orvtest::ReadAll(libro).contains("\r\nEA4DSK\r\n"));
}

// The save a slave's GUARDAR asks for fails the same way: it is said and
// retried as a failed background save is, so the book reaches the disk
// once there is room and the acknowledgements waiting for it can go.
TEST_F(ComandosVentana, AFailedSaveForGuardarIsSaidAndRetriedUntilTheBookIsOnDisk)
{
    const QString libro = w->ArchivoLogActual;
    DiscoLleno disco(libro);
    orv::DialogRecorder rec{orv::BtnOk};
    TStringGrid &g = w->StringGrid1;
    // The rows are written directly into the grid, with the entry row marked ">>" last, so no add
    // asks for a save and GUARDAR is the only request.
    g.SetRowCount(3);
    g.SetCell(kColNumeral, 1, "00001");
    g.SetCell(kColDistintivo, 1, "EA4SAV");
    g.SetCell(kColNumeral, 2, ">>");

    Esclavo esclavo(QStringLiteral("NESCLAVO0000000001"));
    esclavo.Enviar(QString::fromLatin1(kMensajeGuardar));
    ASSERT_TRUE(
        Esperar([&] { return w->PanelTexto(4).startsWith("No se pudo guardar el log PRUEBA.lbk"); }, 3000))
        << w->PanelTexto(4).toStdString();
    // The save on disk lags behind the one requested as long as the write fails; the last check
    // waits until it has caught up.
    EXPECT_LT(GuardadoEnDisco(libro), GuardadoPedido(libro));
    EXPECT_TRUE(orvtest::ReadAll(home.file("Orv_error.log")).contains("se vuelve a intentar"));
    disco.lleno = false;
    // The book has the callsign on a line of its own, so the line ends on both sides rule out a
    // match inside other text.
    EXPECT_TRUE(Esperar([&] { return orvtest::ReadAll(libro).contains("\r\nEA4SAV\r\n"); }, 6000));
    EXPECT_TRUE(Esperar([&] { return GuardadoEnDisco(libro) >= GuardadoPedido(libro); }, 3000));
}
