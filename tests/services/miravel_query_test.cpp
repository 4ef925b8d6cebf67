// The retrieval query: the band table, the time conversion, the walk over a
// reply, curl against a local HTTP server, curl's failures and the
// diagnostic's text in Form57.
#include "services/miravel_query.h"

#include "orv_test.h"
#include "platform/clock.h"
#include "platform/settings_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// The same text is parsed directly in some tests and served over HTTP in others, so both routes
// can be held to the same eight reports.
QString Fixture()
{
    return QString::fromUtf8(orvtest::ReadAll(
        orvtest::SourceDir() + QStringLiteral("/tests/services/fixtures/reception_reports.xml")));
}

// An HTTP server on its own thread (the query blocks the test's thread
// while curl runs): every request gets the same reply.
class FakeHttp : public QThread
{
  public:
    // When this body runs the members are already built, so the two proxy variables are in the
    // environment and body_ is filled before the new thread reads it.
    explicit FakeHttp(QByteArray body) : body_(std::move(body))
    {
        // (no_proxy below: a proxy of the machine must not stand between
        // curl and this server.)
        start();
        // Blocks until run() has bound its socket and stored the port. Without this wait Port()
        // could still return the initial 0, and a test would build an address with no server
        // behind it.
        ready_.acquire();
    }
    ~FakeHttp() override
    {
        // run() looks at the flag between connections, so an idle server leaves its loop within
        // about 50 ms. The wait is needed because run() uses the members, and a QThread must not
        // be destroyed while its thread is still running.
        stop_ = true;
        wait();
    }
    quint16 Port() const { return port_; }
    // Returns a copy made under the lock, because the server thread may be appending while the
    // test reads.
    QStringList Requests()
    {
        QMutexLocker l(&m_);
        return requests_;
    }

  protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread. No event
        // loop runs here, so accepting, reading and writing are driven by blocking waitFor calls.
        QTcpServer s;
        // Port 0 lets the system pick a free port, so two test runs on one machine do not compete
        // for the same number.
        s.listen(QHostAddress::LocalHost, 0);
        port_ = s.serverPort();
        ready_.release();
        while (!stop_) {
            if (!s.waitForNewConnection(50))
                continue;
            QTcpSocket *c = s.nextPendingConnection();
            QByteArray req;
            // A request can arrive in several pieces, so reading goes on until the blank line that
            // ends the headers, or until two seconds pass with no new data.
            while (!req.contains("\r\n\r\n") && c->waitForReadyRead(2000))
                req += c->readAll();
            {
                // Recorded before the reply is written: once curl has returned with the answer,
                // its request line is already in the list and a test can check Requests() without
                // waiting again.
                QMutexLocker l(&m_);
                requests_ << QString::fromLatin1(req.left(req.indexOf("\r\n")));
            }
            // The length is the byte count of body_, not a count of characters; curl uses it to
            // know when the reply is complete.
            c->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Length: " +
                     QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
            c->waitForBytesWritten(2000);
            c->disconnectFromHost();
            // The socket may already be closed at this point, and Qt warns when asked to wait for
            // the disconnection of an unconnected socket.
            if (c->state() != QAbstractSocket::UnconnectedState)
                c->waitForDisconnected(1000);
            // The socket is a child of the server, so without this it would stay allocated until
            // the server itself goes.
            delete c;
        }
    }

  private:
    // curl inherits these from the test process. Both spellings are set, so it does not matter
    // which one a given curl or proxy setup looks at.
    orvtest::ScopedEnv noProxy_{"no_proxy", QByteArray("127.0.0.1,localhost")};
    orvtest::ScopedEnv noProxyUpper_{"NO_PROXY", QByteArray("127.0.0.1,localhost")};
    QByteArray body_;
    QSemaphore ready_;
    // Written by one thread and read by the other outside the mutex, as is port_, hence the
    // atomics.
    std::atomic<bool> stop_{false};
    std::atomic<quint16> port_{0};
    QMutex m_;
    QStringList requests_;
};

// A stand-in for curl: a shell script.
QString Script(const orvtest::TempHome &home, const QString &name, const QByteArray &body)
{
    // The file name matters to the callers: the error texts name the program by it, as in "sleeper
    // no respondió en 1 s".
    const QString path = home.file(name);
    orvtest::WriteAll(path, "#!/bin/sh\n" + body + "\n");
    // Without the execute bit the system would refuse to start the file, and the test would see a
    // start failure instead of the behaviour scripted in it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct CurlOverride {
    // The override lasts as long as the object, so each test block can put its own program in
    // place and a failed ASSERT that leaves early still undoes it.
    explicit CurlOverride(const QString &p) { SetCurlProgramaForTests(p); }
    ~CurlOverride() { SetCurlProgramaForTests(QString()); }
};

TEST(MiravelBands, QueryBandTableEdges)
{
    // Both ends of a band belong to it: 14350000 is still 20m and 14350001 is not. A frequency
    // outside the table gives an empty name, which here includes 1840000 and 432000000 as well as
    // zero and negative input.
    const std::pair<qint64, const char *> cases[] = {
        {14074000, "20m"}, {14350000, "20m"}, {14350001, ""},   {14000000, "20m"}, {1840000, ""},
        {3500000, "80m"},  {4000000, "80m"},  {5330000, "60m"}, {5406000, "60m"},  {148000000, "2m"},
        {50313000, "6m"},  {0, ""},           {-14074000, ""},  {432000000, ""},
    };
    for (const auto &[hz, band] : cases)
        EXPECT_EQ(TMiravelClient::GetBandFromFrequencyHz(hz), QLatin1String(band)) << hz;
}

TEST(MiravelTime, SecondsSinceTheEpochAsWritten)
{
    EXPECT_EQ(TMiravelClient::DateTimeToUnixXE8(QDateTime(QDate(1970, 1, 1), QTime(0, 0))), 0);
    // 19723 days after the epoch plus 12 hours: 19723 * 86400 + 43200 = 1704110400. The diagnostic
    // tests use this same instant as their present.
    EXPECT_EQ(TMiravelClient::DateTimeToUnixXE8(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC)),
              1704110400);
    // The zone is not looked at: local 12:00 counts as 12:00.
    EXPECT_EQ(TMiravelClient::DateTimeToUnixXE8(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::LocalTime)),
              1704110400);
    // Ties to even.
    EXPECT_EQ(TMiravelClient::DateTimeToUnixXE8(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 500))), 0);
    // 1.5 s goes up to 2 while 0.5 s above goes down to 0; rounding halves upwards would give 1
    // for the first case.
    EXPECT_EQ(TMiravelClient::DateTimeToUnixXE8(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 500))), 2);
    // Dates before the epoch count backwards: one minute before midnight is -60, not an error or a
    // clamp to 0.
    EXPECT_EQ(TMiravelClient::DateTimeToUnixXE8(QDateTime(QDate(1969, 12, 31), QTime(23, 59))), -60);
}

TEST(MiravelReply, EveryReceptionReportAtAnyDepth)
{
    QList<TReceptionReport> l;
    QString err;
    ASSERT_TRUE(TMiravelClient::GetReceptionReportNodes(Fixture(), l, &err)) << err.toStdString();
    // The checks below index up to l[7], so a wrong count has to stop the test here.
    ASSERT_EQ(l.size(), 8);
    EXPECT_EQ(l[0].mode, QStringLiteral("FT8"));
    EXPECT_EQ(l[0].frequency, 14074512);
    // Twenty seconds before 1704110400, which puts this report inside the one-minute window of the
    // diagnostic.
    EXPECT_EQ(l[0].flowStartSeconds, 1704110380);
    EXPECT_EQ(
        l[0].xml,
        QStringLiteral("<receptionReport receiverCallsign=\"EA1ABC\" senderCallsign=\"K1AB\" "
                       "frequency=\"14074512\" flowStartSeconds=\"1704110380\" mode=\"FT8\" sNR=\"-12\"/>"));
    // Upper-case name; a number that is no number reads 0; missing reads 0.
    EXPECT_EQ(l[5].mode, QStringLiteral("FT8"));
    // A bad number does not drop the report from the list. With a start of 0 it simply falls
    // outside a recent time window later on.
    EXPECT_EQ(l[5].flowStartSeconds, 0);
    EXPECT_EQ(l[5].frequency, 0);
    // Parent before child, the parent's text holding the child.
    EXPECT_EQ(l[6].frequency, 3573000);
    // The nested report shows up twice: inside its parent's text here and as its own entry, l[7].
    EXPECT_TRUE(l[6].xml.contains(QStringLiteral("<receptionReport senderCallsign=\"K7AB\"")));
    EXPECT_EQ(l[7].mode, QStringLiteral("FT8-sub"));

    // The list still holds eight entries from the first call, so this also shows that results
    // replace the old content instead of being appended. The error argument may be left out.
    ASSERT_TRUE(TMiravelClient::GetReceptionReportNodes(QStringLiteral("<receptionReports/>"), l));
    EXPECT_TRUE(l.isEmpty());
    EXPECT_FALSE(TMiravelClient::GetReceptionReportNodes(QStringLiteral("<html><body>Error"), l, &err));
    EXPECT_TRUE(err.startsWith(QStringLiteral("Respuesta que no es XML")));
    EXPECT_TRUE(l.isEmpty());
}

TEST(MiravelCurl, QueryThroughCurlFromALocalServer)
{
    orvtest::TempHome home;
    if (CurlPrograma().isEmpty())
        GTEST_SKIP() << "curl no está instalado";
    FakeHttp http(Fixture().toUtf8());
    // The client is not handed an address; it takes the one stored under this key, so the setting
    // has to be written before the client is used. The space and the quotes are there to exercise
    // the encoding.
    grabakey(
        QString(), QStringLiteral("MiravelConsultaURL"),
        QStringLiteral("http://127.0.0.1:%1/query?mode=FT8&receiverCallsign=EA1 \"X\"").arg(http.Port()));
    TMiravelClient c;
    QString err;
    ASSERT_TRUE(c.RawQuery(err)) << err.toStdString();
    EXPECT_EQ(c.LastURL(), c.BaseURL);
    EXPECT_EQ(c.LastResponse(), Fixture());
    // What the URL cannot carry as it is arrives percent-encoded.
    ASSERT_EQ(http.Requests().size(), 1);
    // The space becomes %20 and the quote %22, while ?, & and = keep their role as separators.
    EXPECT_EQ(http.Requests()[0],
              QStringLiteral("GET /query?mode=FT8&receiverCallsign=EA1%20%22X%22 HTTP/1.1"));
}

TEST(MiravelCurl, FailuresOfTheRun)
{
    orvtest::TempHome home;
    QString out, err;
    {
        // No file of this name is created, so the lookup fails before anything is run and the
        // message speaks of the missing package. A missing program given straight to
        // RunProcessCapture, further down, yields a different text.
        CurlOverride o(home.file(QStringLiteral("no-curl")));
        EXPECT_FALSE(CurlGet(QStringLiteral("http://127.0.0.1:1/"), out, err));
        EXPECT_EQ(err, QStringLiteral("No se encuentra curl en el sistema (paquete curl)."));
    }
    {
        // Exit code 6 and nothing on standard error; what it printed is kept.
        CurlOverride o(Script(home, QStringLiteral("c6"), "echo parcial; exit 6"));
        TMiravelClient c;
        EXPECT_FALSE(c.RawQuery(err));
        EXPECT_EQ(err, QStringLiteral("curl devolvió código 6"));
        EXPECT_EQ(c.LastResponse(), QStringLiteral("parcial\n"));
    }
    {
        CurlOverride o(Script(home, QStringLiteral("c7"), "echo 'no resuelve' >&2; exit 7"));
        EXPECT_FALSE(CurlGet(QStringLiteral("http://x/"), out, err));
        // When the program wrote to standard error, that text is the message, line end included,
        // and the exit code 7 is not mentioned.
        EXPECT_EQ(err, QStringLiteral("no resuelve\n"));
    }
    // The arguments reach the program one by one, never through a shell.
    {
        CurlOverride o(Script(home, QStringLiteral("args"), "for a in \"$@\"; do echo \"[$a]\"; done"));
        EXPECT_TRUE(CurlGet(QStringLiteral("http://h/q?a=1;touch x"), out, err)) << err.toStdString();
        // The script prints each argument in its own brackets, so the whole address is seen to
        // arrive as one. The semicolon stays as it is; only the space is encoded.
        EXPECT_EQ(out, QStringLiteral("[-s]\n[--max-time]\n[30]\n[--url]\n[http://h/q?a=1;touch%20x]\n"));
    }
    // An answer without end is cut at its bound, long before the time limit.
    {
        // exec replaces the shell with yes, so stopping the process stops the writer itself.
        // Without it a child could live on and keep the output pipe open.
        CurlOverride o(Script(home, QStringLiteral("sinfin"), "exec yes '<receptionReport/>'"));
        QElapsedTimer reloj;
        reloj.start();
        EXPECT_FALSE(CurlGet(QStringLiteral("http://x/"), out, err));
        EXPECT_EQ(err, QStringLiteral("sinfin dio una respuesta demasiado grande (más de 16 MB)"));
        // Unlike the run that ended with code 6, whose partial output was kept, an oversized
        // answer is dropped whole.
        EXPECT_TRUE(out.isEmpty());
        // curl's own limit is 30 s, so finishing under 20 s shows that the size bound ended the
        // run and not the clock.
        EXPECT_LT(reloj.elapsed(), 20000);
    }
    // A run that does not end is killed at its time limit.
    const QString sleeper = Script(home, QStringLiteral("sleeper"), "exec sleep 30");
    // The script would sleep for 30 s against a limit of 1000 ms, which the message reports as 1
    // s.
    EXPECT_FALSE(RunProcessCapture(sleeper, {}, out, err, 1000));
    EXPECT_EQ(err, QStringLiteral("sleeper no respondió en 1 s"));
    EXPECT_FALSE(
        RunProcessCapture(home.file(QStringLiteral("missing")), {QStringLiteral("a")}, out, err, 1000));
    EXPECT_TRUE(err.startsWith(QStringLiteral("No se pudo ejecutar: "))) << err.toStdString();
}

class MiravelDiagnosticTest : public ::testing::Test
{
  protected:
    MiravelDiagnosticTest()
    {
        orv::SetClockForTests(&clock); // 2024-01-01 12:00 UTC
        // The hook counts the requests to show the form, so the tests need no window on screen.
        SetMostrarForm57ForTests([this](TForm57 *) { ++shown; });
    }
    ~MiravelDiagnosticTest() override
    {
        // Both hooks refer to this object, the clock by pointer and the lambda through this, so
        // they are taken out before the members are destroyed.
        SetMostrarForm57ForTests(nullptr);
        orv::SetClockForTests(nullptr);
    }
    QStringList Memo() const { return w.Memo1->toPlainText().split(QLatin1Char('\n')); }

    orvtest::TempHome home;
    orv::ManualClock clock;
    TForm57 w;
    int shown = 0;
};

TEST_F(MiravelDiagnosticTest, ListsTheFt8ReportsOfTheLastMinute)
{
    if (CurlPrograma().isEmpty())
        GTEST_SKIP() << "curl no está instalado";
    // The memo starts out holding its own name; the exact comparison of the first lines below then
    // proves that the report replaced it.
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("Memo1"));
    FakeHttp http(Fixture().toUtf8());
    const QString url = QStringLiteral("http://127.0.0.1:%1/query").arg(http.Port());
    grabakey(QString(), QStringLiteral("MiravelConsultaURL"), url);
    DiagnosticoMiravel(&w);
    EXPECT_EQ(shown, 1);
    const QStringList m = Memo();
    // The ten fixed lines before the results. The window is the manual clock's 1704110400 minus 60
    // s, giving 1704110340, and both limits are printed.
    const QStringList head = {
        QStringLiteral("URL consultada:"),
        url,
        QString(),
        QStringLiteral("Total <receptionReport> descargados (sin filtrar): 8"),
        QStringLiteral("Filtro modo: mode contiene \"FT8\""),
        QStringLiteral("Filtro banda: (ninguno, todas las bandas)"),
        QStringLiteral("Filtro tiempo: flowStartSeconds entre 1704110340 y 1704110400 (últimos 1 minutos)"),
        QString(),
        QStringLiteral("Resultados <receptionReport> que CUMPLEN TODOS los filtros:"),
        QString(60, QLatin1Char('-')),
    };
    ASSERT_EQ(m.mid(0, head.size()), head);
    // K1AB, K4AB (the window's first second), K6AB and the K7AB inside it.
    const QStringList kept = m.mid(head.size(), 4);
    EXPECT_TRUE(kept[0].contains(QStringLiteral("senderCallsign=\"K1AB\"")));
    EXPECT_TRUE(kept[1].contains(QStringLiteral("senderCallsign=\"K4AB\"")));
    // The start of the line is compared because this parent's text also holds the K7AB child.
    EXPECT_TRUE(kept[2].startsWith(QStringLiteral("<receptionReport senderCallsign=\"K6AB\"")));
    EXPECT_TRUE(kept[3].contains(QStringLiteral("senderCallsign=\"K7AB\"")));
    EXPECT_EQ(m.mid(head.size() + 4),
              QStringList({QString(),
                           QStringLiteral("Total <receptionReport> que cumplen (mode contiene \"FT8\", banda "
                                          "\"\", últimos 1 min): 4")}));
}

TEST_F(MiravelDiagnosticTest, BandFilterAndFailures)
{
    QList<TReceptionReport> l;
    ASSERT_TRUE(TMiravelClient::GetReceptionReportNodes(Fixture(), l));
    TMiravelClient c;
    TFiltroMiravel f;
    f.banda = QStringLiteral("20M");
    // The report is built from its arguments alone: the client has made no query and the present
    // is passed in. Mode and minutes are left at their defaults, which the totals line shows as
    // FT8 and 1.
    const QStringList m = InformeMiravel(c, l, f, 1704110400);
    EXPECT_TRUE(m.contains(QStringLiteral("Filtro banda: 20M")));
    // The band table answers in lower case, so 20M matching shows that case is ignored. Two of the
    // four recent reports remain; K6AB, on 3573000, is in 80m and drops out.
    EXPECT_EQ(m.last(),
              QStringLiteral("Total <receptionReport> que cumplen (mode contiene \"FT8\", banda \"20M\", "
                             "últimos 1 min): 2"));

    // curl missing: the error is shown, not raised.
    {
        CurlOverride o(home.file(QStringLiteral("no-curl")));
        DiagnosticoMiravel(&w);
    }
    EXPECT_EQ(Memo(), InformeErrorMiravel(
                          QStringLiteral("No se encuentra curl en el sistema (paquete curl)."), QString()));
    EXPECT_EQ(Memo()[0], QStringLiteral("ERROR en la consulta:"));
    // A reply that is not XML is shown the same way.
    {
        CurlOverride o(Script(home, QStringLiteral("html"), "echo '<html><body>Busy'"));
        // The run itself succeeds here and the failure comes from the parsing, so the raw reply is
        // available and is added below the message.
        DiagnosticoMiravel(&w);
    }
    EXPECT_EQ(Memo()[0], QStringLiteral("ERROR en la consulta:"));
    EXPECT_TRUE(Memo()[1].startsWith(QStringLiteral("Respuesta que no es XML")));
    EXPECT_EQ(Memo()[2], QStringLiteral("--- LastResponse ---"));
    EXPECT_EQ(Memo()[3], QStringLiteral("<html><body>Busy"));
    // The form is shown for a failed query too, once per call.
    EXPECT_EQ(shown, 2);
}

} // namespace
