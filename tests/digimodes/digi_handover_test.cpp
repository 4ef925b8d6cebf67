// The whole program: a contact worked in the digital modes window reaches
// the open log book's contact file with the heard station's data, and its
// reception report reaches a collector on the loopback.
#include "../logbooks/fake_host.h"
#include "../mainwindow/shell_fixture.h"
#include "digi_qso_process.h"

#include "digimodes/digi_entrega.h"
#include "digimodes/digimodes_window.h"
#include "logbooks/log_header.h"
#include "logbooks/open_log_book.h"
#include "mainwindow/placeholders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QProcess>
#include <QPushButton>
#include <QUdpSocket>

namespace
{

// Runs the whole program on a temporary home and follows one contact from the digital modes window
// through the main form into the book's contact file and, as a datagram, to a local collector.
// SetUp() needs its order: the collector's port goes into the configuration, the configuration
// must be there before the program starts, and both book files before AbreLog(). The command-line
// test makes the same journey in a separate process, so it judges the result by exit code, output,
// file and datagram.
class EntregaPrograma : public ProgramaTest
{
  protected:
    void SetUp() override
    {
        ProgramaTest::SetUp();
        ASSERT_TRUE(colector.bind(QHostAddress::LocalHost, 0));
        ConfigCompleta({QStringLiteral("MiravelHost=127.0.0.1"),
                        QStringLiteral("MiravelPuerto=%1").arg(colector.localPort()),
                        QStringLiteral("Antena=Dipolo")});
        ASSERT_TRUE(Arrancar());
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("logs"))));
        ASSERT_TRUE(EscribirCabecera(
            home.file(QStringLiteral("logs/DIGI.lbh")),
            BookHeader(QStringLiteral("DIGI"), QStringLiteral("EA1ABC"), {QStringLiteral("EA1ABC")})));
        ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("logs/DIGI.lbk")),
                                      fakelbk::Encode(fakelbk::EmptyLog())));
        QString error;
        ASSERT_TRUE(AbreLog(QStringLiteral("DIGI"), &error)) << error.toStdString();
        ASSERT_NE(Form11_64, nullptr);
        // Forgets dialogs from start-up and from opening the book, so a later check sees those of
        // the contact alone.
        rec.requests.clear();
    }
    void Escribir(QLineEdit *campo, const QString &texto)
    {
        campo->setText(texto);
        // setText() sends no key events, so the callsign handler is called by hand; through it the
        // main window's Edit1 receives the callsign.
        if (campo == Form11_64->Edit2)
            Form11_64->Edit2KeyUp();
    }

    QUdpSocket colector;
};

} // namespace

TEST_F(EntregaPrograma, ContactReachesTheLogBookAndTheCollector)
{
    TForm11_64 &d = *Form11_64;
    d.show();
    ASSERT_TRUE(d.CheckBox1->isChecked());
    const int preset = d.Frecuencia->findText(QStringLiteral("14070"), Qt::MatchStartsWith);
    ASSERT_GE(preset, 0);
    d.Frecuencia->setCurrentIndex(preset);
    d.FrecuenciaChange();
    d.CBMode->setCurrentIndex(0);
    Escribir(d.Edit2, QStringLiteral("EA3XYZ"));
    Escribir(d.Edit3, QStringLiteral("JOSE"));
    Escribir(d.Edit4, QStringLiteral("JN11CX"));
    Escribir(d.Edit5, QStringLiteral("GIRONA"));
    Escribir(d.Edit6, QStringLiteral("SPAIN"));
    ASSERT_EQ(Form1->Edit1->text(), QStringLiteral("EA3XYZ"));
    // The main window's clock fills the date and time on its first tick;
    // an add before it is refused, and a fast machine gets here first.
    QElapsedTimer reloj;
    reloj.start();
    // Five characters are the length of hh:mm, so a shorter text counts as not filled yet.
    const auto conHora = [] { return Form1->MaskEdit1->text().trimmed().size() >= 5; };
    // The clock's tick arrives through the event loop, so the loop is kept turning rather than
    // slept through; five seconds bound the wait.
    while (!conHora() && reloj.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(conHora()) << Form1->MaskEdit1->text().toStdString();

    d.SpeedButton8->click();
    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Form1->esmgm, 0);
    for (QLineEdit *c : {d.Edit2, d.Edit3, d.Edit4, d.Edit5, d.Edit6, d.Edit7})
        EXPECT_TRUE(c->text().isEmpty()) << c->objectName().toStdString();
    EXPECT_TRUE(Form1->Edit1->text().isEmpty());

    // The click does not wait for the disk: pending saves must end before the file is decoded, or
    // the contact may not be in it yet.
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    const QList<GridRow> filas = fakelbk::Decode(home.file(QStringLiteral("logs/DIGI.lbk")));
    ASSERT_EQ(filas.size(), 3); // titles, the contact, the entry row
    const GridRow &c = filas[1];
    EXPECT_EQ(c.value(kColDistintivo), QStringLiteral("EA3XYZ"));
    EXPECT_EQ(c.value(kColNombre), QStringLiteral("JOSE"));
    EXPECT_EQ(c.value(kColDireccion2), QStringLiteral("GIRONA"));
    EXPECT_EQ(c.value(kColPais), QStringLiteral("SPAIN"));
    EXPECT_EQ(c.value(kColLocator), QStringLiteral("JN11CX"));
    EXPECT_EQ(c.value(kColBanda), QStringLiteral("20M"));
    EXPECT_EQ(c.value(kColModo), QStringLiteral("PSK"));
    EXPECT_EQ(c.value(kColFrecuencia), QStringLiteral("14.070"));
    // No report was typed in this test; 599 is what the row gets by itself.
    EXPECT_EQ(c.value(kColRstE), QStringLiteral("599"));

    // The report names the worked station, not ours.
    ASSERT_TRUE(colector.waitForReadyRead(5000));
    // Callsign and locator stand as plain bytes inside the datagram, so a search finds them
    // without parsing its layout.
    const QByteArray datagrama = colector.receiveDatagram().data();
    EXPECT_TRUE(datagrama.contains("EA3XYZ"));
    EXPECT_TRUE(datagrama.contains("JN11CX"));
    EXPECT_TRUE(datagrama.contains("OrvDesktop"));

    // A contact typed afterwards in the main window takes none of the
    // digital modes window's fields.
    d.Edit3->setText(QStringLiteral("NOESTE"));
    Form1->Edit1->setText(QStringLiteral("EA4ZZZ"));
    Form1->FUltimaAltaTick = 0; // no double-click guard between the two
    Form1->SpeedButton1Click();
    // Titles, two contacts and the entry row make four; counted from zero, the new contact is row
    // 2.
    ASSERT_EQ(Form1->StringGrid1.RowCount(), 4);
    EXPECT_EQ(Form1->StringGrid1.Cells(kColDistintivo, 2), QStringLiteral("EA4ZZZ"));
    EXPECT_EQ(Form1->StringGrid1.Cells(kColNombre, 2), QString());
    d.hide();
}

// orvtool digi-qso's "Anadir": the contact lands in the log book and the
// report at the collector; bad input gives the window's message and adds
// nothing.
TEST(DigiQsoAnadir, ContactLandsInTheBookAndTheReportAtTheCollector)
{
    // acciones are the steps given to the tool, mensaje is null where no message is checked, and
    // contactos is both the printed total and the number of contacts in the file.
    const struct {
        QStringList acciones;
        const char *mensaje;
        int contactos;
    } casos[] = {
        {{"CBMode=1", "Frecuencia=14080.000 RTTY", "Edit2=EA4ABC", "Edit3=Luis", "Edit4=IN80", "Edit5=Madrid",
          "Edit6=Spain", "Anadir"},
         nullptr,
         1},
        {{"Edit2=AB", "Anadir"}, kTextoIndicativoCorto, 0},
    };
    for (const auto &c : casos) {
        // A new home and collector for each case, so no contact or datagram carries over.
        orvtest::TempHome home;
        QUdpSocket colector;
        ASSERT_TRUE(digitest::PrepararDigiQso(home, colector));
        QProcess p;
        digitest::IniciarDigiQso(p, home, c.acciones);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Refused input also ends with code 0; the refusal shows in the printed message and the
        // count.
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(out.endsWith(QStringLiteral("contactos: %1\n").arg(c.contactos))) << out.toStdString();
        if (c.mensaje) {
            EXPECT_TRUE(out.contains(QStringLiteral("mensaje: ") + QString::fromUtf8(c.mensaje)))
                << out.toStdString();
        }
        const QList<GridRow> filas = fakelbk::Decode(home.file(QStringLiteral("logs/PRUEBA.lbk")));
        // The titles and the entry row add two: one contact gives 3 rows, none gives 2.
        ASSERT_EQ(filas.size(), c.contactos + 2) << out.toStdString();
        if (c.contactos == 0) {
            EXPECT_FALSE(colector.hasPendingDatagrams());
            continue;
        }
        const GridRow &f = filas[1];
        EXPECT_EQ(f.value(kColDistintivo), QStringLiteral("EA4ABC"));
        EXPECT_EQ(f.value(kColNombre), QStringLiteral("LUIS"));
        EXPECT_EQ(f.value(kColDireccion2), QStringLiteral("MADRID"));
        EXPECT_EQ(f.value(kColPais), QStringLiteral("SPAIN"));
        EXPECT_EQ(f.value(kColLocator), QStringLiteral("IN80"));
        EXPECT_EQ(f.value(kColBanda), QStringLiteral("20M"));
        EXPECT_EQ(f.value(kColModo), QStringLiteral("RTTY"));
        EXPECT_EQ(f.value(kColFrecuencia), QStringLiteral("14.080"));
        // The datagram may have arrived while the test waited for the process, so look for one
        // already queued before waiting for a new one.
        ASSERT_TRUE(colector.hasPendingDatagrams() || colector.waitForReadyRead(5000));
        const QByteArray d = colector.receiveDatagram().data();
        EXPECT_TRUE(d.contains("EA4ABC"));
        EXPECT_TRUE(d.contains("IN80"));
    }
}
