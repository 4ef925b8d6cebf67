// Contest scoring and contest definitions driven from a shell: orvtool
// concurso-puntos and cso-importar.
#include "fake_host.h"

#include "logbooks/contest_definition.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/text_codec.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>

namespace
{

struct Salida {
    int code = -1;
    QStringList out, err;
};

Salida Orvtool(const QStringList &args)
{
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    Salida s;
    QProcess p;
    p.start(orvtool, args);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns Salida. After a timeout or a failed start the test has failed but runs
    // on.
    EXPECT_TRUE(p.waitForFinished(60000)) << orvtool.toStdString();
    s.code = p.exitCode();
    // Drops the empty part after the final newline, and with it any blank line in between, so the
    // comparisons see only lines with text.
    s.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    s.err = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return s;
}

QStringList GoldenLines(const std::map<int, QString> &replace)
{
    QStringList l = orv::SplitLines(orv::DecodeText(
        orvtest::ReadAll(orvtest::SourceDir() + "/tests/logbooks/golden/concurso_prueba.cso")));
    for (const auto &[n, text] : replace)
        l[n - 1] = text;
    return l;
}

using ContestOrvtool = LogBookFixture;

} // namespace

// The header cso-importar writes is the one the settings dialog creates
// right after importing the same definition.
TEST_F(ContestOrvtool, CsoImportarWritesTheHeaderTheDialogCreates)
{
    const QString def = home.file("copa.cso");
    // Numeral on and factor 2 both differ from the golden file, so the header comparison covers
    // them.
    ASSERT_TRUE(
        orvtest::WriteAll(def, orv::ToCp1252(orv::JoinLinesCrLf(GoldenLines({{18, "1"}, {23, "2"}})))));
    const QString salida = home.file("COPA.lbh");
    const Salida s = Orvtool({"cso-importar", def, salida, "EA4ABC"});
    ASSERT_EQ(s.code, 0) << s.err.join('\n').toStdString();
    EXPECT_EQ(s.out, QStringList{MensajeAsistenteCso()});

    orv::DialogRecorder rec(orv::BtnYes);
    // The lambda refers to the local def, so the hook is removed as soon as the import is done.
    SetFileDialogHookForTests([&](const QString &, const QString &, bool) { return def; });
    form4->SpeedButton4Click();
    SetFileDialogHookForTests(nullptr);
    // Filled in after the import, so nothing the import puts in the dialog can replace them. COPA
    // is also the base name of the file orvtool writes, while the golden definition calls itself
    // CONCURSO PRUEBA.
    form4->Edit1->setText("COPA");
    form4->Edit2->setText("0");
    form4->Edit3->setText("EA4ABC");
    form4->ListBox1->addItem("EA4ABC");
    form4->SpeedButton1Click();
    ASSERT_TRUE(QFileInfo::exists(logs("COPA.lbh"))) << rec.texts().join('\n').toStdString();
    // Compares the whole header byte by byte. The checks that follow pin single places, counted
    // from 0, so a mistake common to both writers shows up too.
    EXPECT_EQ(orvtest::ReadAll(salida), orvtest::ReadAll(logs("COPA.lbh")));

    QStringList h;
    ASSERT_TRUE(LeerCabecera(salida, &h));
    EXPECT_EQ(h.mid(0, 5), (QStringList{"COPA", "0", "EA4ABC", "1", "EA4ABC"}));
    EXPECT_EQ(h.mid(14, 11), (QStringList{"Si", "2", "1", "1", "3", "", "numeral", "0", "0", "0", "1"}));
    // Bands start at place 52 and modes at 74, and -- stands after the last item: three bands fill
    // 52 to 54, so 55 holds it.
    EXPECT_EQ(h.mid(52, 4), (QStringList{"160M", "40M", "2M", "--"}));
    EXPECT_EQ(h.mid(74, 3), (QStringList{"SSB", "CW", "--"}));
    EXPECT_EQ(h[84], "2");
    EXPECT_EQ(h.mid(90, 2), (QStringList{"1", "2"}));

    const QString malo = home.file("malo.cso");
    ASSERT_TRUE(orvtest::WriteAll(malo, orv::ToCp1252(orv::JoinLinesCrLf(GoldenLines({}).mid(0, 15)))));
    const Salida bad = Orvtool({"cso-importar", malo, home.file("MALO.lbh"), "EA4ABC"});
    EXPECT_EQ(bad.code, 1);
    // This refusal goes to standard output, while concurso-puntos reports its own on standard
    // error; both exit with 1.
    EXPECT_EQ(bad.out, QStringList{"El archivo no es compatible o esta corrupto..."});
    EXPECT_FALSE(QFileInfo::exists(home.file("MALO.lbh")));
}

// The suite has its own name because googletest does not let TEST and TEST_F share one. The tool
// is given only the header's path and takes the log beside it with the same base name, so both
// files must exist before it starts.
TEST(ContestOrvtoolScore, ConcursoPuntosPrintsTheTableAndTheCaption)
{
    orvtest::TempHome home;
    DatosLibroNuevo d;
    d.nombre = "COPA";
    d.indicativo = "EA4ABC";
    d.concurso = "Si";
    d.valores.puntosEa = "2";
    d.valores.puntosDx = "1";
    d.valores.multiDx = "1";
    d.valores.multiMatricula = "3";
    d.valores.distritos = 1;
    d.valores.multiEa = "0";
    d.bandas = {"40M", "20M"};
    d.numeral = true;
    const QString lbh = home.file("COPA.lbh");
    ASSERT_TRUE(EscribirCabecera(lbh, ComponerCabecera(d)));

    TStringGrid log;
    PrepararRejillaLog(log);
    const QStringList contacts[] = {
        // call, band, received report, DXCC (blank: from the shipped prefix table)
        {"EA4XX", "40M", "59 M", ""},
        {"F5AA", "40M", "59", "227"},
        {"W4AA", "20M", "599", "291"},
        {"EA4XX", "20M", "59 M", "281"},
    };
    // Row 0 is the heading and the last row stays free, so four contacts need six rows and sit on
    // rows 1 to 4.
    log.SetRowCount(int(std::size(contacts)) + 2);
    const int cols[] = {kColDistintivo, kColBanda, kColRstR, kColDxcc};
    for (int r = 0; r < int(std::size(contacts)); ++r)
        for (int k = 0; k < 4; ++k)
            log.SetCell(cols[k], r + 1, contacts[r][k]);
    ASSERT_TRUE(orvtest::WriteAll(home.file("COPA.lbk"), EncodeLbk(log.Snapshot())));

    const Salida s = Orvtool({"concurso-puntos", lbh});
    ASSERT_EQ(s.code, 0) << s.err.join('\n').toStdString();
    // On 40M EA4XX gives 2 points and F5AA 1; two entities and registration M give 1 + 1 + 3 = 5.
    // On 20M the points are 1 + 2 = 3, and two entities, the registration and call area W4 give 1
    // + 1 + 3 + 1 = 6. The caption is 6 x 11 = 66.
    EXPECT_EQ(s.out, (QStringList{"B|40M|20M||||||T", "P|3|3||||||6", "M|5|6||||||11", "PUNTOS: 66"}));

    d.concurso = "No";
    ASSERT_TRUE(EscribirCabecera(lbh, ComponerCabecera(d)));
    const Salida no = Orvtool({"concurso-puntos", lbh});
    EXPECT_EQ(no.code, 1);
    EXPECT_EQ(no.err, QStringList{"no es un concurso"});
    EXPECT_TRUE(no.out.isEmpty());
}
