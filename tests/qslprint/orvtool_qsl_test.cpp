// The developer command's card and mail verbs, run as the operator would.
#include "fake_smtp.h"
#include "qsl_test_util.h"

#include "logcore/cie_file.h"
#include "platform/credentials.h"
#include "platform/settings_store.h"

#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTimer>

namespace
{

// Runs the orvtool binary as a child process and checks its exit code, both output streams and the
// files it leaves behind. The fixture gives each test a temporary program folder with a saved
// three-contact log and a card design; Orvtool launches the tool on that folder and hands the
// result back as a Salida. Test and tool share nothing but files, so settings, password and queue
// must be on disk before the launch, and changes to the log show only after loading it again.
struct Salida {
    int rc = -1;
    QString out, err;
};

// Runs orvtool with the program folder `home`; the test's event loop keeps
// running meanwhile (a fake server may have to answer).
Salida Orvtool(const QString &home, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = orvtest::EntornoPrograma(home);
    // The child has to look for secrets where this process stores them: the fixture sets the same
    // value here, and the mail test saves its password before the launch.
    env.insert("ORV_SECRETS", "file");
    env.insert("ORV_CA_FILE", qsltest::Datos("servidor.pem"));
    p.setProcessEnvironment(env);
    QEventLoop bucle;
    // A program that cannot be started emits errorOccurred but never finished, so either signal
    // has to end the loop.
    QObject::connect(&p, &QProcess::finished, &bucle, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &bucle, &QEventLoop::quit);
    QTimer::singleShot(60000, &bucle, &QEventLoop::quit);
    p.start(orvtest::BinDir() + "/orvtool", args);
    bucle.exec();
    // The exit code means nothing after a crash, so -1 is returned and no expected code matches
    // it.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class OrvtoolQslTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    orvtest::ScopedEnv secretos{"ORV_SECRETS", QByteArray("file")};
    QString lbk, prt;

    void SetUp() override
    {
        TStringGrid log;
        // Three contacts make a five-row grid: titles in row 0, contacts in rows 1 to 3, the entry
        // row in row 4.
        qsltest::LlenarLog(log, 3);
        lbk = home.file("contactos.lbk");
        SaveStringGrid(log, lbk);
        TDisenoTarjeta d;
        d.Para = {40, 50, true};
        prt = home.file("diseno.prt");
        ASSERT_TRUE(GuardarDisenoTarjeta(d, prt, FormaDiseno::Corta, kRellenoGuardar));
    }
};

} // namespace

TEST_F(OrvtoolQslTest, CardMakesThePictureThePrintedPageOrTheMailedPicture)
{
    const struct {
        const char *modo, *archivo, *linea;
        QSize tamano;
    } casos[] = {{"--jpeg", "a.jpg", "imagen: 507 x 327\n", {507, 327}},
                 {"--tarjeta", "b.jpg", "imagen: 1654 x 1063\n", {1654, 1063}},
                 {"--pdf", "c.pdf", "pagina: 150 x 100 mm\n", {}}};
    for (const auto &c : casos) {
        const QString salida = home.file(c.archivo);
        const Salida s = Orvtool(home.path(), {"qsl-card", prt, lbk, "2", c.modo, salida});
        EXPECT_EQ(s.rc, 0) << c.modo << s.err.toStdString();
        EXPECT_EQ(s.out, QString::fromLatin1(c.linea));
        // The PDF case leaves its size as {}, an invalid QSize, and that sends it to the header
        // check instead of the image check.
        if (c.tamano.isValid())
            EXPECT_EQ(QImage(salida, "JPG").size(), c.tamano);
        else
            EXPECT_TRUE(orvtest::ReadAll(salida).startsWith("%PDF"));
    }
    // Row 4 is in the grid but is the entry row, so the last row accepted is 3.
    const Salida fuera = Orvtool(home.path(), {"qsl-card", prt, lbk, "4", "--jpeg", home.file("x.jpg")});
    EXPECT_EQ(fuera.rc, 1);
    EXPECT_TRUE(fuera.err.contains("La fila 4 no existe")) << fuera.err.toStdString();
    const Salida roto =
        Orvtool(home.path(), {"qsl-card", home.file("nada.prt"), lbk, "1", "--jpeg", home.file("x.jpg")});
    EXPECT_EQ(roto.rc, 1);
    EXPECT_TRUE(roto.err.contains("nada.prt"));
}

TEST_F(OrvtoolQslTest, MailSendsMarksAndSavesTheRowOrSaysWhyNot)
{
    FakeSmtp servidor(FakeSmtp::Modo::StartTls, qsltest::Datos("servidor.pem"),
                      qsltest::Datos("servidor.key"));
    grabakey(RutaConfig(), "SMTP", "127.0.0.1");
    // The port is known only once the fake server exists, so it is saved after the server is
    // built.
    grabakey(RutaConfig(), "PuertoSMTP", QString::number(servidor.serverPort()));
    grabakey(RutaConfig(), "CorreoSMTP", "ea4xyz@example.com");
    // With the copy off, the contact's address is the only recipient expected below.
    grabakey(RutaConfig(), "RecibirCopiaSMTP", "0");

    // No password is saved yet: the command must refuse before it opens any connection. The same
    // arguments succeed once the password is stored.
    Salida s = Orvtool(home.path(), {"qsl-mail", lbk, "3", prt});
    EXPECT_EQ(s.rc, 1);
    EXPECT_TRUE(s.err.contains("La configuración SMTP está incompleta...")) << s.err.toStdString();
    EXPECT_EQ(servidor.conexiones, 0);

    ASSERT_TRUE(orv::GrabaSecreto("PasswordSMTP", "secreto"));
    s = Orvtool(home.path(), {"qsl-mail", lbk, "3", prt});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, "Enviado a dx3@example.com\n");
    ASSERT_EQ(servidor.sesiones.size(), 1u);
    EXPECT_TRUE(servidor.sesiones[0].tls) << "any other port: STARTTLS, required with a password";
    EXPECT_EQ(servidor.sesiones[0].destinatarios, QStringList{"dx3@example.com"});
    TStringGrid leido;
    LoadStringGrid(leido, lbk, false);
    // Row 3 was mailed and is marked; row 2 keeps the "N" that LlenarLog wrote, so only the sent
    // row changed.
    EXPECT_EQ(leido.Cells(kColQslEnv, 3), "Y");
    EXPECT_EQ(leido.Cells(kColQslVia, 3), "Email");
    EXPECT_EQ(leido.Cells(kColQslEnv, 2), "N");
}

TEST_F(OrvtoolQslTest, LabelsPrintTheQueueOnSheetsOrSayWhyNot)
{
    // Twenty-five stations, one contact each, and the trailing empty row.
    TStringGrid cola(10, 26);
    // Without fixed rows the data starts at row 0: stations fill rows 0 to 24 and row 25 stays
    // empty.
    cola.SetFixedRows(0);
    cola.SetFixedCols(0);
    for (int i = 0; i < 25; ++i)
        cola.SetRowCells(i, {"SI", QStringLiteral("EA%1XX").arg(i), "", "2024/05/01", "12:00", "20M", "FT8",
                             "-05", "PSE", ""});
    const QString cie = home.file("cola.cie");
    ASSERT_TRUE(WriteCieFile(cie, cola));
    const QString pdf = home.file("etiquetas.pdf");

    Salida s =
        Orvtool(home.path(), {"qsl-labels", cie, "0", pdf, "--indicativo", "ea4xyz", "--mensaje", "73!"});
    EXPECT_EQ(s.rc, 0) << s.err.toStdString();
    EXPECT_EQ(s.out, "25 etiquetas en 2 páginas\n");
    EXPECT_TRUE(orvtest::ReadAll(pdf).startsWith("%PDF"));

    // From the second position 23 fit on one sheet; a 3-contact model
    // groups nothing here (one contact per station).
    cola.SetRowCount(24);
    // Cut to 24 rows, the grid would end in a station; blanking row 23 restores the trailing empty
    // row and leaves 23 stations, rows 0 to 22.
    cola.SetRowCells(23, GridRow(10));
    ASSERT_TRUE(WriteCieFile(cie, cola));
    s = Orvtool(home.path(), {"qsl-labels", cie, "1", pdf, "--inicio", "2"});
    EXPECT_EQ(s.out, "23 etiquetas en 1 páginas\n") << s.err.toStdString();

    const struct {
        QStringList args;
        const char *error;
    } fallos[] = {
        {{"qsl-labels", cie, "15", pdf}, "de 0 a 14"},
        {{"qsl-labels", cie, "4", pdf, "--inicio", "45"}, "va de 1 a 44"},
        {{"qsl-labels", home.file("nada.cie"), "0", pdf}, "nada.cie"},
    };
    // The numeric cases sit one past the limit, 15 against 14 and 45 against 44, and the queue
    // file is valid, so only the argument can be refused.
    for (const auto &f : fallos) {
        s = Orvtool(home.path(), f.args);
        EXPECT_EQ(s.rc, 1) << f.error;
        EXPECT_TRUE(s.err.contains(QString::fromUtf8(f.error))) << s.err.toStdString();
        EXPECT_TRUE(s.out.isEmpty());
    }
    // Without the output path the command line itself is incomplete, which gives 2 rather than the
    // 1 of a command that fails.
    EXPECT_EQ(Orvtool(home.path(), {"qsl-labels", cie, "0"}).rc, 2);
}
