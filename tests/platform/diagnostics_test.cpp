/*
 * Checks what is written to Orv_error.log and Orv_stack.log when an exception is reported, escapes
 * an event handler or ends the process. RegistrarError adds a line to the first log and
 * RegistrarPila a block to the second, while AppException does both and NotifyGuarded hands it
 * what a handler throws. The fixture gives the tests a temporary program folder and a stopped
 * clock, so whole lines can be compared, time included. The clock and the entry context provider
 * are shared by the process and have to be taken out again after use.
 */
#include "platform/diagnostics.h"

#include "mainwindow/main_window.h"
#include "platform/clock.h"
#include "platform/net_errors.h"

#include "orv_test.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>
#include <thread>

namespace
{

using orvtest::ScopedEnv;

class Diagnostics : public ::testing::Test
{
  protected:
    Diagnostics()
    {
        clock.utc = QDateTime(QDate(2024, 3, 9), QTime(7, 5, 4), Qt::UTC);
        orv::SetClockForTests(&clock);
    }
    // The destructor body runs before the members are destroyed, so the clock is taken out while
    // it still exists.
    ~Diagnostics() override { orv::SetClockForTests(nullptr); }

    QByteArray ErrorLog() const { return orvtest::ReadAll(home.file("Orv_error.log")); }
    QByteArray StackLog() const { return orvtest::ReadAll(home.file("Orv_stack.log")); }

    orvtest::TempHome home;
    orv::ManualClock clock;
};

TEST_F(Diagnostics, RegistrarErrorWritesClassMessageAndContext)
{
    RegistrarError(std::runtime_error("disco lleno\nsin espacio"), QStringLiteral("FormCreate"));
    // RegistrarErrorActual gets no exception as an argument and reads the one being handled, so it
    // must be called inside the catch block. An int has no message, so its line ends after the
    // type.
    try {
        throw 42;
    } catch (...) {
        RegistrarErrorActual(QStringLiteral("Timer5Timer"));
    }
    // The line break inside the first message has become a space, which keeps one error on one
    // line.
    EXPECT_EQ(ErrorLog(),
              QByteArray("2024-03-09 07:05:04  FormCreate  [std::runtime_error] disco lleno sin espacio\r\n"
                         "2024-03-09 07:05:04  Timer5Timer  [int] \r\n"));
}

// When the program folder cannot take the line, it goes to Orv_error.log in
// the temporary folder.
TEST_F(Diagnostics, RegistrarErrorFallsBackToTemp)
{
    QTemporaryDir temp;
    ScopedEnv tempVar("TEMP", temp.path().toLocal8Bit());
    const QString inTemp = temp.filePath("Orv_error.log");
    const QByteArray expected = "2024-03-09 07:05:04  ctx  [std::logic_error] x\r\n";

    { // The program folder does not exist.
        // ORV_HOME points to the missing folder just inside this block. The second half of the
        // test runs in the fixture's folder again.
        ScopedEnv missing("ORV_HOME", home.file("no/existe").toLocal8Bit());
        RegistrarError(std::logic_error("x"), QStringLiteral("ctx"));
    }
    EXPECT_EQ(orvtest::ReadAll(inTemp), expected);
    // The missing program folder is not created along the way.
    EXPECT_FALSE(QFileInfo::exists(home.file("no")));

    // Its Orv_error.log cannot be written (a folder stands in its place).
    ASSERT_TRUE(QDir(home.path()).mkdir("Orv_error.log"));
    RegistrarError(std::logic_error("x"), QStringLiteral("ctx"));
    // The second line is added to the fallback file and does not replace the first.
    EXPECT_EQ(orvtest::ReadAll(inTemp), expected + expected);
}

struct StackBlock {
    QString header;
    QString base;
    QStringList frames;
};

// A line starting with "=== " opens a block, "Base=" fills its base and other lines count as
// frames. Lines before the first header are dropped, so a log without headers gives an empty list.
QList<StackBlock> ParseStackLog(const QByteArray &bytes)
{
    QList<StackBlock> blocks;
    for (const QString &line : QString::fromLatin1(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("=== ")))
            blocks.append({line, QString(), {}});
        else if (!blocks.isEmpty() && line.startsWith(QStringLiteral("Base=")))
            blocks.last().base = line;
        else if (!blocks.isEmpty())
            blocks.last().frames.append(line);
    }
    return blocks;
}

TEST_F(Diagnostics, AppExceptionWritesOneLineAndOneStackBlock)
{
    AppException(nullptr, std::out_of_range("fila 12"));
    EXPECT_EQ(ErrorLog(), QByteArray("2024-03-09 07:05:04  AppException  [std::out_of_range] fila 12\r\n"));

    const QList<StackBlock> blocks = ParseStackLog(StackLog());
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].header,
              QStringLiteral("=== AppException std::out_of_range: fila 12  2024-03-09 07:05:04"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Base=[0-9A-F]{16}$")).match(blocks[0].base).hasMatch())
        << blocks[0].base.toStdString();
    // The pattern above would also accept sixteen zeros, so a real address is asked for
    // separately.
    EXPECT_NE(blocks[0].base, QStringLiteral("Base=0000000000000000"));
    ASSERT_FALSE(blocks[0].frames.isEmpty());
    EXPECT_LE(blocks[0].frames.size(), 40);
    // Frames are numbered from 0 without gaps, which the index built into the pattern checks.
    for (int i = 0; i < blocks[0].frames.size(); ++i)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^  #%1 [0-9A-F]{16}$").arg(i))
                        .match(blocks[0].frames[i])
                        .hasMatch())
            << blocks[0].frames[i].toStdString();
}

TEST_F(Diagnostics, GracefulCloseIsIgnored)
{
    AppException(nullptr, orv::net::ConnClosedGracefully());
    // The guard still returns false, as for other exceptions, but neither log file is even
    // created.
    EXPECT_FALSE(NotifyGuarded(nullptr, []() -> bool { throw orv::net::ConnClosedGracefully(); }));
    EXPECT_FALSE(QFileInfo::exists(home.file("Orv_error.log")));
    EXPECT_FALSE(QFileInfo::exists(home.file("Orv_stack.log")));
}

TEST_F(Diagnostics, NotifyGuardedRecordsWhatLeavesAnEventHandler)
{
    EXPECT_TRUE(NotifyGuarded(nullptr, [] { return true; }));
    EXPECT_FALSE(QFileInfo::exists(home.file("Orv_error.log")));

    EXPECT_FALSE(NotifyGuarded(nullptr, []() -> bool { throw std::runtime_error("boom"); }));
    // A QString can be thrown but is not a std::exception, so the type is recorded and the text
    // stays empty.
    EXPECT_FALSE(NotifyGuarded(nullptr, []() -> bool { throw QStringLiteral("texto"); }));
    EXPECT_EQ(ErrorLog(), QByteArray("2024-03-09 07:05:04  AppException  [std::runtime_error] boom\r\n"
                                     "2024-03-09 07:05:04  AppException  [QString] \r\n"));
    EXPECT_EQ(ParseStackLog(StackLog()).size(), 2);
}

TEST_F(Diagnostics, StackLogStartsOverAbove2MiB)
{
    const QString path = home.file("Orv_stack.log");
    // Exactly 2 MiB is not yet too large, so "uno" is appended. That takes the file over the
    // limit, and "dos" then starts it afresh, with no copy kept as .old.
    ASSERT_TRUE(orvtest::WriteAll(path, QByteArray(2097152, 'a')));
    RegistrarPila(QStringLiteral("uno"));
    EXPECT_TRUE(orvtest::ReadAll(path).startsWith(QByteArray(2097152, 'a') + "=== uno  "));

    RegistrarPila(QStringLiteral("dos"));
    EXPECT_TRUE(orvtest::ReadAll(path).startsWith("=== dos  "));
    EXPECT_FALSE(QFileInfo::exists(path + ".old"));
}

TEST_F(Diagnostics, ContextComesFromTheEntryPanelAndTheWindowTitle)
{
    EXPECT_EQ(ContextoEntrada(), QString()); // no main window yet

    TForm1 form;
    // The call and the frequency have blanks around them, which the expected text below does not.
    SetEntryContextProvider([] {
        return EntradaContexto{QStringLiteral("  EA4ABC "), QStringLiteral("40M"), QStringLiteral("SSB"),
                               QStringLiteral(" 7.050 ")};
    });
    // 300 characters with a quote: cut to 255, the quote doubled.
    form.setWindowTitle(QStringLiteral("D'X") + QString(297, QLatin1Char('x')));
    // The title is cut before the quote is doubled: 255 characters are D'X and 252 x, and the
    // doubled quote makes 256 between the outer quotes.
    const QString expected = QStringLiteral("call=EA4ABC banda=40M modo=SSB freq=7.050 ventana='D''X") +
                             QString(252, QLatin1Char('x')) + QLatin1Char('\'');
    EXPECT_EQ(ContextoEntrada(), expected);

    // The starting text shows that the call really returned an empty string. Off the main thread
    // no context is read, and join ends the thread before the result is checked.
    QString offUi = QStringLiteral("sin leer");
    std::thread([&] { offUi = ContextoEntrada(); }).join();
    EXPECT_EQ(offUi, QString());

    // The same context stands in brackets in the error line and after a bar in the stack header.
    AppException(&form, std::runtime_error("boom"));
    EXPECT_EQ(ErrorLog(), (QStringLiteral("2024-03-09 07:05:04  AppException [") + expected +
                           "]  [std::runtime_error] boom\r\n")
                              .toLatin1());
    const QList<StackBlock> blocks = ParseStackLog(StackLog());
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].header, QStringLiteral("=== AppException std::runtime_error: boom | ") + expected +
                                    QStringLiteral("  2024-03-09 07:05:04"));
    // The provider would otherwise stay in place for the tests that follow.
    SetEntryContextProvider(nullptr);
}

// An exception that nothing catches, on any thread, is written down before
// the process ends.
TEST_F(Diagnostics, TerminateRecordsTheExceptionBeforeAborting)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child writes into this fixture's folder
    // The statement runs in a child process, so the handler is installed and the abort happens
    // there. The parent then reads the logs the child left in the shared folder.
    EXPECT_DEATH(
        {
            InstallTerminateHandler();
            std::thread([] { throw std::runtime_error("sin capturar"); }).join();
        },
        "");
    // The text in brackets marks an exception that left a thread other than the main one.
    EXPECT_TRUE(ErrorLog().contains("  terminate (hilo secundario)  [std::runtime_error] sin capturar\r\n"))
        << ErrorLog().toStdString();
    EXPECT_TRUE(StackLog().startsWith("=== terminate std::runtime_error: sin capturar  "));
}

} // namespace
