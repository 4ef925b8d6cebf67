// orvtool's macro verbs end to end: a click of a macro from a file, the
// file read and written back, and the CQ reader over standard input.
#include "orv_test.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

// Starts the real orvtool program for each case and judges it by exit code, standard output and
// standard error. Input files are written byte by byte into a temporary home, so encodings and
// line ends are exactly those under test. Exit code 0 is success, 1 a file that cannot be read and
// 2 wrong arguments. The code starts at -1, which none of the tests expects, so a run that never
// finished cannot pass for a result.
struct Salida {
    int code = -1;
    QByteArray out, err;
};

Salida Orvtool(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(DIGI_ORVTOOL), args);
    p.write(input);
    // Closing the channel gives the program its end of input; a verb that reads standard input to
    // the end would otherwise wait until the timeout.
    p.closeWriteChannel();
    Salida r;
    // A program that did not start or that takes over a minute returns here with code -1 and empty
    // output.
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Each macro is a caption line followed by a text line. The single byte F1 is ñ in Latin-1 and is
// not valid UTF-8, so the file also tests reading without a byte order mark; the expected JSON
// text has the same letter as C3 B1.
QByteArray MacroFile()
{
    QByteArray b;
    b += "CQ TEST\r\n<TX>CQ de <MIINDI><br><AUTO>\r\n";
    b += "Saludo\r\n<LIMPIA><TX><INDI> de <MIINDI> \xF1 <FECHA> <hora><BR><RX>\r\n";
    b += "Tres\r\n<rx>texto <INDI>\r\n";
    return b; // a short file: the rest reads as empty
}

TEST(MacroVerbs, MacroExpandClicksTheMacro)
{
    orvtest::TempHome home;
    const QString kvt = home.file(QStringLiteral("m.kvt"));
    ASSERT_TRUE(orvtest::WriteAll(kvt, MacroFile()));
    // Macro 1 has no RX tag and still reports rx, next to AUTO. Macro 3 shows that a lower-case rx
    // tag stays as plain text, though br and hora work in lower case, and that a TX tag arriving
    // inside the INDI value is inserted as text and does not switch tx on. Macro 12 lies past the
    // end of the file and is empty.
    const struct {
        QStringList args;
        const char *texto;
        bool tx, rx, limpia, autom;
    } casos[] = {
        {{QStringLiteral("1"), QStringLiteral("MIINDI=EA4AAA")}, "CQ de EA4AAA\r\n", true, true, false, true},
        {{QStringLiteral("2"), QStringLiteral("--ahora"), QStringLiteral("2026-03-05T19:08:09"),
          QStringLiteral("INDI=Q1ABC"), QStringLiteral("MIINDI=EA4AAA")},
         " de EA4AAA \xC3\xB1 05/03/2026 19:08:09\r\n",
         true,
         true,
         true,
         false}, // <LIMPIA> empties INDI first
        {{QStringLiteral("3"), QStringLiteral("INDI=<TX>Q1ABC")},
         "<rx>texto <TX>Q1ABC",
         false,
         false,
         false,
         false},
        {{QStringLiteral("12")}, "", false, false, false, false},
    };
    for (const auto &c : casos) {
        const Salida s = Orvtool(QStringList{QStringLiteral("macro-expand"), kvt} + c.args);
        ASSERT_EQ(s.code, 0) << s.err.constData();
        ASSERT_EQ(s.out.count('\n'), 1) << s.out.constData();
        const QJsonObject o = QJsonDocument::fromJson(s.out).object();
        EXPECT_EQ(o.value(QStringLiteral("texto")).toString(), QString::fromUtf8(c.texto)) << c.texto;
        EXPECT_EQ(o.value(QStringLiteral("tx")).toBool(), c.tx) << c.texto;
        EXPECT_EQ(o.value(QStringLiteral("rx")).toBool(), c.rx) << c.texto;
        EXPECT_EQ(o.value(QStringLiteral("limpia")).toBool(), c.limpia) << c.texto;
        EXPECT_EQ(o.value(QStringLiteral("auto")).toBool(), c.autom) << c.texto;
    }
    // A macro number above 12, an unknown field name and a time that cannot be parsed are each
    // refused with code 2 and nothing on standard output.
    for (const QStringList &bad :
         {QStringList{kvt, QStringLiteral("13")},
          QStringList{kvt, QStringLiteral("2"), QStringLiteral("OTRO=1")},
          QStringList{kvt, QStringLiteral("2"), QStringLiteral("--ahora"), QStringLiteral("ayer")}}) {
        const Salida s = Orvtool(QStringList{QStringLiteral("macro-expand")} + bad);
        EXPECT_EQ(s.code, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(s.out.isEmpty());
    }
    const Salida missing =
        Orvtool({QStringLiteral("macro-expand"), home.file(QStringLiteral("no.kvt")), QStringLiteral("1")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.startsWith("No se ha podido leer el fichero de macros"));
}

TEST(MacroVerbs, KvtRoundtripWritesFortyEightLinesInTheSameEncoding)
{
    orvtest::TempHome home;
    const QString in = home.file(QStringLiteral("in.kvt")), out = home.file(QStringLiteral("out.kvt"));
    // Mixes a byte order mark, a bare LF, a CRLF and a lower-case break tag. The literal is split
    // after B1 because the "a" that follows is a hex digit and would be read as part of the
    // escape.
    ASSERT_TRUE(orvtest::WriteAll(in, QByteArray("\xEF\xBB\xBF") + "Se\xC3\xB1"
                                                                   "al\nuno<br>dos\r\n"));
    const Salida s = Orvtool({QStringLiteral("kvt-roundtrip"), in, out});
    ASSERT_EQ(s.code, 0) << s.err.constData();
    const QByteArray b = orvtest::ReadAll(out);
    EXPECT_TRUE(b.startsWith("\xEF\xBB\xBF"
                             "Se\xC3\xB1"
                             "al\r\nuno<BR>dos\r\n\r\n"));
    // Two lines went in; the remaining 46 are written empty, so a short file comes out at full
    // length.
    EXPECT_EQ(b.count("\r\n"), 48);
    // A second trip changes nothing.
    const QString again = home.file(QStringLiteral("again.kvt"));
    ASSERT_EQ(Orvtool({QStringLiteral("kvt-roundtrip"), out, again}).code, 0);
    EXPECT_EQ(orvtest::ReadAll(again), b);
    // Without an output path the verb refuses to run, with code 2.
    EXPECT_EQ(Orvtool({QStringLiteral("kvt-roundtrip"), in}).code, 2);
}

TEST(MacroVerbs, CqCallAnswersEveryLine)
{
    const Salida s = Orvtool({QStringLiteral("cq-call")},
                             "CQ CQ DE Q1ABC Q1ABC K\nQRZ? DE Q1ABC\n\ncq test q3xyz\r\nCQ DE 12AB\n");
    ASSERT_EQ(s.code, 0) << s.err.constData();
    // Five lines in, five out, so answers can be matched to their input by position: a call, an
    // empty line for the one without CQ, another for the blank one, a call in capitals although it
    // came in lower case with a CR, and an empty line for 12AB, which has no callsign shape.
    EXPECT_EQ(s.out, QByteArray("Q1ABC\n\n\nQ3XYZ\n\n"));
}

} // namespace
