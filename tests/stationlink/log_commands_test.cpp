// Applying received log commands: the contact a LOG or datagram carries,
// deletions and edits that find their contact by its key (never another
// contact by the sender's row number), the awards list, and leaving the
// link on DESCONECTAR.
#include "link_fixture.h"

#include "logbooks/awards_list.h"
#include "logcore/adif_format.h"
#include "logcore/log_grid.h"
#include "logcore/qso_key.h"
#include "stationlink/contact_message.h"
#include "stationlink/link_message.h"
#include "stationlink/log_commands.h"

namespace
{

using linktest::ConexionPrueba;

// Stands in for the log window: it owns a real grid, answers the applier's questions from plain
// fields, and records what it was asked to do so a test can check it afterwards. Nothing here
// decides whether a contact is acceptable, so a refusal seen in a test comes from the applier,
// unless crearFila is off.
struct ComandosPrueba : TAnfitrionComandos {
    TStringGrid grid;
    QList<TContactoRecibido> altas;
    // Off, it makes the host report that the add did not take place, which is how a test tells a
    // failed insertion (NoInsertado) from a refusal by the applier (Rechazado).
    bool crearFila = true;
    int guardados = 0, recuentosBorrado = 0, recuentos = 0, estadisticas = 0, dejar = 0;
    bool concurso = false, datosAuto = false;
    QStringList referencias, diplomas, remotos, panel;

    TStringGrid *RejillaLog() override { return &grid; }
    // The add writes the contact's row, as the window's does.
    bool escribirFila = false;
    // Notes the contact before deciding the outcome, so altas counts attempts, failed ones
    // included. With escribirFila off, it answers Aplicado without touching the grid, so the same
    // contact can be sent again without being taken for one already in the log.
    TResultadoAplicar AltaRecibida(const TContactoRecibido &c, bool) override
    {
        altas << c;
        if (crearFila && escribirFila) {
            // The last grid row is the blank entry row. The contact is written there and the grid
            // then grows by one, giving a new entry row: with the five starting contacts RowCount
            // is 7, the sixth goes to row 6 and RowCount becomes 8.
            const int r = grid.RowCount() - 1;
            grid.SetCell(kColDistintivo, r, c.indicativo);
            grid.SetCell(kColFecha, r, c.fecha);
            grid.SetCell(kColUtc, r, c.hora);
            grid.SetCell(kColBanda, r, c.banda);
            // The stored mode has to be the one the contact is later looked up under, so a contact
            // sent without a mode is written with the panel's SSB.
            grid.SetCell(kColModo, r, c.modo.isEmpty() ? ModoPanel() : c.modo);
            grid.SetRowCount(grid.RowCount() + 1);
        }
        return crearFila ? TResultadoAplicar::Aplicado : TResultadoAplicar::NoInsertado;
    }
    void ActualizarEstadisticas() override { ++estadisticas; }
    void GuardarLogSegundoPlano() override { ++guardados; }
    bool ConcursoVisible() override { return concurso; }
    void RecontarConcursoTrasBorrar() override { ++recuentosBorrado; }
    void RecalcularConcursoDesdeLog() override { ++recuentos; }
    QString BandaPanel() override { return "20M"; }
    QString ModoPanel() override { return "SSB"; }
    bool DatosAutomaticosMarcados() override { return datosAuto; }
    void DameDatosRemotos(int fila, const QString &id) override
    {
        remotos << QStringLiteral("%1|%2").arg(fila).arg(id);
    }
    void AnadirReferenciaEditor(const QString &r) override { referencias << r; }
    void PonerDistanciaLocator(const QString &locator) override { panel << "LOC=" + locator; }
    void PonerDiplomasEditor(const QStringList &n) override { diplomas = n; }
    void DejarEnlace() override { ++dejar; }
};

// Joins the link fixture to a command host and an applier working on a log of five contacts. The
// applier reaches the grid through the host registered with SetAnfitrionComandos, so a test may
// swap that host for another and must put it back.
class Comandos : public linktest::LinkTest
{
  protected:
    // The applier takes the base fixture's link, which exists by now because a base class is
    // constructed before the members of the derived one.
    Comandos() : aplicador(*enlace)
    {
        // Must come before any command is processed, since the host is passed by a global
        // registration and not as an argument to the applier.
        SetAnfitrionComandos(&host);
        PrepararRejillaLog(host.grid);
        // Contacts EA1A .. EA5E on rows 1..5, the entry row after them.
        for (int i = 0; i < 5; ++i)
            Fila(QStringLiteral("EA%1%2").arg(i + 1).arg(QChar('A' + i)), QStringLiteral("120%1").arg(i));
    }
    // The host is a member and dies right after this body, so the registration is cleared first
    // and no pointer to it is left behind.
    ~Comandos() override { SetAnfitrionComandos(nullptr); }

    // Writes a contact into the current entry row and leaves a blank one after it. Its calls give
    // EA1A at 12:00, EA2B at 12:01 and so on to EA5E at 12:04, all on the same date, band and
    // mode, so contacts differ only in call and time.
    void Fila(const QString &call, const QString &hora)
    {
        TStringGrid &g = host.grid;
        // Taken before the grid grows; afterwards the same expression would name the new entry
        // row.
        const int r = g.RowCount() - 1;
        g.SetRowCount(g.RowCount() + 1);
        g.SetCell(kColNumeral, r, QStringLiteral("%1").arg(r, 5, 10, QChar('0')));
        g.SetCell(kColDistintivo, r, call);
        g.SetCell(kColFecha, r, "2024/01/01");
        // The hour is given as four digits and stored with a colon, so "1203" becomes "12:03".
        g.SetCell(kColUtc, r, hora.left(2) + ":" + hora.mid(2));
        g.SetCell(kColBanda, r, "20M");
        g.SetCell(kColModo, r, "SSB");
        // Name and country carry the call they were made for, which lets the edit test see whether
        // they were kept or emptied.
        g.SetCell(kColNombre, r, "Nombre " + call);
        g.SetCell(kColPais, r, "País " + call);
    }
    // The calls in grid order. Row 0 is the heading and the last row the entry row, so with
    // RowCount 7 it reads rows 1 to 5.
    QStringList Llamadas() const
    {
        QStringList r;
        for (int i = 1; i <= host.grid.RowCount() - 2; ++i)
            r << host.grid.Cells(kColDistintivo, i);
        return r;
    }
    // Sends the text as coming from another station: the final true is what separates a peer from
    // another program on this computer. Tests that need the second case call the applier directly
    // with false.
    TResultadoAplicar Tcp(const QString &m, TConexionEnlace *s = nullptr)
    {
        return aplicador.ProcesarQSODesdeCadenaTCP_External(m, s, true);
    }
    // Builds a deletion carrying both the sender's row number and the contact's key. The row
    // counts only when the key is empty; with a key, tests pass "0" or a wrong row to prove it is
    // ignored.
    static QString Eliminar(const QString &fila, const QString &clave)
    {
        return MensajeComandoLog("ELIMINAR", {{"elimina", fila}, {"CLAVEOLD", clave}});
    }

    ComandosPrueba host;
    TAplicadorComandos aplicador;
};

TEST(ContactoRecibido, FieldsAreReadFromTheUpperCasedMessage)
{
    // The values are in mixed case because upper-casing happens before the fields are read.
    // RST_RCVD declares four characters to include the blank before -12, so the reader has to trim
    // the value after cutting it by length.
    const QString m = QStringLiteral("<COMMAND:3>Log <parameters:0><BAND:3>20m <CALL:6>ea4xyz <FREQ:6>14,074 "
                                     "<MODE:4>MFSK <SUBMODE:3>FT4 <QSO_DATE:8>20240305 <TIME_ON:6>140759 "
                                     "<RST_SENT:3>-10 <RST_RCVD:4> -12 <GRIDSQUARE:4>in80 <OPERATOR:4>ea1a "
                                     "<MATRI:2>md <COMMENT:4>hola <EOR>");
    const TContactoRecibido c = ContactoDeLog(MayusculasAscii(m));
    EXPECT_EQ(c.indicativo, "EA4XYZ");
    EXPECT_EQ(c.banda, "20M");
    EXPECT_EQ(c.frecuencia, "14074") << "commas go, they are not turned into points";
    // MODE says MFSK, but the submode is what the log keeps. The same choice sets sinIntercambio,
    // which is true for FT4 here and false for the SSB contact below.
    EXPECT_EQ(c.modo, "FT4");
    EXPECT_TRUE(c.sinIntercambio);
    EXPECT_EQ(c.fecha, "2024/03/05");
    // The time arrives with seconds, 140759; they are dropped and not rounded, leaving 14:07.
    EXPECT_EQ(c.hora, "14:07");
    EXPECT_EQ(c.rstEnviado, "-10");
    EXPECT_EQ(c.rstRecibido, "-12");
    EXPECT_EQ(c.locator, "IN80");
    EXPECT_EQ(c.operador, "EA1A");
    EXPECT_EQ(c.intercambio, "MD");
    EXPECT_EQ(c.comentario, "HOLA");

    const TContactoRecibido f =
        ContactoDeLog(MayusculasAscii("<CALL:4>EA1A <FREQ:14>7.074000000001 <MODE:3>SSB <EOR>"));
    // An overlong frequency is cut: the fourteen characters sent come back as nine.
    EXPECT_EQ(f.frecuencia, "7.0740000");
    EXPECT_EQ(f.modo, "SSB");
    EXPECT_FALSE(f.sinIntercambio);
    EXPECT_EQ(f.fecha, "") << "a field not carried stays empty";
}

// Sends a contact through the same steps as the real queue (build, prepare, insert the message id)
// and reads the result back. Both directions have to change together: a tag renamed or a value
// reformatted on one side only shows up here.
TEST(ContactoRecibido, TheLogAStationSendsReadsBackAsTheSameContact)
{
    TContacto c;
    c.indicativo = "EA4XYZ";
    c.fecha = "2024/03/05";
    c.hora = "07:09";
    c.banda = "40M";
    c.modo = "FT2";
    c.frecuencia = "7.074";
    c.rstEnviado = "-10";
    c.rstRecibido = "-12";
    // The exchange is text, not a number: the leading zeros of 005 have to survive the trip.
    c.intercambioRecibido = "005";
    c.operador = "EA1OP";
    c.locator = "IN80";
    // The comment holds the end mark on purpose. Only its opening bracket is replaced, by one
    // other character, so the text keeps its thirteen characters and still fits a declared length.
    c.comentario = "UNO <EOR> DOS";
    const QString enviado = InsertarMsgId(PrepararMensajeCola(MensajeSincroAlta(c)), NuevoMsgId());
    EXPECT_EQ(ComandoDe(enviado), TComandoEnlace::Log);
    const TContactoRecibido r = ContactoDeLog(MayusculasAscii(enviado));
    EXPECT_EQ(r.indicativo, c.indicativo);
    EXPECT_EQ(r.fecha, c.fecha);
    EXPECT_EQ(r.hora, c.hora);
    EXPECT_EQ(r.banda, c.banda);
    EXPECT_EQ(r.modo, "FT2") << "MFSK with its submode";
    EXPECT_TRUE(r.sinIntercambio);
    EXPECT_EQ(r.frecuencia, c.frecuencia);
    EXPECT_EQ(r.rstEnviado, c.rstEnviado);
    EXPECT_EQ(r.rstRecibido, c.rstRecibido);
    EXPECT_EQ(r.intercambio, "005");
    EXPECT_EQ(r.operador, c.operador);
    EXPECT_EQ(r.locator, c.locator);
    EXPECT_EQ(r.comentario, "UNO [EOR> DOS") << "a comment cannot end the message";
}

TEST_F(Comandos, AContactThatTheLogHoldsIsNeverAddedAgainWhoeverSendsIt)
{
    // Rows must really be written here, because a repeated contact can only be recognised if its
    // first arrival left something in the log.
    host.escribirFila = true;
    auto log = [](const char *call, const char *hora) {
        return MensajeComandoLog("Log", {{"BAND", "20M"},
                                         {"CALL", call},
                                         {"MODE", "SSB"},
                                         {"QSO_DATE", "20240101"},
                                         {"TIME_ON", hora},
                                         {"RST_SENT", "59"},
                                         {"RST_RCVD", "59"}});
    };
    // The steps share one grid and depend on their order: a repeat is YaEstaba only because an
    // earlier step, or the starting log, put the contact there. The first one sends "ea1a" in
    // lower case and still matches row 1. Changing 20M to 40M makes another contact, as the band
    // is part of the key, and leaves the declared length of 3 correct.
    const struct {
        const char *nombre;
        QString mensaje;
        bool remoto;
        TResultadoAplicar esperado;
    } pasos[] = {
        {"a peer's contact of row 1", log("ea1a", "1200"), true, TResultadoAplicar::YaEstaba},
        {"a new contact", log("EA9Z", "1300"), true, TResultadoAplicar::Aplicado},
        {"the new one again (after a restart)", log("EA9Z", "1300"), true, TResultadoAplicar::YaEstaba},
        {"the same minute on another band", log("EA9Z", "1300").replace("20M", "40M"), true,
         TResultadoAplicar::Aplicado},
        {"another program's contact of row 2", log("EA2B", "1201"), false, TResultadoAplicar::YaEstaba},
        {"another program's new contact", log("EA8P", "1400"), false, TResultadoAplicar::Aplicado},
        {"the same again (after a restart)", log("EA8P", "1400"), false, TResultadoAplicar::YaEstaba},
    };
    for (const auto &p : pasos) {
        const int antes = int(host.altas.size());
        EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaTCP_External(p.mensaje, nullptr, p.remoto), p.esperado)
            << p.nombre;
        // A contact already held must stop before the host: altas stays as it was, while an
        // applied one adds exactly one entry.
        EXPECT_EQ(host.altas.size() - antes, p.esperado == TResultadoAplicar::YaEstaba ? 0 : 1) << p.nombre;
    }

    // Without a mode the contact gets the panel's, and is the same contact
    // again under it.
    const QString sinModo = MensajeComandoLog(
        "Log", {{"BAND", "20M"}, {"CALL", "EA8M"}, {"QSO_DATE", "20240101"}, {"TIME_ON", "1500"}});
    // The first copy is stored with the panel's SSB. The next two arrive without a mode as well,
    // so they match only if the panel's mode is filled in before the log is searched.
    for (const TResultadoAplicar esperado :
         {TResultadoAplicar::Aplicado, TResultadoAplicar::YaEstaba, TResultadoAplicar::YaEstaba})
        EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaTCP_External(sinModo, nullptr, false), esperado);

    // An edit moves row 3 to another call: its old contact is new again and
    // the edited one is there.
    Tcp(MensajeComandoLog("EDITAR", {{"CALL", "EA7Q"}, {"ESTE", "3"}, {"CLAVEOLD", ClaveQSO(host.grid, 3)}}));
    // The edit changed only the call, so row 3 keeps 12:02 and this contact is the one now in it.
    // The next line logs the old call at that same minute, which no row holds any longer.
    EXPECT_EQ(Tcp(log("EA7Q", "1202")), TResultadoAplicar::YaEstaba);
    EXPECT_EQ(Tcp(log("EA3C", "1202")), TResultadoAplicar::Aplicado);
    // One trace for each YaEstaba: four in the table of steps, two for the contact without a mode
    // and one for EA7Q.
    EXPECT_EQ(Trazas("DUP").size(), 7);

    // A contact deleted and logged again is a new contact, from a peer or
    // from another program.
    const QString clave = ClaveQSO(host.grid, 1);
    // The key was read once, from row 1, and serves both rounds because it describes the contact
    // and not its place. After the first round the contact sits at the end of the log, hence the
    // check for any row above 0.
    for (const bool remoto : {true, false}) {
        Tcp(Eliminar("0", clave));
        ASSERT_EQ(FilaDeClave(host.grid, clave), -1);
        EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaTCP_External(log("EA1A", "1200"), nullptr, remoto),
                  TResultadoAplicar::Aplicado);
        EXPECT_GT(FilaDeClave(host.grid, clave), 0);
    }
}

TEST_F(Comandos, AContactWithoutCallIsRefusedNeverTheOperatorsTypedCall)
{
    // Refused for good: a slave's copy is acknowledged, not sent for ever.
    EXPECT_EQ(Tcp("<COMMAND:3>Log <parameters:0><BAND:3>20M <EOR>"), TResultadoAplicar::Rechazado);
    // The station's own call in STATION_CALLSIGN must not pass for the contact's: without a CALL
    // field the datagram gives no contact.
    EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaUDP("<STATION_CALLSIGN:4>EA1A <BAND:3>20M <EOR>"),
              TResultadoAplicar::Rechazado);
    EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaUDP("<BAND:3>20M <EOR>"), TResultadoAplicar::NoInsertado);
    EXPECT_TRUE(host.altas.isEmpty());
    // Three messages without a call leave only two traces.
    EXPECT_EQ(Trazas("APL").size(), 2);

    EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaUDP("<call:4>ea9z <mode:3>FT8 <EOR>"),
              TResultadoAplicar::Aplicado);
    // The contact itself is good, but the host cannot insert it. The answer is then NoInsertado
    // and not Rechazado, so the two causes stay apart. The attempt is still recorded, which is why
    // altas holds two entries below.
    host.crearFila = false;
    EXPECT_EQ(Tcp(linktest::MensajeLog("EA8Y")), TResultadoAplicar::NoInsertado);
    ASSERT_EQ(host.altas.size(), 2);
    EXPECT_EQ(host.altas[0].indicativo, "EA9Z");
    EXPECT_TRUE(host.altas[0].sinIntercambio);
    // A text that names no command, or never ended, changes nothing and is
    // not taken, so a slave's copy is never acknowledged.
    EXPECT_EQ(Tcp("<COMMAND:4>LOG <CALL:4>EA1A <EOR>"), TResultadoAplicar::SinComando);
    EXPECT_EQ(Tcp("<COMMAND:3>LOG <CALL:4>EA1A "), TResultadoAplicar::SinComando);
    EXPECT_EQ(Tcp("X <CALL:4>EA1A <MSGID:32>" + QString(32, 'A') + " "), TResultadoAplicar::SinComando);
    EXPECT_EQ(host.altas.size(), 2);
}

TEST_F(Comandos, AContactThatWouldBreakTheLogIsRefusedWithATraceWhoeverSendsIt)
{
    // Each case goes in by five routes: a datagram, another program's Log, a peer's Log, and an
    // edit from each of the two senders. The two call lengths mark the limit: thirteen characters
    // enter and fourteen do not.
    const struct {
        const char *nombre;
        QString call, banda;
        bool externoEntra;
    } casos[] = {
        {"ordinary", "EA1ABC", "20M", true},
        {"no band: the panel's", "EA1ABC", "", true},
        {"13 characters", "EA1ABCD/P/QRP", "40M", true},
        {"bar", "EA1|ABC", "20M", false},
        {"tab", "EA1\tABC", "20M", false},
        {"line break", "EA1\r\nABC", "20M", false},
        {"NUL", QStringLiteral("EA1") + QChar(0) + "ABC", "20M", false},
        {"DEL", QStringLiteral("EA1") + QChar(0x7F) + "AB", "20M", false},
        {"another control character", QStringLiteral("EA1") + QChar(0x1B) + "AB", "20M", false},
        {"tag brackets", "EA1<B>", "20M", false},
        {"one bracket", "EA1>B", "20M", false},
        {"portable and digits", "EA1AB/7", "20M", true},
        {"14 characters", "EA1ABCD/P/QRPX", "20M", false},
        {"band outside the plan", "EA1ABC", "21M", false},
    };
    int rechazados = 0;
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nombre);
        // Counts two refusals for a bad contact, one for the datagram and one for the other
        // program's Log. The ten bad cases give 20, and the peer's Log adds half as many traces
        // under its own wording.
        rechazados += k.externoEntra ? 0 : 2;
        TContactoRecibido c;
        c.indicativo = k.call;
        c.banda = k.banda;
        // The check returns the defect as text, so an empty text means the contact can be taken.
        EXPECT_EQ(DefectoContactoRecibido(c).isEmpty(), k.externoEntra);

        // The host writes no rows in this test, so the same call can be accepted by three routes
        // in turn without ever being found in the log.
        host.altas.clear();
        // Written by hand, with the length taken from the value itself, so that control characters
        // and brackets reach the reader unchanged.
        const QString d = "<CALL:" + QString::number(k.call.size()) + ">" + k.call +
                          " <BAND:" + QString::number(k.banda.size()) + ">" + k.banda + " <MODE:3>SSB <EOR>";
        EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaUDP(d) == TResultadoAplicar::Aplicado, k.externoEntra);
        EXPECT_EQ(host.altas.size(), k.externoEntra ? 1 : 0);
        EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaTCP_External(
                      MensajeComandoLog("Log", {{"CALL", k.call}, {"BAND", k.banda}}), nullptr, false) ==
                      TResultadoAplicar::Aplicado,
                  k.externoEntra);
        // Another station's contact is held to the same rule.
        EXPECT_EQ(Tcp(MensajeComandoLog("Log", {{"CALL", k.call}, {"BAND", k.banda}})),
                  k.externoEntra ? TResultadoAplicar::Aplicado : TResultadoAplicar::Rechazado);
        // So is an edit of a contact, from another program or station.
        for (const bool remoto : {false, true}) {
            // Two rows are used because an accepted case gives both the same call and band. Their
            // times, 12:01 and 12:02, keep the keys apart; on equal keys the second edit would be
            // refused for another reason.
            const int fila = remoto ? 3 : 2;
            const QString antes = host.grid.Cells(kColDistintivo, fila);
            EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaTCP_External(
                          MensajeComandoLog("EDITAR",
                                            {{"CALL", k.call},
                                             {"BAND", k.banda.isEmpty() ? QStringLiteral("40M") : k.banda},
                                             {"ESTE", QString::number(fila)},
                                             {"CLAVEOLD", ClaveQSO(host.grid, fila)}}),
                          nullptr, remoto),
                      k.externoEntra ? TResultadoAplicar::Aplicado : TResultadoAplicar::Rechazado);
            // After a refusal the row must hold what it held before this case, which may be the
            // call left by an earlier accepted one.
            EXPECT_EQ(host.grid.Cells(kColDistintivo, fila), k.externoEntra ? k.call : antes);
        }
    }
    // The refused edits add to neither of these two counts; both come from contacts being added.
    EXPECT_EQ(Trazas("APL").filter("contacto externo rechazado").size(), rechazados);
    EXPECT_EQ(Trazas("APL").filter("contacto de otra estación rechazado").size(), rechazados / 2);
    // An edit that empties the callsign or the band is refused too; a band
    // a peer made up never reaches a row.
    const QString antes = host.grid.Cells(kColBanda, 4);
    // Each edit leaves a field of the key empty, blank or impossible. An added contact may lack a
    // band, but an edit that names the field with no value would wipe what the row has. Since none
    // is applied, the key of row 4 stays the same through the loop.
    for (const TCamposMensaje &campos :
         {TCamposMensaje{{"CALL", " "}}, TCamposMensaje{{"BAND", ""}}, TCamposMensaje{{"BAND", "../X"}},
          TCamposMensaje{{"QSO_DATE", " "}}, TCamposMensaje{{"TIME_ON", ""}}})
        EXPECT_EQ(
            Tcp(MensajeComandoLog(
                "EDITAR", campos + TCamposMensaje{{"ESTE", "4"}, {"CLAVEOLD", ClaveQSO(host.grid, 4)}})),
            TResultadoAplicar::Rechazado);
    EXPECT_EQ(host.grid.Cells(kColBanda, 4), antes);
    EXPECT_EQ(host.grid.Cells(kColDistintivo, 4), "EA4D");
}

// A command as a peer or another program may write it: the values exactly
// as given, tags in them included (our own senders defuse those).
QString Crudo(const QString &nombre, const TCamposMensaje &campos)
{
    QString interior;
    // The length written before each value covers all of it, brackets included, so a reader that
    // goes by length sees one field where a search for tags would see several.
    for (const auto &[etiqueta, valor] : campos)
        interior += adif(etiqueta, valor);
    // The inner fields and their end mark are wrapped as the value of one outer field, so an edit
    // begins with "<COMMAND:6>EDITAR " and goes on with parameters and the length of everything
    // inside.
    return "<COMMAND:" + QString::number(nombre.size()) + ">" + nombre + " " +
           adif("parameters", interior + "<EOR>");
}

TEST_F(Comandos, EveryFieldIsTakenByItsLengthAndMustBeOneATypedContactCouldHave)
{
    host.escribirFila = true;
    const TCamposMensaje base{{"BAND", "20M"},          {"CALL", "EA9Q"},    {"MODE", "SSB"},
                              {"QSO_DATE", "20240101"}, {"TIME_ON", "1300"}, {"RST_SENT", "59"},
                              {"RST_RCVD", "59"}};
    // Gives the base contact with one field changed. A field the base lacks, such as FREQ or
    // COMMENT, is put in front, so a tag hidden in its value comes before the real one and would
    // win if the reader searched the text.
    const auto con = [&](const char *etiqueta, const QString &valor) {
        TCamposMensaje c = base;
        for (auto &[e, v] : c)
            if (e == QLatin1String(etiqueta))
                v = valor;
        if (std::none_of(c.begin(), c.end(),
                         [&](const auto &p) { return p.first == QLatin1String(etiqueta); }))
            c.prepend({QString::fromLatin1(etiqueta), valor});
        return c;
    };
    // Pairs of near values mark the limits: 29 February 2024 exists and the 30th does not; 0000 is
    // a valid time, 2400 and 1260 are not; seconds may follow the minutes. The bar is refused
    // because it separates the parts of a contact's key.
    const struct {
        const char *etiqueta;
        QString valor;
        bool entra;
    } casos[] = {
        {"QSO_DATE", "2025|X<Y", false},
        {"QSO_DATE", "0|<X", false},
        {"QSO_DATE", "20240230", false},
        {"QSO_DATE", "2024013", false},
        {"QSO_DATE", "20240229", true},
        {"TIME_ON", "9<Z|", false},
        {"TIME_ON", "2|<X", false},
        {"TIME_ON", "2400", false},
        {"TIME_ON", "1260", false},
        {"TIME_ON", "235959", true},
        {"TIME_ON", "0000", true},
        {"MODE", "S|B", false},
        {"MODE", "SS|B", false},
        {"MODE", "<CALL:1>X", false},
        {"MODE", "OLIVIA 8/250", true},
        {"FREQ", "<MODE:1>X", false},
        {"FREQ", "7.0 74", true},
        {"FREQ", "14.074", true},
        {"CALL", "", false},
    };
    int fila = 1;
    for (const auto &k : casos) {
        SCOPED_TRACE((QString::fromLatin1(k.etiqueta) + "=" + k.valor).toStdString());
        const int altas = int(host.altas.size());
        // A contact from another station is refused for good, so its slave is
        // acknowledged and stops sending it; so is another program's.
        EXPECT_EQ(Tcp(Crudo("Log", con(k.etiqueta, k.valor))),
                  k.entra ? TResultadoAplicar::Aplicado : TResultadoAplicar::Rechazado);
        EXPECT_EQ(host.altas.size() - altas, k.entra ? 1 : 0);
        // Removes the contact just added, which sits above the entry row. The two accepted FREQ
        // cases differ in frequency only, and that is not part of the key, so without this the
        // second would be answered YaEstaba.
        if (k.entra)
            Tcp(Eliminar("0", ClaveQSO(host.grid, host.grid.RowCount() - 2)));
        // An edit carrying the field changes nothing when it is refused.
        fila = fila % 5 + 1;
        // A copy of the whole row, not just the field under test, to show that a refused edit does
        // not apply its good fields either.
        const GridRow antes = host.grid.RowCells(fila);
        TCamposMensaje campos = con(k.etiqueta, k.valor);
        // The base's call must not travel in the edit. The two accepted FREQ cases edit rows 3 and
        // 4 with the same date, time, band and mode, and with EA9Q in both the second would clash
        // with the first.
        campos.removeIf([](const auto &p) { return p.first == QLatin1String("CALL"); });
        if (QLatin1String(k.etiqueta) == QLatin1String("CALL"))
            continue;
        for (const bool remoto : {true, false}) {
            TCamposMensaje edicion = campos;
            // The key is read again for each sender, because an accepted edit in the first round
            // has already changed it.
            edicion << TCamposMensaje{{"ESTE", QString::number(fila)},
                                      {"CLAVEOLD", ClaveQSO(host.grid, fila)}};
            EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaTCP_External(Crudo("EDITAR", edicion), nullptr, remoto),
                      k.entra ? TResultadoAplicar::Aplicado : TResultadoAplicar::Rechazado);
            if (!k.entra) {
                EXPECT_EQ(host.grid.RowCells(fila), antes);
            }
        }
    }

    // A tag inside a value is part of the value: the comment does not set
    // the mode, and a comment holding CLAVEOLD does not pick the row.
    Tcp(Crudo("Log", con("COMMENT", "<MODE:2>CW <FREQ:3>1.8")));
    ASSERT_FALSE(host.altas.isEmpty());
    EXPECT_EQ(host.altas.last().modo, "SSB");
    EXPECT_EQ(host.altas.last().frecuencia, "");
    EXPECT_EQ(host.altas.last().comentario, "<MODE:2>CW <FREQ:3>1.8");
    const QString clave2 = ClaveQSO(host.grid, 2), clave4 = ClaveQSO(host.grid, 4);
    // The false CLAVEOLD inside the comment names row 2 and comes before the real one, which names
    // row 4. The mode shows which was used: only row 4 may turn to CW.
    EXPECT_EQ(Tcp(Crudo("EDITAR", {{"COMMENT", "<CLAVEOLD:" + QString::number(clave2.size()) + ">" + clave2},
                                   {"MODE", "CW"},
                                   {"ESTE", "4"},
                                   {"CLAVEOLD", clave4}})),
              TResultadoAplicar::Aplicado);
    EXPECT_EQ(host.grid.Cells(kColModo, 4), "CW");
    EXPECT_EQ(host.grid.Cells(kColModo, 2), "SSB");
    // A frequency is kept without the blanks around or inside it.
    Tcp(Crudo("EDITAR", {{"FREQ", " 7.074 "}, {"ESTE", "4"}, {"CLAVEOLD", ClaveQSO(host.grid, 4)}}));
    EXPECT_EQ(host.grid.Cells(kColFrecuencia, 4), "7.074");
}

TEST_F(Comandos, WithoutABandAFrequencyThatIsNoFrequencyInMhzRefusesTheContact)
{
    // A number needs one decimal point at most, no sign and a plausible size in MHz, so 14074000
    // is refused. Having neither band nor frequency is accepted, while a bad frequency is refused
    // even beside a good band.
    const struct {
        const char *frecuencia;
        const char *banda; // "" none
        bool entra;
    } casos[] = {
        {"abc", "", false},     {"0", "", false},     {"14.200.5", "", false}, {"14074000", "", false},
        {"-14.074", "", false}, {"14.074", "", true}, {" 7.100", "", true},    {"", "", true},
        {"abc", "20M", false}, // no number, whatever the band
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.frecuencia);
        TContactoRecibido c;
        c.indicativo = "EA1ABC";
        c.banda = k.banda;
        c.frecuencia = k.frecuencia;
        EXPECT_EQ(DefectoContactoRecibido(c).isEmpty(), k.entra);
        QString d = QStringLiteral("<CALL:6>EA1ABC <MODE:3>SSB <EOR>");
        // An empty frequency leaves the field out altogether instead of sending it with length 0;
        // the band below is treated the same way.
        if (*k.frecuencia)
            d.prepend(QStringLiteral("<FREQ:%1>%2 ").arg(qstrlen(k.frecuencia)).arg(k.frecuencia));
        if (*k.banda)
            d.prepend(QStringLiteral("<BAND:3>%1 ").arg(k.banda));
        host.altas.clear();
        EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaUDP(d) == TResultadoAplicar::Aplicado, k.entra);
        EXPECT_EQ(host.altas.size(), k.entra ? 1 : 0);
    }
    EXPECT_EQ(BandaDeFrecuenciaMhz("14.074"), "20M");
}

TEST_F(Comandos, AnotherProgramsEditsAndDeletionsGoToTheOtherStationsByTheContactsKey)
{
    // The program names rows of this station's grid; the other stations get
    // the contact's key, and the fields the program changed.
    const QString clave2 = ClaveQSO(host.grid, 2), clave3 = ClaveQSO(host.grid, 3);
    aplicador.ProcesarQSODesdeCadenaTCP_External(
        MensajeComandoLog("EDITAR",
                          {{"RST_RCVD", "55"}, {"COMMENT", "nuevo"}, {"FREQ", "14,200"}, {"ESTE", "2"}}),
        nullptr, false);
    aplicador.ProcesarQSODesdeCadenaTCP_External(Eliminar("3", ""), nullptr, false);
    // Both commands named only a row, and each is queued once for the other stations. The keys
    // were read before the commands ran, since after the deletion row 3 holds EA4D.
    ASSERT_EQ(enlace->Cola().size(), 2);
    const QString editar = MayusculasAscii(enlace->Cola()[0].Texto);
    EXPECT_TRUE(editar.startsWith("<COMMAND:6>EDITAR ")) << editar.toStdString();
    // What is sent is the value as applied here, not as received: "14,200" has lost its comma, and
    // its length is given as 5 instead of 6.
    for (const QString &campo :
         QStringList{"<RST_RCVD:2>55", "<COMMENT:5>NUEVO", "<FREQ:5>14200", "<ESTE:1>2",
                     QStringLiteral("<CLAVEOLD:%1>%2").arg(clave2.size()).arg(clave2)})
        EXPECT_TRUE(editar.contains(campo)) << campo.toStdString();
    EXPECT_TRUE(editar.contains("<BAND:3>20M <CALL:4>EA2B <MODE:3>SSB <QSO_DATE:8>20240101 <TIME_ON:4>1201"))
        << "the contact's own fields, as the contact editor sends them";
    EXPECT_FALSE(editar.contains("<EMAIL:"));
    EXPECT_TRUE(
        enlace->Cola()[1].Texto.contains(QStringLiteral("<CLAVEOLD:%1>%2").arg(clave3.size()).arg(clave3)));
    EXPECT_EQ(Llamadas(), (QStringList{"EA1A", "EA2B", "EA4D", "EA5E"}));

    // The queued edit, applied at another station, gives the same row.
    ComandosPrueba otra;
    // The second log is a copy made after the edit, so the next two lines put older values back;
    // otherwise the replay would have nothing to change.
    otra.grid = host.grid;
    otra.grid.SetCell(kColRstR, 2, "59");
    otra.grid.SetCell(kColComentarios, 2, "viejo");
    // The applier now works on the second log. The first host is registered again right after the
    // command, before anything else is processed.
    SetAnfitrionComandos(&otra);
    EXPECT_EQ(Tcp(enlace->Cola()[0].Texto), TResultadoAplicar::Aplicado);
    SetAnfitrionComandos(&host);
    GridRow aqui = host.grid.RowCells(2), alli = otra.grid.RowCells(2);
    // The edit here carried no date: its moment is taken as now, as the
    // contact editor's is not.
    aqui[kColUnix] = alli[kColUnix] = QString();
    EXPECT_EQ(alli, aqui);

    // A peer's change, a refused one and any change while "Sincronizar" is
    // off stay here.
    Tcp(Eliminar("1", ""));
    aplicador.ProcesarQSODesdeCadenaTCP_External(Eliminar("0", "NADA|20240101|1200|20M|SSB"), nullptr, false);
    // With synchronising off, the next deletion still changes this log but is not queued. So the
    // queue keeps its two entries, while EA1A, deleted by a peer, and EA2B, deleted by the
    // program, are both gone.
    anfitrion.sincronizar = false;
    aplicador.ProcesarQSODesdeCadenaTCP_External(Eliminar("1", ""), nullptr, false);
    EXPECT_EQ(enlace->Cola().size(), 2);
    EXPECT_EQ(Llamadas(), (QStringList{"EA4D", "EA5E"}));
}

TEST_F(Comandos, DeleteFindsItsContactByKeyAndNeverFallsBackToTheSendersRow)
{
    const QString clave3 = ClaveQSO(host.grid, 3);
    // The key names row 3, the sender's row number says 5.
    EXPECT_EQ(Tcp(Eliminar("5", clave3)), TResultadoAplicar::Aplicado);
    EXPECT_EQ(Llamadas(), (QStringList{"EA1A", "EA2B", "EA4D", "EA5E"}));
    EXPECT_TRUE(enlace->HayTumba(clave3));
    EXPECT_EQ(anfitrion.paneles.value(4), "QSO eliminado");
    // Four contacts remain, so the selected row is the last of them and not the blank entry row.
    EXPECT_EQ(host.grid.Row(), 4);

    struct Caso {
        QString fila, clave, traza;
    } rechazos[] = {
        {"2", clave3, "fila 0 fuera de rango"}, // the key names no row any more
        {"0", "NADA|20240101|1200|20M|SSB", "fila 0 fuera de rango"},
        {"5", "", "fila 5 fuera de rango"}, // the entry row
        {"-1", "", "fila -1 fuera de rango"},
    };
    // A deletion that finds nothing is still answered Aplicado, unlike an edit that names no
    // contact, which is Rechazado. The log is left alone and only the trace tells that nothing was
    // removed.
    for (const Caso &c : rechazos)
        EXPECT_EQ(Tcp(Eliminar(c.fila, c.clave)), TResultadoAplicar::Aplicado);
    EXPECT_EQ(Llamadas(), (QStringList{"EA1A", "EA2B", "EA4D", "EA5E"}));
    const QStringList trazas = Trazas("DELRX");
    ASSERT_EQ(trazas.size(), 5);
    // The first trace belongs to the deletion that worked, so the refusals start at index 1. A key
    // that names no row is reported as row 0, whatever row the sender gave.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(trazas[i + 1].contains("ELIMINAR rechazado: " + rechazos[i].traza))
            << trazas[i + 1].toStdString();

    // Without a key the row number decides; a contest log is counted again.
    host.concurso = true;
    Tcp(Eliminar("1", ""));
    EXPECT_EQ(Llamadas(), (QStringList{"EA2B", "EA4D", "EA5E"}));
    // Only this deletion was made with the contest showing; the earlier one ran with it hidden and
    // asked for no recount.
    EXPECT_EQ(host.recuentosBorrado, 1);
}

TEST_F(Comandos, EditRewritesTheKeyedContactAndKeepsNameAndAddressUnlessTheCallChanged)
{
    const QString clave2 = ClaveQSO(host.grid, 2);
    auto editar = [&](const QString &call, const QString &este, const QString &clave) {
        return MensajeComandoLog("EDITAR", {{"BAND", "40M"},
                                            {"CALL", call},
                                            {"FREQ", "7,074"},
                                            {"MODE", "FT8"},
                                            {"QSO_DATE", "20240102"},
                                            {"TIME_ON", "0709"},
                                            {"COMMENT", "nuevo"},
                                            {"UNDIPLOM", "ref @ dip+"},
                                            {"ESTE", este},
                                            {"CLAVEOLD", clave}});
    };
    // The key belongs to row 2 while ESTE says 4, so the checks below can tell which of the two
    // was followed.
    Tcp(editar("EA2B", "4", clave2));
    TStringGrid &g = host.grid;
    EXPECT_EQ(g.Cells(kColDistintivo, 2), "EA2B");
    EXPECT_EQ(g.Cells(kColBanda, 2), "40M");
    EXPECT_EQ(g.Cells(kColFrecuencia, 2), "7074");
    EXPECT_EQ(g.Cells(kColModo, 2), "FT8");
    EXPECT_EQ(g.Cells(kColFecha, 2), "2024/01/02");
    EXPECT_EQ(g.Cells(kColUtc, 2), "07:09");
    // The moment is worked out again from the new date and time, read as UTC: 2 January 2024 at
    // 00:00 is 1704153600, and 7 hours 9 minutes add 25740 seconds.
    EXPECT_EQ(g.Cells(kColUnix, 2), "1704179340");
    EXPECT_EQ(g.Cells(kColComentarios, 2), "NUEVO");
    EXPECT_EQ(g.Cells(kColDiplomas, 2), "REF @ DIP+");
    EXPECT_EQ(host.referencias, QStringList{"REF @ DIP+"});
    EXPECT_TRUE(host.panel.isEmpty()) << "the operator's entry panel is left as it was";
    EXPECT_EQ(g.Cells(kColNombre, 2), "Nombre EA2B") << "same station: its name stays";
    EXPECT_EQ(g.Cells(kColDistintivo, 4), "EA4D") << "the sender's row number is not used";
    // The old key got a tombstone, the new one none.
    EXPECT_TRUE(enlace->HayTumba(clave2));
    EXPECT_FALSE(enlace->HayTumba(ClaveQSO(g, 2)));

    host.panel.clear();
    // Only the locator travels, and it is not part of the key, so the contact keeps its identity
    // and the fields not mentioned stay as they are.
    Tcp(MensajeComandoLog("EDITAR", {{"GRIDSQUARE", "in80dk"}, {"ESTE", "2"}, {"CLAVEOLD", ClaveQSO(g, 2)}}));
    EXPECT_EQ(g.Cells(kColLocator, 2), "IN80DK");
    EXPECT_EQ(host.panel, QStringList{"LOC=IN80DK"}) << "the distance label is worked out again";

    Tcp(editar("EA7Q", "2", ClaveQSO(g, 2)));
    EXPECT_EQ(g.Cells(kColDistintivo, 2), "EA7Q");
    // Name and country described EA2B. Under another call they would be wrong, so they are emptied
    // and not carried over.
    EXPECT_EQ(g.Cells(kColNombre, 2), "");
    EXPECT_EQ(g.Cells(kColPais, 2), "");

    // A key that names no row, and no ESTE at all: nothing changes.
    Tcp(editar("EA9Z", "3", "EA2B|20240101|1201|20M|SSB"));
    Tcp(MensajeComandoLog("EDITAR", {{"CALL", "EA9Z"}}));
    EXPECT_EQ(Llamadas(), (QStringList{"EA1A", "EA7Q", "EA3C", "EA4D", "EA5E"}));
    EXPECT_EQ(Trazas("EDITRX").filter("rechazado").size(), 2);
}

TEST_F(Comandos, EditsThatCrossFollowTheMastersOrder)
{
    TStringGrid &g = host.grid;
    // Keys read before any change. Later messages go on using them after the contacts are renamed,
    // as a station would that has not yet heard of the rename.
    const QString clave1 = ClaveQSO(g, 1), clave3 = ClaveQSO(g, 3);
    // ESTE is 0, which is no contact's row, so only the key can lead to the contact.
    auto editar = [](const QString &clave, TCamposMensaje campos) {
        campos << qMakePair(QStringLiteral("ESTE"), QStringLiteral("0"))
               << qMakePair(QStringLiteral("CLAVEOLD"), clave);
        return MensajeComandoLog("EDITAR", campos);
    };
    // An edit that would give EA1A the key of EA2B is refused, from another
    // station or another program, and goes nowhere.
    for (const bool remoto : {true, false})
        EXPECT_EQ(aplicador.ProcesarQSODesdeCadenaTCP_External(
                      editar(clave1, {{"CALL", "EA2B"}, {"TIME_ON", "1201"}}), nullptr, remoto),
                  TResultadoAplicar::Rechazado);
    EXPECT_EQ(Llamadas(), (QStringList{"EA1A", "EA2B", "EA3C", "EA4D", "EA5E"}));
    EXPECT_TRUE(enlace->Cola().isEmpty());
    // Date, band and mode are already equal, so taking the call and time of EA2B would give two
    // rows one key. The trace names the row that holds it.
    EXPECT_EQ(Trazas("EDITRX").filter("es la del QSO de la fila 2").size(), 2);

    // A slave renamed EA3C to EA3X; the master's edit and deletion that
    // name EA3C were ordered before that rename, so they reach EA3X.
    anfitrion.esclavo = true;
    // The rename comes from another program on the slave, so it is both applied here and queued
    // for the master.
    aplicador.ProcesarQSODesdeCadenaTCP_External(editar(clave3, {{"CALL", "EA3X"}}), nullptr, false);
    ASSERT_EQ(enlace->Cola().size(), 1);
    // The key still says EA3C, but the rename is followed and row 3 is found. The edit carries no
    // call, so EA3X stays.
    EXPECT_EQ(Tcp(editar(clave3, {{"COMMENT", "del maestro"}})), TResultadoAplicar::Aplicado);
    EXPECT_EQ(g.Cells(kColDistintivo, 3), "EA3X");
    EXPECT_EQ(g.Cells(kColComentarios, 3), "DEL MAESTRO");
    EXPECT_EQ(Tcp(Eliminar("0", clave3)), TResultadoAplicar::Aplicado);
    EXPECT_EQ(Llamadas(), (QStringList{"EA1A", "EA2B", "EA4D", "EA5E"}));

    // A slave's edit that names a contact the master has renamed since
    // reaches the renamed contact, and the rename stands: the call it
    // carries is the one it had before; the master passes on what it
    // applied, under the contact's key here.
    anfitrion.esclavo = false;
    anfitrion.master = true;
    const QString clave4 = ClaveQSO(g, 3);
    anfitrion.claves[3] = QString(clave4).replace("EA4D", "EA4X");
    aplicador.ProcesarQSODesdeCadenaTCP_External(editar(clave4, {{"CALL", "EA4X"}}), nullptr, false);
    // Read after the rename: this is the contact's key on the master, which later messages must be
    // passed on under.
    const QString claveX = ClaveQSO(g, 3);
    // The comment is new and is taken, while the EA4D it carries is the call from before the
    // master's rename and must not undo it.
    EXPECT_EQ(Tcp(editar(clave4, {{"CALL", "EA4D"}, {"COMMENT", "de un esclavo"}, {"EDICION", "1"}})),
              TResultadoAplicar::Aplicado);
    EXPECT_EQ(g.Cells(kColComentarios, 3), "DE UN ESCLAVO");
    EXPECT_EQ(g.Cells(kColDistintivo, 3), "EA4X");
    const QString reenvio = aplicador.TextoReenvio();
    // The text to pass on is rewritten, not copied: CLAVEOLD becomes the key in use here, and
    // EDICION goes out as 2 where 1 came in.
    EXPECT_TRUE(reenvio.contains(QStringLiteral("<CLAVEOLD:%1>%2").arg(claveX.size()).arg(claveX)) &&
                reenvio.contains("<COMMENT:13>DE UN ESCLAVO") && reenvio.contains("<EDICION:1>2"))
        << reenvio.toStdString();
    // An edit that names no contact is refused, and so passed on to nobody.
    EXPECT_EQ(Tcp(editar("EA0NO|20240101|1200|20M|SSB", {{"COMMENT", "nada"}})),
              TResultadoAplicar::Rechazado);
    // Its deletion was made before the rename reached it: it deletes the
    // renamed contact, and goes on to the other slaves under its key now.
    const QString id(32, 'B');
    EXPECT_EQ(Tcp(InsertarMsgId(Eliminar("0", clave4), id)), TResultadoAplicar::Aplicado);
    EXPECT_EQ(Llamadas(), (QStringList{"EA1A", "EA2B", "EA5E"}));
    // The tombstone goes on the key the contact had when it was removed, not on the older key the
    // message named.
    EXPECT_TRUE(enlace->HayTumba(claveX));
    // The deletion goes on with row 0 and the current key, but keeps the message id it came with.
    EXPECT_EQ(aplicador.TextoReenvio(), InsertarMsgId(MensajeEliminar(0, claveX), id));
}

TEST_F(Comandos, AnAwardsListReplacesTheBoxAndFileAndAMasterPassesItOn)
{
    anfitrion.master = true;
    red.servidor = true;
    ConexionPrueba a, b;
    red.esclavos = {&a, &b};
    // The list is split at the bars, empty entries are dropped and the rest sorted, so "B|A||C|"
    // becomes A, B, C. Giving the connection of a tells the applier who sent it.
    Tcp(MensajeComandoLog("DIPLOMA", {{"DIPLOMAS", "B|A||C|"}}), &a);
    EXPECT_EQ(host.diplomas, (QStringList{"A", "B", "C"}));
    QStringList enArchivo;
    ASSERT_TRUE(LeerDiplomas(&enArchivo));
    EXPECT_EQ(enArchivo, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(anfitrion.paneles.value(4), "Diplomas actualizados");
    // The sender is left out when the list is passed on; the other slave gets it once, rebuilt
    // from the sorted list and not copied from the text received.
    EXPECT_TRUE(a.escrito.isEmpty());
    ASSERT_EQ(b.escrito.size(), 1);
    EXPECT_EQ(CableATexto(b.escrito[0]), MensajeDiploma({"A", "B", "C"}));
    EXPECT_FALSE(CableATexto(b.escrito[0]).contains("MSGID"));
}

TEST_F(Comandos, DisconnectLeavesTheLink)
{
    // Set beforehand, so that finding it false afterwards proves the command cleared it.
    enlace->FSincroConectado = true;
    Tcp(kMensajeDesconectar);
    EXPECT_EQ(host.dejar, 1);
    EXPECT_FALSE(enlace->FSincroConectado);
    EXPECT_EQ(anfitrion.paneles.value(4), "El maestro ha cambiado de log. Desconectado.");
    EXPECT_EQ(anfitrion.avisos,
              QStringList{"Aviso|El maestro ha cambiado de log. El esclavo se ha desconectado.|2"});
    EXPECT_EQ(Trazas("ROL").size(), 1);
}

TEST(FilaDeClave, EmptyBlankAndCaseDifferingKeysFindNothing)
{
    TStringGrid g;
    PrepararRejillaLog(g);
    // Three rows: the heading, one contact and the blank entry row. Only the call is filled in, so
    // the key has empty parts and is still found.
    g.SetRowCount(3);
    g.SetCell(kColDistintivo, 1, "EA1A");
    const QString k = ClaveQSO(g, 1);
    EXPECT_EQ(FilaDeClave(g, k), 1);
    // An empty key must not match the blank entry row. Not found is -1, since 0 is itself a row,
    // the heading.
    EXPECT_EQ(FilaDeClave(g, ""), -1);
    EXPECT_EQ(FilaDeClave(g, "  "), -1);
    // Keys are compared exactly, so a message's text has to be in upper case before its key is
    // looked up.
    EXPECT_EQ(FilaDeClave(g, QString(k).replace("EA1A", "ea1a")), -1);
}

} // namespace
