// The DX cluster window against a node on loopback: login, spots split and
// joined across reads, lines that are no spot, worked marks against a
// fixture log, the filter, the review hold, the double click, the list's
// bound, the node list, the connection states and their messages, and the
// spot line of a logged contact.
#include "services/dxcluster.h"

#include "dx_test_support.h"
#include "logcore/reference_tables.h"
#include "orv_test.h"
#include "platform/credentials.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "rig/rig_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rigtest;
using dxtest::FakeNode;
using dxtest::SpotLine;

namespace
{

// The only entities the tests know. The number before the prefix is what the grid shows as DXCC
// and what the log is matched by: a JA call gives 339, a K call 291 and a DL call 230. A call such
// as QQ1ABC fits no prefix and stays without an entity.
const char *const kEntities = "Spain:14:37:EU:40.32:3.43:-1.0:281:EA;\n"
                              "Japan:25:45:AS:35.68:-139.77:-9.0:339:JA;\n"
                              "United States:05:08:NA:37.53:91.67:5.0:291:K;\n"
                              "Fed. Rep. of Germany:14:28:EU:51.00:-10.00:-1.0:230:DL;\n";

QByteArray Line(const QString &spotter, const QString &khz, const QString &call,
                const QString &time = QStringLiteral("1200"))
{
    // The CR LF is part of the result, so lines can be joined with + into one segment or cut
    // anywhere to imitate split reads.
    return SpotLine(spotter, khz, call, QStringLiteral("CW 599"), time).toLatin1() + "\r\n";
}

// Gives each test a window with a known log, known credentials and a node list that points at its
// own FakeNode. The tests call the window's handlers directly, as a click would, and then wait on
// the event loop until the result shows.
class DxClusterTest : public ::testing::Test
{
  protected:
    DxClusterTest()
    {
        // The node list holds the fake node only.
        InstalarNodos(QStringLiteral("LOCAL;127.0.0.1;%1;\n").arg(node.Port()));
        // The fixture log: Japan on 20 m, the USA on 40 m.
        main.AddContact(QStringLiteral("JA1XX"), QStringLiteral("20M"), QStringLiteral("339"));
        // These two contacts decide the worked marks: a JA spot on 20 m is worked for entity and
        // band, a K spot on 20 m for the entity only, and a DL spot for neither.
        main.AddContact(QStringLiteral("W1AW"), QStringLiteral("40M"), QStringLiteral("291"));
        // User and password must be stored before FormCreate, which loads them into the edit
        // boxes. ConnectAndLogin waits for exactly these two values.
        grabakey(QString(), QStringLiteral("DXClusterUser"), QStringLiteral("EA1XYZ"));
        orv::GrabaSecreto(QStringLiteral("DXClusterPass"), QStringLiteral("clave"));
        w.FormCreate();
        Form33 = &w;
    }
    ~DxClusterTest() override
    {
        // The global pointer is cleared while the window still exists, since the members are
        // destroyed only after this body.
        Form33 = nullptr;
        // The reference tables are shared by the whole process, so empty ones are put back;
        // otherwise the next test would start with these entities and nodes.
        InstalarTablasReferencia(std::make_shared<TReferenceTables>());
    }

    // Reference tables with the fixture's entities and this node list
    // (dxclist.qdx lines), loaded into the window's list.
    void InstalarNodos(const QString &nodos)
    {
        // A new table object replaces the installed one as a whole, so the entities have to be set
        // again along with the nodes.
        auto t = std::make_shared<TReferenceTables>();
        t->SetEntitiesText(QLatin1String(kEntities));
        t->SetClustersText(nodos);
        InstalarTablasReferencia(t);
        // Installing the tables does not refill the window's list by itself; this call does, and a
        // later connect then uses the new nodes.
        w.cargalistadx();
    }

    // Connects and answers the login question.
    void ConnectAndLogin()
    {
        // The same handler also disconnects, so this helper may only be called while the window is
        // disconnected.
        w.SpeedButton1Click();
        // A failed ASSERT leaves only this helper, not the test that called it; the test runs on
        // and fails again further down.
        ASSERT_TRUE(node.WaitClient());
        // The node having accepted the client does not mean that the window has noticed the
        // connection, so its own state gets a separate wait.
        ASSERT_TRUE(WaitFor([&] { return w.Conectado(); }));
        // The question has no line end, as with a real node, so the window must answer from text
        // that is still pending.
        node.Send("Hello from the node\r\nlogin: ");
        ASSERT_TRUE(WaitFor([&] { return node.received == "EA1XYZ\r\nclave\r\n"; }));
    }
    // The grid keeps an empty row at the end, which is no spot.
    int Spots() const { return w.StringGrid1->RowCount() - 1; }
    bool WaitSpots(int n)
    {
        // The wait ends as soon as the count matches. A surplus row that comes later goes unseen,
        // so tests that must rule one out pump the event loop and count again.
        return WaitFor([&] { return Spots() == n; });
    }
    QString Cell(int c, int r) const { return w.StringGrid1->Cells(c, r); }

    // The order matters: the temporary home and the secrets setting come before the window, so
    // they are in place when it is built and until it is destroyed, as members go in reverse
    // order.
    orvtest::TempHome home;
    orvtest::ScopedEnv secrets{"ORV_SECRETS", QByteArray("file")};
    orv::DialogRecorder dialogs;
    FakeMainWindow main;
    FakeNode node;
    TForm33 w;
};

TEST_F(DxClusterTest, SpotsJoinedAndSplitAcrossReadsWithWorkedMarks)
{
    ConnectAndLogin();
    EXPECT_EQ(w.SpeedButton1->text(), QStringLiteral("&Desconectar"));
    EXPECT_EQ(w.Label6->text(), QStringLiteral("Recibiendo datos..."));

    // Two spots in one segment.
    node.Send(Line(QStringLiteral("EA4URE"), QStringLiteral("14025.0"), QStringLiteral("JA1ABC")) +
              Line(QStringLiteral("K1AB"), QStringLiteral("14074.0"), QStringLiteral("K9XYZ")));
    ASSERT_TRUE(WaitSpots(2));
    // One spot over two segments.
    const QByteArray third = Line(QStringLiteral("EA4URE"), QStringLiteral("7010.0"),
                                  QStringLiteral("DL1ABC"), QStringLiteral("1201"));
    // Byte 30 falls inside the callsign: the first part ends in "DL1A" and the rest starts with
    // "BC".
    node.Send(third.left(30));
    // Gives the window time to read the half line, so that the count below would show a row made
    // too early.
    Pump(100);
    EXPECT_EQ(Spots(), 2);
    node.Send(third.mid(30));
    ASSERT_TRUE(WaitSpots(3));
    EXPECT_EQ(w.StringGrid1->RowCount(), 4);
    EXPECT_TRUE(Cell(0, 3).isEmpty()); // the empty last row

    struct Expected {
        const char *call, *time, *khz, *spotter, *dxcc, *ent, *ban;
    };
    const Expected rows[] = {
        {"JA1ABC", "1200", "14025.0", "EA4URE", "339", "SI", "SI"}, // Japan worked on 20 m
        {"K9XYZ", "1200", "14074.0", "K1AB", "291", "SI", "NO"},    // the USA only on 40 m
        {"DL1ABC", "1201", "7010.0", "EA4URE", "230", "NO", "NO"},  // Germany never
    };
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Cell(0, r), QLatin1String(rows[r].call)) << r;
        EXPECT_EQ(Cell(1, r), QLatin1String(rows[r].time)) << r;
        EXPECT_EQ(Cell(2, r), QLatin1String(rows[r].khz)) << r;
        // The comment keeps its full 30 columns, trailing blanks included, just as the parser
        // returns it.
        EXPECT_EQ(Cell(3, r), QStringLiteral("CW 599").leftJustified(30)) << r;
        EXPECT_EQ(Cell(4, r), QLatin1String(rows[r].dxcc)) << r;
        EXPECT_EQ(Cell(5, r), QLatin1String(rows[r].spotter)) << r;
        EXPECT_EQ(Cell(6, r), QLatin1String(rows[r].ent)) << r;
        EXPECT_EQ(Cell(7, r), QLatin1String(rows[r].ban)) << r;
    }
    // The newest spot is selected; the window is hidden, so every spot
    // came with a balloon.
    EXPECT_EQ(w.StringGrid1->Row(), 2);
    // The scroll bar ends at the last spot, index 2, and not at the empty row 3.
    EXPECT_EQ(w.ScrollBar1->maximum(), 2);
    EXPECT_EQ(w.BalloonCount, 3);
    EXPECT_EQ(w.BalloonTitle, QStringLiteral("Nuevo Spot"));
    // The balloon tells about the last spot only; its lines are separated by a bare CR.
    EXPECT_EQ(w.BalloonHint, QStringLiteral("DL1ABC >> 7010.0\rDXCC Trabajado: NO\rDXCC en Banda : NO"));
    // A later "login" inside a line is no question.
    EXPECT_EQ(node.received, QByteArray("EA1XYZ\r\nclave\r\n"));
}

TEST_F(DxClusterTest, LoginOnlyAtTheStartOfAText)
{
    w.SpeedButton1Click();
    ASSERT_TRUE(node.WaitClient());
    node.Send("Please login to continue\r\n");
    // Nothing is expected to happen, so there is no condition to wait for, only a fixed time in
    // which a wrong answer could arrive.
    Pump(150);
    EXPECT_TRUE(node.received.isEmpty());
    // Here the question comes as a finished line; it must be answered just like one that is still
    // waiting for its line end.
    node.Send("LOGIN:\r\n");
    ASSERT_TRUE(WaitFor([&] { return !node.received.isEmpty(); }));
    EXPECT_EQ(node.received, QByteArray("EA1XYZ\r\nclave\r\n"));
}

TEST_F(DxClusterTest, BandFilterAndSpotsWithoutCallsign)
{
    // A log row whose entity was never found.
    main.AddContact(QStringLiteral("QQ1X"), QStringLiteral("160M"), QString());
    ConnectAndLogin();
    w.ComboBox2->setCurrentIndex(int(BandasFiltroCluster().indexOf(QStringLiteral("160M"))));
    // Five lines go out and three rows are expected: 14074.0 is stopped by the filter and the WWV
    // line is no spot. The spot without a callsign does get a row.
    node.Send(Line(QStringLiteral("K1AB"), QStringLiteral("14074.0"), QStringLiteral("JA1ABC")) +
              Line(QStringLiteral("K1AB"), QStringLiteral("2500.0"), QStringLiteral("JA2ABC")) +
              Line(QStringLiteral("K1AB"), QStringLiteral("1840.0"), QString()) +
              "WWV de W0MU <18>:   SFI=70\r\n" +
              Line(QStringLiteral("K1AB"), QStringLiteral("1830.0"), QStringLiteral("QQ1ABC")));
    ASSERT_TRUE(WaitSpots(3));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("JA2ABC"));
    // 2500 kHz passes the 160 m filter but is on no band: not worked there.
    EXPECT_EQ(Cell(6, 0), QStringLiteral("SI"));
    EXPECT_EQ(Cell(7, 0), QStringLiteral("NO"));
    // No callsign: no entity, no marks, no balloon.
    EXPECT_TRUE(Cell(0, 1).isEmpty());
    EXPECT_TRUE(Cell(4, 1).isEmpty());
    EXPECT_TRUE(Cell(6, 1).isEmpty());
    EXPECT_TRUE(Cell(7, 1).isEmpty());
    // Three rows but two balloons, as the row without a callsign raises none.
    EXPECT_EQ(w.BalloonCount, 2);
    // An entity the tables do not know is never worked.
    EXPECT_EQ(Cell(0, 2), QStringLiteral("QQ1ABC"));
    EXPECT_TRUE(Cell(4, 2).isEmpty());
    // The log holds a 160 m contact whose entity is empty, and this spot is on 160 m with an empty
    // entity. Simply comparing the two would give "SI" in both columns.
    EXPECT_EQ(Cell(6, 2), QStringLiteral("NO"));
    EXPECT_EQ(Cell(7, 2), QStringLiteral("NO"));
}

TEST_F(DxClusterTest, ReviewHoldKeepsTheSelection)
{
    // With the window showing, new spots raise no balloons until the hold begins, which is how the
    // test tells the two states apart.
    w.show();
    ConnectAndLogin();
    QByteArray eight;
    for (int i = 0; i < 8; ++i)
        eight += Line(QStringLiteral("K1AB"), QStringLiteral("14074.0"), QStringLiteral("K%1AA").arg(i));
    node.Send(eight);
    ASSERT_TRUE(WaitSpots(8));    // 9 rows
    EXPECT_EQ(w.BalloonCount, 0); // the window is showing
    w.StringGrid1->SetRow(3);
    w.StringGrid1Click();
    // Eight spots and the empty row make 9 rows, one short of what starts the hold.
    EXPECT_FALSE(w.Timer2->isActive()); // fewer than 10 rows

    node.Send(Line(QStringLiteral("K1AB"), QStringLiteral("14074.0"), QStringLiteral("K8AA")));
    ASSERT_TRUE(WaitSpots(9)); // 10 rows
    // Without a hold the selection jumps to the newest spot, away from the row 3 chosen above.
    EXPECT_EQ(w.StringGrid1->Row(), 8);
    w.StringGrid1->SetRow(3);
    w.StringGrid1Click();
    EXPECT_TRUE(w.Timer2->isActive());

    // During the hold new spots leave the selection and come with balloons.
    node.Send(Line(QStringLiteral("K1AB"), QStringLiteral("14074.0"), QStringLiteral("K9AA")));
    ASSERT_TRUE(WaitSpots(10));
    EXPECT_EQ(w.StringGrid1->Row(), 3);
    // The window is still showing, so this balloon comes from the hold alone.
    EXPECT_EQ(w.BalloonCount, 1);
    // A filter change keeps it too.
    w.ComboBox3->setCurrentIndex(2);
    EXPECT_EQ(w.StringGrid1->Row(), 3);

    // The scroll bar selects; the newest row ends the hold.
    w.ScrollBar1Scroll(9);
    // Ten spots have the indices 0 to 9, so 9 is the newest and takes the selection back to the
    // end of the list.
    EXPECT_EQ(w.StringGrid1->Row(), 9);
    EXPECT_FALSE(w.Timer2->isActive());

    // The hold also ends by itself.
    w.Timer2->setInterval(50);
    w.StringGrid1->SetRow(1);
    w.StringGrid1Click();
    ASSERT_TRUE(w.Timer2->isActive());
    // The interval was cut to 50 ms so that the hold runs out within the wait.
    ASSERT_TRUE(WaitFor([&] { return !w.Timer2->isActive(); }));
    node.Send(Line(QStringLiteral("K1AB"), QStringLiteral("14074.0"), QStringLiteral("K10AA")));
    ASSERT_TRUE(WaitSpots(11));
    // With the hold over, the eleventh spot at index 10 is selected again.
    EXPECT_EQ(w.StringGrid1->Row(), 10);
}

TEST_F(DxClusterTest, DoubleClickFillsTheEntryPanelWithoutRig)
{
    ConnectAndLogin();
    node.Send(Line(QStringLiteral("K1AB"), QStringLiteral("14025.0"), QStringLiteral("JA1ABC")) +
              Line(QStringLiteral("K1AB"), QStringLiteral("24950.0"), QStringLiteral("K9XYZ")) +
              Line(QStringLiteral("K1AB"), QStringLiteral("10050.0"), QStringLiteral("DL1ABC")));
    ASSERT_TRUE(WaitSpots(3));

    w.StringGrid1->SetRow(0);
    w.StringGrid1DblClick();
    // The spot's kHz become MHz without trailing zeros: 14025.0 gives 14.025, and 24950.0 below
    // gives 24.95.
    EXPECT_EQ(main.frecuencia, QStringLiteral("14.025"));
    EXPECT_EQ(main.banda, QStringLiteral("20M"));
    EXPECT_EQ(main.indicativo, QStringLiteral("JA1ABC"));

    w.StringGrid1->SetRow(1);
    w.StringGrid1DblClick();
    EXPECT_EQ(main.frecuencia, QStringLiteral("24.95"));
    EXPECT_EQ(main.banda, QStringLiteral("12M"));

    // A frequency on no band keeps the band field as it was.
    w.StringGrid1->SetRow(2);
    w.StringGrid1DblClick();
    EXPECT_EQ(main.frecuencia, QStringLiteral("10.05"));
    // The 12M left by the double click before is what proves the field was not touched, so the
    // order of these rows matters.
    EXPECT_EQ(main.banda, QStringLiteral("12M"));
    EXPECT_EQ(main.indicativo, QStringLiteral("DL1ABC"));

    // The empty last row does nothing.
    main.indicativo.clear();
    w.StringGrid1->SetRow(3);
    w.StringGrid1DblClick();
    EXPECT_TRUE(main.indicativo.isEmpty());
}

TEST_F(DxClusterTest, DoubleClickTunesTheLinkedRigAndSpotOfContact)
{
    // The fake radio is declared before the panel, so it is there when the panel connects and
    // outlives it.
    ScopedFakeRadio fake;
    TForm13 panel;
    panel.FormCreate();
    Form13 = &panel;
    panel.conecta->setChecked(true);
    panel.conectaClick();
    ASSERT_TRUE(panel.conectado);
    // Waits until the panel has read the radio's starting frequency, so the link is known to work
    // before the double click tunes it.
    ASSERT_TRUE(WaitFor([&] { return panel.frecuencia == 7042500; }));

    ConnectAndLogin();
    node.Send(Line(QStringLiteral("K1AB"), QStringLiteral("14025.5"), QStringLiteral("JA1ABC")));
    ASSERT_TRUE(WaitSpots(1));
    w.StringGrid1->SetRow(0);
    w.StringGrid1DblClick();
    // 14025.5 kHz is 14025500 Hz. Comparing the whole list also shows that the radio was written
    // to just once.
    ASSERT_TRUE(WaitFor([&] { return fake.radio->Writes() == QStringList{QStringLiteral("F 14025500")}; }));
    EXPECT_EQ(main.indicativo, QStringLiteral("JA1ABC"));
    // The spot sent below carries the rig's frequency, so the panel must have read the new value
    // first.
    ASSERT_TRUE(WaitFor([&] { return panel.frecuencia == 14025500; }));
    // A poll that read the radio before it retuned may have put the old
    // band back for a moment; the rig's own reading settles it.
    EXPECT_TRUE(WaitFor([&] { return main.banda == QLatin1String("20M"); })) << main.banda.toStdString();

    // The add's spot goes out only when every condition holds.
    node.received.clear();
    EXPECT_FALSE(EnviarSpotAlta(false, QStringLiteral("20M"), QStringLiteral("JA1ABC")));
    // The 11M band is refused although the first argument is true and the rig is linked.
    EXPECT_FALSE(EnviarSpotAlta(true, QStringLiteral("11M"), QStringLiteral("JA1ABC")));
    EXPECT_TRUE(EnviarSpotAlta(true, QStringLiteral("20M"), QStringLiteral("JA1ABC")));
    ASSERT_TRUE(WaitFor([&] { return node.received.endsWith("\r\n"); }));
    // Comparing all that was received also proves that the two refused calls sent nothing, as
    // their text would stand in front.
    EXPECT_EQ(node.received, QByteArray("DX 14025.5 JA1ABC TU QSO. 73 by Orv Desktop\r\n"));

    panel.conecta->setChecked(false);
    panel.conectaClick();
    // The arguments are those that worked before; only the rig link is gone, and that is enough to
    // refuse the spot.
    EXPECT_FALSE(EnviarSpotAlta(true, QStringLiteral("20M"), QStringLiteral("JA1ABC")));
    // The panel is a local of this test, so the global pointer has to be cleared before it goes
    // out of scope.
    Form13 = nullptr;
}

TEST_F(DxClusterTest, ListKeepsTheNewestSpots)
{
    ConnectAndLogin();
    // Five spots over the bound: S0 to S4 must fall off the front, which leaves S5 in row 0.
    const int total = TForm33::kMaxSpots + 5;
    QByteArray all;
    for (int i = 0; i < total; ++i)
        all += Line(QStringLiteral("K1AB"), QStringLiteral("14074.0"), QStringLiteral("S%1").arg(i));
    node.Send(all);
    // Waits for the last callsign and not for the row count, because the count reaches its bound
    // while five more spots are still to come. The longer timeout allows for the many rows.
    ASSERT_TRUE(WaitFor([&] { return Cell(0, Spots() - 1) == QStringLiteral("S%1").arg(total - 1); }, 20000));
    EXPECT_EQ(Spots(), TForm33::kMaxSpots);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("S5"));
    EXPECT_EQ(w.StringGrid1->Row(), TForm33::kMaxSpots - 1);
    EXPECT_EQ(w.ScrollBar1->maximum(), TForm33::kMaxSpots - 1);
}

TEST_F(DxClusterTest, ConnectionStates)
{
    ConnectAndLogin();
    // The operator disconnects: balloon, label hidden, tray icon goes 5 s later.
    w.SpeedButton1Click();
    EXPECT_EQ(w.SpeedButton1->text(), QStringLiteral("&Conectar"));
    // The window itself is hidden in this test, so isVisible would be false anyway; isVisibleTo
    // asks about the label's own state.
    EXPECT_FALSE(w.Label6->isVisibleTo(&w));
    // Stops here on an empty list, since last() below needs at least one entry.
    ASSERT_FALSE(main.globos.isEmpty());
    EXPECT_EQ(main.globos.last(),
              QStringLiteral("OrvDesktop (conexiones)|Se ha perdido la conexión al cluster, "
                             "comprueba tu configuración o tu conexión a Internet..."));
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_TRUE(main.globos.contains(
        QStringLiteral("OrvDesktop (conexiones)|Conexión al cluster realizada correctamente...")));

    // The node closes the connection: red label stays.
    FakeNode other;
    InstalarNodos(QStringLiteral("OTRO;127.0.0.1;%1;\n").arg(other.Port()));
    w.SpeedButton1Click();
    ASSERT_TRUE(other.WaitClient());
    ASSERT_TRUE(WaitFor([&] { return w.Conectado(); }));
    other.Close();
    ASSERT_TRUE(WaitFor([&] { return w.SpeedButton1->text() == QLatin1String("&Conectar"); }));
    // Unlike after the operator's own disconnect above, the label stays, because the loss came
    // from the other side.
    EXPECT_TRUE(w.Label6->isVisibleTo(&w));
    EXPECT_EQ(w.Label6->text(), QStringLiteral("Error en conexión"));

    // Nobody listening: the attempt ends in the disconnected look.
    const quint16 closedPort = other.Port();
    // The port number is read before the close, since a QTcpServer that no longer listens reports
    // port 0.
    other.Server().close();
    InstalarNodos(QStringLiteral("CERRADO;127.0.0.1;%1;\n").arg(closedPort));
    w.SpeedButton1Click();
    ASSERT_TRUE(WaitFor([&] { return w.SpeedButton1->text() == QLatin1String("&Conectar"); }));
    EXPECT_EQ(w.Label6->text(), QStringLiteral("Error en conexión"));
    EXPECT_FALSE(w.Conectado());
}

TEST_F(DxClusterTest, NodePickedInTheListIsTheOneConnected)
{
    FakeNode second;
    InstalarNodos(
        QStringLiteral("PRIMERO;127.0.0.1;%1;\nSEGUNDO;127.0.0.1;%2;\n").arg(node.Port()).arg(second.Port()));
    ASSERT_EQ(w.ComboBox1->count(), 2);
    EXPECT_TRUE(w.ComboBox1->isVisibleTo(&w));
    w.ComboBox1->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user. The test
    // emits it so that the choice is stored.
    emit w.ComboBox1->activated(1); // as the operator picks it
    EXPECT_EQ(leekey(QString(), QStringLiteral("DXClusterServer")), QStringLiteral("1"));

    w.SpeedButton1Click();
    ASSERT_TRUE(second.WaitClient());
    ASSERT_TRUE(WaitFor([&] { return w.Conectado(); }));
    EXPECT_EQ(w.telnet->peerPort(), second.Port());
    second.Send("login: ");
    ASSERT_TRUE(WaitFor([&] { return second.received == "EA1XYZ\r\nclave\r\n"; }));
    Pump(100);
    // Reached also counts a connection still waiting to be accepted, so even a brief attempt at
    // the wrong node is found.
    EXPECT_FALSE(node.Reached()) << "the first node of the list was reached";

    // The next show selects the node picked last.
    w.SpeedButton1Click();
    w.show();
    EXPECT_EQ(w.ComboBox1->currentIndex(), 1);
}

TEST_F(DxClusterTest, LinesThatAreNoSpotNeverBecomeRows)
{
    ConnectAndLogin();
    // The good spot goes last on purpose. Lines are handled in order, so once its row is there the
    // bad ones have already been through.
    node.Send("DX de nothing here\r\n"
              "DX de EA4URE: hello to everybody on the cluster, 73\r\n"
              "DX de EA4URE:    14O25.0  JA1ABC       CW                             1200Z\r\n"
              "DX de K1AB 14025.0 JA1ABC 599: relayed\r\n"
              "DX de EA4URE:\r\n"
              "DX de \xff\xfe\xfd garbage\r\n" +
              Line(QStringLiteral("K1AB"), QStringLiteral("14074.0"), QStringLiteral("JA1ABC")));
    ASSERT_TRUE(WaitSpots(1));
    Pump(100);
    EXPECT_EQ(Spots(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("JA1ABC"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("14074.0"));
    // The refused lines must not raise balloons either; the single one belongs to the good spot.
    EXPECT_EQ(w.BalloonCount, 1);
}

TEST_F(DxClusterTest, ErrorTextIsSpanishAndShownWhole)
{
    // The label's width means something only once the window is shown and laid out.
    w.show();
    const auto enteroYSinClaves = [&](const QString &esperado) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.Label6->isVisible());
        EXPECT_EQ(w.Label6->text(), esperado);
        // Compares the label with the width its text needs in its own font, so a message cut at
        // the edge fails even though text() is complete.
        EXPECT_GE(w.Label6->width(), w.Label6->fontMetrics().horizontalAdvance(w.Label6->text()))
            << "the message is cut";
        // The settings keys start with "DXCluster" in one word. The messages write "DX Clúster",
        // so they do not trip this check.
        EXPECT_FALSE(w.Label6->text().contains(QStringLiteral("DXCluster"))) << "a settings key is shown";
        // The caption is in capitals here because no connection was ever made; after a lost one it
        // reads "&Conectar".
        EXPECT_EQ(w.SpeedButton1->text(), QStringLiteral("&CONECTAR"));
        // Both errors are found before the socket is used, so it must not even be trying to
        // connect.
        EXPECT_EQ(w.telnet->state(), QAbstractSocket::UnconnectedState);
    };

    // An empty node list and no node in the settings.
    InstalarNodos(QString());
    w.SpeedButton1Click();
    enteroYSinClaves(QStringLiteral("No hay ningún nodo de DX Clúster en la lista; no se puede conectar."));

    // A node of the list without its address.
    InstalarNodos(QStringLiteral("GB7XX;;7300;\n"));
    w.SpeedButton1Click();
    enteroYSinClaves(QStringLiteral("El nodo GB7XX de la lista no tiene dirección; elige otro nodo."));

    // A lost connection.
    InstalarNodos(QStringLiteral("LOCAL;127.0.0.1;%1;\n").arg(node.Port()));
    ConnectAndLogin();
    node.Close();
    ASSERT_TRUE(WaitFor([&] { return w.SpeedButton1->text() == QLatin1String("&Conectar"); }));
    EXPECT_EQ(w.Label6->text(), QStringLiteral("Error en conexión"));
    // The helper above does not fit this case, as it expects the capital caption, so the width is
    // checked on its own.
    EXPECT_GE(w.Label6->width(), w.Label6->fontMetrics().horizontalAdvance(w.Label6->text()));
}

TEST_F(DxClusterTest, WithoutAListTheNodeOfTheSettingsIsConnected)
{
    // With an empty list the host and port keys decide; the login inside ConnectAndLogin then
    // shows that this node was reached.
    InstalarNodos(QString());
    grabakey(QString(), QStringLiteral("DXClusterHost"), QStringLiteral("127.0.0.1"));
    grabakey(QString(), QStringLiteral("DXClusterPort"), QString::number(node.Port()));
    ConnectAndLogin();
}

// Does without the fixture, whose constructor stores a user and a password, because this test
// needs to start from other settings.
TEST(DxClusterCredentials, PasswordLeavesConfigAndUserFallsBackToCallsign)
{
    orvtest::TempHome home;
    orvtest::ScopedEnv secrets("ORV_SECRETS", QByteArray("file"));
    grabakey(QString(), QStringLiteral("DXClusterPass"), QStringLiteral("vieja"));
    // No DXClusterUser is stored, so the user box has to fall back to the station's callsign.
    grabakey(QString(), QStringLiteral("Callsign"), QStringLiteral("EA1ZZZ"));
    TForm33 w;
    w.FormCreate();
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("vieja"));
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("EA1ZZZ"));
    // FormCreate has moved the password: the plain key is empty afterwards and the value sits in
    // the secret store, while the box still shows it.
    EXPECT_TRUE(leekey(QString(), QStringLiteral("DXClusterPass")).isEmpty());
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("DXClusterPass")), QStringLiteral("vieja"));

    // A connect stores both; the password never goes back to config.ini.
    w.Edit1->setText(QStringLiteral("nueva"));
    // The connect fails for want of a node, yet both credentials are stored, so storing them does
    // not depend on a connection.
    w.SpeedButton1Click(); // no host configured
    EXPECT_EQ(leekey(QString(), QStringLiteral("DXClusterUser")), QStringLiteral("EA1ZZZ"));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("DXClusterPass")), QStringLiteral("nueva"));
    // Searches the whole file and not just the one key, so the password would be found under any
    // other name too.
    EXPECT_FALSE(orvtest::ReadAll(orv::ProgramFile(QStringLiteral("config.ini"))).contains("nueva"));
}

TEST(DxClusterWindow, ServerListAndPlace)
{
    orvtest::TempHome home;
    auto t = std::make_shared<TReferenceTables>();
    t->SetClustersText(QStringLiteral("GB7DJK;a;1;\nAB;b;2;\nW3LPL;c;3;\n"));
    InstalarTablasReferencia(t);
    grabakey(QString(), QStringLiteral("DXClusterServer"), QStringLiteral("1"));
    grabakey(QString(), QStringLiteral("SpotLeft"), QStringLiteral("40"));
    grabakey(QString(), QStringLiteral("SpotTop"), QStringLiteral("50"));
    TForm33 w;
    // Showing the window is enough to fill the list, select the stored node and restore the
    // position; the test does not call FormCreate.
    w.show();
    EXPECT_EQ(w.ComboBox1->count(), 3);
    EXPECT_EQ(w.ComboBox1->itemText(1), QStringLiteral("AB "));
    EXPECT_EQ(w.ComboBox1->currentIndex(), 1);
    EXPECT_EQ(w.pos(), QPoint(40, 50));
    w.move(70, 80);
    w.close();
    EXPECT_FALSE(w.isVisible());
    // Compared with the window's own x and not with 70, since the window system may place it
    // slightly elsewhere.
    EXPECT_EQ(leekey(QString(), QStringLiteral("SpotLeft")), QString::number(w.x()));
    EXPECT_EQ(leekey(QString(), QStringLiteral("SpotTop")), QString::number(w.y()));
    // There is no fixture destructor here to do it, so the test itself puts empty shared tables
    // back.
    InstalarTablasReferencia(std::make_shared<TReferenceTables>());
}

} // namespace
