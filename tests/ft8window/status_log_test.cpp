// The status log Orv_ft8.log and its copy in the "Registro" memo.
#include "ft8_fixture.h"

#include "platform/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace
{

// Checks what a logged line leaves in the log file, in the memo and in the startup trace. The
// fixture puts a manual clock in place after the base set-up; each test then makes the window
// through it, logs or shows something and compares the outcome. As the clock stands at 18:04:05,
// the tests can spell out whole time stamps.
class RegistroTest : public Ft8Test
{
  protected:
    orv::ManualClock reloj;
    void SetUp() override
    {
        Ft8Test::SetUp();
        reloj.utc = QDateTime(QDate(2024, 3, 9), QTime(18, 4, 5), Qt::UTC);
        orv::SetClockForTests(&reloj);
    }
    void TearDown() override
    {
        Ft8Test::TearDown();
        // The clock was handed over as a pointer to a member of this fixture, so it is withdrawn
        // before the fixture is destroyed.
        orv::SetClockForTests(nullptr);
    }
    QString UltimaLineaMemo() const { return v->MemoLog->document()->lastBlock().text(); }
};

TEST_F(RegistroTest, LineGoesToTheFileAndTheMemoAsPlainText)
{
    VentanaPrueba &w = Crear();
    const QString delAire = QStringLiteral("RX <b>CQ</b> &amp; <i>EA4ABC</i>");
    w.AnotarRegistro(delAire);
    EXPECT_TRUE(Registro().endsWith(("2024-03-09 18:04:05  " + delAire + "\r\n").toUtf8()));
    EXPECT_EQ(UltimaLineaMemo(), "18:04:05 " + delAire);
    EXPECT_TRUE(Registro().contains("  Ventana FT8/FT4 abierta\r\n"));
    EXPECT_TRUE(Registro().contains("  Decode adelantado: 1.0 s (FT8) y 0.7 s (FT4)\r\n"));
}

TEST_F(RegistroTest, LogMovesAsideAboveTwoMiB)
{
    const QString ruta = home.file(QStringLiteral("Orv_ft8.log"));
    VentanaPrueba &w = Crear();
    for (const qint64 tamano : {qint64(2 * 1048576), qint64(2 * 1048576 + 1)}) {
        QFile::remove(ruta + ".old");
        ASSERT_TRUE(orvtest::WriteAll(ruta, QByteArray(tamano, 'x')));
        w.AnotarRegistro(QStringLiteral("despues"));
        const bool movido = tamano > 2 * 1048576;
        EXPECT_EQ(QFileInfo::exists(ruta + ".old"), movido) << tamano;
        // The new line is 30 bytes: 21 for date, time and spaces, 7 for the word, 2 for CR LF. At
        // 2097152 bytes it is appended; at 2097153 it starts a fresh file.
        EXPECT_EQ(QFileInfo(ruta).size(), movido ? qint64(30) : tamano + 30) << tamano;
    }
    EXPECT_EQ(QFileInfo(ruta + ".old").size(), 2 * 1048576 + 1);
}

TEST_F(RegistroTest, MemoKeepsTheLastThreeHundredLines)
{
    VentanaPrueba &w = Crear();
    for (int i = 0; i < 350; ++i)
        w.AnotarRegistro(QStringLiteral("linea %1").arg(i));
    EXPECT_EQ(w.MemoLog->blockCount(), 300);
    EXPECT_EQ(w.MemoLog->document()->firstBlock().text(), "18:04:05 linea 50");
    EXPECT_EQ(UltimaLineaMemo(), "18:04:05 linea 349");
}

TEST_F(RegistroTest, CreationAndShowingAreTraced)
{
    VentanaPrueba &w = Abrir();
    w.hide();
    const QByteArray traza = orvtest::ReadAll(home.file(QStringLiteral("Orv_arranque.log")));
    const QByteArray esperado[] = {"Form59: Create inicio", "Form59: Create fin", "Form59: Show inicio",
                                   "Form59: Show fin"};
    qsizetype desde = 0;
    for (const QByteArray &e : esperado) {
        // Searching on from the previous match checks the order too.
        const qsizetype i = traza.indexOf("  " + e + "\r\n", desde);
        EXPECT_GE(i, desde) << e.toStdString();
        desde = i;
    }
    EXPECT_TRUE(traza.startsWith("18:04:05.000  ")) << traza.left(30).toStdString();
}

} // namespace
