// The upload of one contact to eQSL and MyeQSL: the record byte for byte,
// the reply parsers, and uploads against the fake service over HTTPS that
// mark their own contact however the log moved meanwhile.
#include "eqsl_test_support.h"

#include "logcore/log_order.h"
#include "services/eqsl/eqsl_upload.h"
#include "services/eqsl/myeqsl.h"

#include <QUrl>
#include <QUrlQuery>

using namespace eqsltest;

namespace
{

TStringGrid Log(const QList<Qso> &qsos)
{
    TStringGrid g(30, 2);
    PonerLog(g, qsos);
    return g;
}

// The ADIFdata value of a logged upload request, decoded.
QString RegistroDePeticion(const QString &ruta)
{
    // The fake logs only path and query. A made-up scheme and host in front turn them into a full
    // address that QUrl can split.
    const QUrlQuery q(QUrl(QStringLiteral("https://x") + ruta).query());
    return q.queryItemValue(QStringLiteral("ADIFdata"), QUrl::FullyDecoded);
}

} // namespace

// FT2 is sent as mode MFSK with submode FT2, while SSB goes without a submode. Lengths count
// characters, not UTF-8 bytes: "a&b+c ñ" is 7, although its last letter takes two bytes. The
// received report does not appear in the record.
TEST(EqslRecord, ByteExactFieldsModesAndLengths)
{
    struct Caso {
        Qso qso;
        QString comentario;
        QString esperado;
    } casos[] = {
        {{QStringLiteral("00001"), QStringLiteral("EA4ZZ"), QStringLiteral("10:05"),
          QStringLiteral("2024/03/09"), QStringLiteral("20M"), QStringLiteral("FT2"), QStringLiteral("-10")},
         QStringLiteral("Tnx QSO 73"),
         QStringLiteral(
             "upload <adIF_ver:5>2.1.9 <EQSL_USER:5>EA1XX <EQSL_PSWD:6>se#r%t <PROGRAMID:11>Orv Desktop "
             "<BAND:3>20M <CALL:5>EA4ZZ <MODE:4>MFSK <SUBMODE:3>FT2 <QSO_DATE:8>20240309 <TIME_ON:4>1005 "
             "<RST_SENT:3>-10 <QSLMSG:10>Tnx QSO 73 <EOR>")},
        {{QStringLiteral("00002"), QStringLiteral("F/EA4ZZ"), QStringLiteral("23:59"),
          QStringLiteral("2023/12/31"), QStringLiteral("70CM"), QStringLiteral("SSB"), QStringLiteral("59")},
         QStringLiteral("a&b+c ñ"),
         QStringLiteral(
             "upload <adIF_ver:5>2.1.9 <EQSL_USER:5>EA1XX <EQSL_PSWD:6>se#r%t <PROGRAMID:11>Orv Desktop "
             "<BAND:4>70CM <CALL:7>F/EA4ZZ <MODE:3>SSB <QSO_DATE:8>20231231 <TIME_ON:4>2359 "
             "<RST_SENT:2>59 <QSLMSG:7>a&b+c ñ <EOR>")},
    };
    for (const Caso &c : casos) {
        const TStringGrid g = Log({c.qso});
        const QString registro =
            RegistroEQSL(QStringLiteral("EA1XX"), QStringLiteral("se#r%t"), g, 1, c.comentario);
        EXPECT_EQ(registro, c.esperado);
        const QString url = UrlSubidaEQSL(QStringLiteral("https://h"), registro);
        ASSERT_TRUE(url.startsWith(
            QLatin1String("https://h/qslcard/importADIF.cfm?ADIFdata=upload%20%3CadIF_ver%3A5%3E")));
        // Nothing of the record can leave its value: no "&", "#", "+", "%"
        // or blank but as escapes.
        const QString query = url.mid(url.indexOf(QLatin1Char('?')) + 1);
        // The percent sign is not in this list because the escapes themselves need it; the
        // decoding below covers it.
        for (const QChar ch :
             {QLatin1Char('&'), QLatin1Char('#'), QLatin1Char('+'), QLatin1Char(' '), QLatin1Char('<')})
            EXPECT_FALSE(query.contains(ch)) << qPrintable(query);
        // Skips the nine characters of "ADIFdata=". Decoding the rest must give back the same
        // record, including the "#" and "%" of the password.
        EXPECT_EQ(QUrl::fromPercentEncoding(query.mid(9).toUtf8()), registro);
    }
}

TEST(EqslReplies, ParserTables)
{
    const struct {
        const char *respuesta;
        int aceptados;
    } numeros[] = {
        {"Result: 1 out of 1 records added", 1},
        {"Result: 12 out of 12 records added", 12},
        {"Result: 0 out of 1 records added", 0},
        {"Warning: Y=2024 Bad record: Duplicate<BR>Result: 0 out of 1 records added", 0},
        {"<b>37</b> out of 40", 37},
        {"no count here", 0},
        {"nothing before out of", 0},
        {"", 0},
        {"99999999999999 out of", 0},
    };
    // The count is the number before "out of", even with a tag between them, as in "<b>37</b> out
    // of 40". Text without a number there gives 0, and so does a number too large for an int.
    for (const auto &n : numeros)
        EXPECT_EQ(AceptadosEQSL(QString::fromUtf8(n.respuesta)), n.aceptados) << n.respuesta;

    // The error text starts at "Error:", leaving out what precedes it, and stops at the next tag
    // or line break.
    EXPECT_EQ(TextoErrorEQSL(QStringLiteral("<HTML>Error: No match on eQSL_User/eQSL_Pswd<BR>more")),
              QStringLiteral("Error: No match on eQSL_User/eQSL_Pswd"));
    EXPECT_EQ(TextoErrorEQSL(QStringLiteral("x Error: bad date\r\nline two")),
              QStringLiteral("Error: bad date"));
    // "Error:" and 400 letters make 406 characters, of which 300 are kept.
    EXPECT_EQ(TextoErrorEQSL(QStringLiteral("Error:") + QString(400, QLatin1Char('x'))).size(), 300);
    EXPECT_EQ(TextoErrorEQSL(QStringLiteral("all fine")), QString());

    for (const char *t : {"Error: No match on eQSL_User/eQSL_Pswd", "Error: Missing eQSL_User",
                          "Missing eQSL_Pswd", "Multiple accounts match eQSL_User"})
        EXPECT_TRUE(CredencialesEQSLRechazadas(QString::fromUtf8(t))) << t;
    // The phrases are matched with their letter case: the lower-case form of a refusal is not
    // recognised, and neither is an error about something else.
    for (const char *t : {"Error: Bad date", "no match on eqsl_user", ""})
        EXPECT_FALSE(CredencialesEQSLRechazadas(QString::fromUtf8(t))) << t;
}

// A log of three contacts, saved to a real file, with an eQSL access stored and the fake service
// behind it. At the start the row of a contact equals its number.
class EqslUpload : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The skip leaves SetUp here, so the log, the file name and the access below are not set
        // in that case.
        if (!fake.Ok())
            GTEST_SKIP() << "sin servidor de pruebas";
        // The second contact has the earliest date, so sorting by date in either direction moves
        // it out of the middle row.
        PonerLog(host.grid, {{QStringLiteral("00001"), QStringLiteral("EA4AA"), QStringLiteral("10:00"),
                              QStringLiteral("2024/01/02"), QStringLiteral("20M"), QStringLiteral("SSB")},
                             {QStringLiteral("00002"), QStringLiteral("DL1BB"), QStringLiteral("11:00"),
                              QStringLiteral("2024/01/01"), QStringLiteral("40M"), QStringLiteral("FT2")},
                             {QStringLiteral("00003"), QStringLiteral("G3CC"), QStringLiteral("12:00"),
                              QStringLiteral("2024/01/03"), QStringLiteral("11M"), QStringLiteral("FM")}});
        host.archivo = entorno.Logs(QStringLiteral("prueba.lbk"));
        // The password contains "&" and "#", which would break the request if they were sent
        // unescaped.
        GuardarAccesoEQSLPrueba(QStringLiteral("EA1XX"), QStringLiteral("p&ss#1"));
    }

    // Reads the file again instead of the grid, which shows that a mark was saved and not just
    // displayed.
    QString Guardado(int col, int fila)
    {
        TStringGrid leido(0, 0);
        LoadStringGrid(leido, host.archivo, false);
        return leido.Cells(col, fila);
    }

    // The order of these members matters. The environment needs the fake and the installer needs
    // the host; destruction runs backwards, so the worker threads are waited for while host,
    // folder and server still exist.
    FakeClub fake;
    EntornoEqsl entorno{fake};
    FakeEqslHost host;
    HostInstalado instalado{host};
};

TEST_F(EqslUpload, AcceptedReplyMarksItsOwnContactAfterASort)
{
    // The delay keeps the reply back long enough for the sort below to happen first.
    fake.Ruta(QStringLiteral("GET /qslcard/importADIF.cfm"), 200,
              "<HTML>Result: 1 out of 1 records added<BR></HTML>",
              QJsonObject{{QStringLiteral("delay"), 0.4}});
    // An empty comment makes the upload use its default text, which is checked at the end of the
    // test.
    EnviarleeQSL1Proc(2, QString());
    // While the request waits, the operator sorts the log by date.
    Sortgrid(host.grid, kColFecha, 1);
    // If the contact were still in row 2, marking by the old row number would pass too and the
    // test would prove nothing.
    ASSERT_NE(FilaDe(host.grid, QStringLiteral("00002")), 2);
    // The mark, the panel text and the save come with the reply, so nothing can be checked before
    // the threads have finished.
    ASSERT_TRUE(EsperarHilosServicio(20000));

    const int fila = FilaDe(host.grid, QStringLiteral("00002"));
    EXPECT_EQ(host.grid.Cells(kColEqslEn, fila), QStringLiteral("Y"));
    EXPECT_EQ(host.grid.Cells(kColQslVia, fila), QStringLiteral("Digital"));
    for (const QString &otro : {QStringLiteral("00001"), QStringLiteral("00003")})
        EXPECT_EQ(host.grid.Cells(kColEqslEn, FilaDe(host.grid, otro)), QStringLiteral("N"));
    EXPECT_EQ(host.Panel(3), QStringLiteral("eQSL: enviado a DL1BB"));
    // The file was written after the sort, so the contact has the same row there as in the grid.
    EXPECT_EQ(Guardado(kColEqslEn, fila), QStringLiteral("Y"));
    EXPECT_EQ(host.avisosEQSL, 1);

    // The request carried the row's contact with the row menu's comment,
    // every value escaped.
    const QList<clubtest::Peticion> pet = fake.Peticiones();
    ASSERT_EQ(pet.size(), 1);
    // Looks at the raw path, before decoding: "&" has become %26 and "#" has become %23.
    EXPECT_TRUE(pet[0].ruta.contains(QLatin1String("p%26ss%231"))) << qPrintable(pet[0].ruta);
    const QString registro = RegistroDePeticion(pet[0].ruta);
    EXPECT_TRUE(registro.contains(QLatin1String("<EQSL_PSWD:6>p&ss#1 "))) << qPrintable(registro);
    EXPECT_TRUE(registro.contains(QLatin1String("<MODE:4>MFSK <SUBMODE:3>FT2 ")));
    EXPECT_TRUE(registro.endsWith(QLatin1String("<QSLMSG:26>Thank You for this QSO, 73 <EOR>")));
}

// A duplicate still marks the contact, although the service accepted 0 records, because it already
// holds that contact. Refused credentials open the external services window once. An HTTP error is
// shown in the panel as a missing connection.
TEST_F(EqslUpload, RepliesThatAreNotAcceptance)
{
    const struct {
        int status;
        const char *cuerpo;
        const char *panel;
        bool marca;
        int servicios;
    } casos[] = {
        {200, "Result: 0 out of 1 records added<BR>Duplicate", "eQSL: duplicado", true, 0},
        {200, "Error: No match on eQSL_User/eQSL_Pswd", "eQSL: credenciales incorrectas", false, 1},
        {200, "Result: 0 out of 1 records added<BR>Error: bad band", "eQSL: error", false, 0},
        {500, "Internal error", "eQSL: sin conexión", false, 0},
    };
    for (const auto &c : casos) {
        // The cases share row 1, and the first one leaves it marked. Without this reset its "Y"
        // would carry over to the cases that expect "N".
        host.grid.SetCell(kColEqslEn, 1, QStringLiteral("N"));
        host.serviciosEQSL = 0;
        fake.Ruta(QStringLiteral("GET /qslcard/importADIF.cfm"), c.status, c.cuerpo);
        EnviarleeQSL1Proc(1, QStringLiteral("x"));
        // The thread has to end before the next turn changes the reply and clears the mark.
        ASSERT_TRUE(EsperarHilosServicio(20000));
        EXPECT_EQ(host.Panel(3), QString::fromUtf8(c.panel)) << c.cuerpo;
        EXPECT_EQ(host.grid.Cells(kColEqslEn, 1), c.marca ? QStringLiteral("Y") : QStringLiteral("N"))
            << c.cuerpo;
        EXPECT_EQ(host.serviciosEQSL, c.servicios) << c.cuerpo;
    }
    // Relies on the HTTP 500 case being the last of the table.
    EXPECT_TRUE(host.respuestasEQSL.constLast().startsWith(QLatin1String("ERROR: HTTP 500")));
}

TEST_F(EqslUpload, NothingSentWithoutAccessConnectionOrContact)
{
    host.internet = false;
    EnviarleeQSL1Proc(1, QString());
    EXPECT_EQ(host.Panel(3), QStringLiteral("eQSL: sin conexión"));
    host.internet = true;
    // Three contacts take rows 1 to 3, so row 4 is the blank one and there is nothing to send.
    EnviarleeQSL1Proc(4, QString()); // the entry row
    // A user without a password counts as not configured, and the next attempt opens the services
    // window.
    GuardarAccesoEQSLPrueba(QStringLiteral("EA1XX"), QString());
    EnviarleeQSL1Proc(1, QString());
    EXPECT_EQ(host.Panel(3), QStringLiteral("eQSL: sin configurar"));
    EXPECT_EQ(host.serviciosEQSL, 1);
    // Waits before reading the request list, so that a thread started by mistake would have had
    // time to show up in it.
    EXPECT_TRUE(EsperarHilosServicio(5000));
    EXPECT_TRUE(fake.Peticiones().isEmpty());
}

TEST_F(EqslUpload, OfflineServiceIsReportedAndMarksNothing)
{
    // Replaces the fake's address with a local port where no server is expected, so the connection
    // itself fails instead of returning an HTTP status.
    grabakey(RutaConfig(), QStringLiteral("eQSLURL"), QStringLiteral("https://127.0.0.1:1"));
    EnviarleeQSL1Proc(1, QString());
    ASSERT_TRUE(EsperarHilosServicio(20000));
    EXPECT_EQ(host.Panel(3), QStringLiteral("eQSL: sin conexión"));
    EXPECT_EQ(host.grid.Cells(kColEqslEn, 1), QStringLiteral("N"));
    // With no mark set there is nothing to save.
    EXPECT_EQ(host.guardados, 0);
}

TEST_F(EqslUpload, ReplyForADeletedContactMarksNoOther)
{
    fake.Ruta(QStringLiteral("GET /qslcard/importADIF.cfm"), 200, "Result: 1 out of 1 records added",
              QJsonObject{{QStringLiteral("delay"), 0.4}});
    EnviarleeQSL1Proc(1, QString());
    // The deletion moves contact 00002 up into row 1 while the reply for 00001 is pending. Marking
    // by row number would now give the mark to the wrong contact.
    DeleteRow(host.grid, 1);
    ASSERT_TRUE(EsperarHilosServicio(20000));
    for (int r = 1; r <= host.grid.RowCount() - 2; ++r)
        EXPECT_EQ(host.grid.Cells(kColEqslEn, r), QStringLiteral("N"));
    // The upload itself succeeded, so the panel says so, but without a call because the contact is
    // no longer in the log.
    EXPECT_EQ(host.Panel(3), QStringLiteral("eQSL: enviado"));
    EXPECT_EQ(host.guardados, 0);
}

// Adds a MyeQSL session, user and comment to the same log and fake service.
class MyeqslUpload : public EqslUpload
{
  protected:
    void SetUp() override
    {
        EqslUpload::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested here
        // before going on.
        if (IsSkipped())
            return;
        // The token is a global that outlives the fixture; TearDown clears it so that the next
        // test does not inherit a session.
        TokenMyeQSL = QString(32, QLatin1Char('t'));
        grabakeys({{QStringLiteral("MyeQSLUser"), QStringLiteral("30AT001")},
                   {QStringLiteral("MyeQSLComment"), QStringLiteral("73 de 30AT001")}});
    }
    void TearDown() override { TokenMyeQSL.clear(); }
};

TEST_F(MyeqslUpload, ReplyIsCheckedAgainstItsOwnCode)
{
    // Both uploads are prepared before either is sent. The shared code then belongs to b, so a
    // reply to a can be recognised only by the code kept in a itself.
    const auto a = PrepararEnvioMyeQSL(3, QStringLiteral("tnx & 73"));
    const auto b = PrepararEnvioMyeQSL(1, QStringLiteral("otro"));
    // Both results can be empty, and they are dereferenced from here on.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(CodigoEnvioMyeQSL, b->codigo);

    // The query: every value escaped, the log's own mode, date and time
    // without separators.
    const QUrlQuery q(QUrl(a->url).query());
    EXPECT_TRUE(a->url.startsWith(fake.Url() + QStringLiteral("/remote/addqso2.php?c=30AT001&s=")));
    // Unescaped, the ampersand would end the comment after "tnx ".
    EXPECT_EQ(q.queryItemValue(QStringLiteral("co"), QUrl::FullyDecoded), QStringLiteral("tnx & 73"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("in")), QStringLiteral("G3CC"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("da")), QStringLiteral("20240103"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("ut")), QStringLiteral("1200"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("mo")), QStringLiteral("FM"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("fr")), QStringLiteral("14.200"));
    // The request carries the upload's own code, and a reply that repeats it is the confirmation.
    // The fake is told below to echo this parameter.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("fc")), a->codigo);

    // The older upload's reply arrives after the newer one was sent: it
    // still confirms its own card, and only that one.
    fake.Ruta(QStringLiteral("GET /remote/addqso2.php"), 200, QByteArray(),
              QJsonObject{{QStringLiteral("echo"), QStringLiteral("fc")}});
    QString respuesta, error;
    // Called directly, so the request runs on the test's thread. The test can then hand over the
    // reply itself, in the order it wants, without waiting.
    TEnvioGETThread::Execute(*a, respuesta, error);
    EXPECT_EQ(respuesta, a->codigo);
    ResultadoEnvioQSL(*a, respuesta, error);
    EXPECT_EQ(host.grid.Cells(kColEqslEn, 3), QStringLiteral("Y"));
    EXPECT_EQ(host.grid.Cells(kColQslVia, 3), QStringLiteral("Digital"));
    // Row 1 belongs to the newer upload, whose reply has not been handled, so it stays unmarked.
    EXPECT_EQ(host.grid.Cells(kColEqslEn, 1), QStringLiteral("N"));
    EXPECT_EQ(host.avisosMyeQSL, 1);
    EXPECT_EQ(Guardado(kColEqslEn, 3), QStringLiteral("Y"));

    const QList<clubtest::Peticion> pet = fake.Peticiones();
    ASSERT_FALSE(pet.isEmpty());
    EXPECT_EQ(pet.constLast().cabeceras.value(QStringLiteral("user-agent")), QStringLiteral("HTTPUserAgent"));
}

TEST_F(MyeqslUpload, AnyOtherReplyMarksNothing)
{
    const auto a = PrepararEnvioMyeQSL(3, QStringLiteral("x"));
    ASSERT_TRUE(a);
    // The comparison is exact: the right code followed by a line break is refused as well, as are
    // an error text and an empty reply.
    for (const QString &r : {a->codigo + QLatin1Char('\n'), QStringLiteral("ERROR Session"), QString()}) {
        ResultadoEnvioQSL(*a, r, QString());
        EXPECT_EQ(host.grid.Cells(kColEqslEn, 3), QStringLiteral("N")) << qPrintable(r);
    }
    // Here the error argument is filled in, and that is what makes the panel report a missing
    // connection.
    ResultadoEnvioQSL(*a, QStringLiteral("ERROR: sin red"), QStringLiteral("sin red"));
    EXPECT_EQ(host.Panel(3), QStringLiteral("MyeQSL: sin conexión"));
    // A text put into the reply box by anything but a reply confirms
    // nothing either.
    Memo2Change(a->codigo);
    EXPECT_EQ(host.grid.Cells(kColEqslEn, 3), QStringLiteral("N"));
    EXPECT_EQ(host.avisosMyeQSL, 0);
}

TEST_F(MyeqslUpload, WithoutSessionTheServicesDialogOpensUnlessTheAddOptionIsOn)
{
    TokenMyeQSL.clear();
    // Without a token nothing is prepared, so the result is empty, and the services dialog opens
    // once.
    EXPECT_FALSE(PrepararEnvioMyeQSL(3, QStringLiteral("x")));
    EXPECT_EQ(host.dialogoServicios, 1);
    host.opcionMyeQSL = true;
    EXPECT_FALSE(PrepararEnvioMyeQSL(3, QStringLiteral("x")));
    // The count is still 1: with the option on, the second attempt also gives nothing but opens no
    // dialog.
    EXPECT_EQ(host.dialogoServicios, 1);
}
