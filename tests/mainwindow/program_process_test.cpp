// The real program in an empty program folder: it starts without a display,
// waits for the station's data, and closes cleanly when the session ends.
#include "orv_test.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

TEST(Programa, StartsInAnEmptyFolderAndClosesCleanlyAtSessionEnd)
{
    const QString programa = QDir(orvtest::BinDir()).filePath("OrvDesktop");
    // The test executable depends on the program's target, so a missing
    // program is a broken build, not a reason to skip.
    ASSERT_TRUE(QFile::exists(programa)) << "OrvDesktop not built at " << programa.toStdString();
    orvtest::TempHome home;
    QProcess p;
    p.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
    p.start(programa, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Still running after start-up: the station window waits without
    // blocking anything.
    EXPECT_FALSE(p.waitForFinished(2500));
    orvtest::Senal(p, SIGTERM);
    // Generous: a loaded machine can take long to tear the windows down.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // The shipped tables are found beside the executable, so neither the
    // start-up nor the close leaves an error line behind.
    EXPECT_FALSE(QFile::exists(home.file("Orv_error.log")))
        << orvtest::ReadAll(home.file("Orv_error.log")).toStdString();
    EXPECT_FALSE(QFile::exists(home.file("Orv_stack.log")));
    EXPECT_FALSE(QFile::exists(home.file("Orv_start_error.log")));
    const QByteArray ini = orvtest::ReadAll(home.file("config.ini"));
    EXPECT_TRUE(ini.contains("VerQRZ=FALSE\r\n"));
    EXPECT_TRUE(ini.contains("windows=0\r\n"));
}

// Asked only about itself, the program answers and ends at once: no window,
// no display (an unusable platform would stop it), and its folder stays as
// it was, so a copied folder never carries a node identity made by "--help".
TEST(Programa, HelpAndVersionPrintTheirTextAndEndWritingNothing)
{
    const QString programa = QDir(orvtest::BinDir()).filePath("OrvDesktop");
    ASSERT_TRUE(QFile::exists(programa));
    const struct {
        QStringList args;
        const char *espera;
    } casos[] = {
        {{"--help"}, "--abrir NOMBRE"},
        {{"-h"}, "Uso: OrvDesktop"},
        {{"--version"}, "Orv Desktop 64"},
        {{"--abrir", "NODO", "--version"}, "Orv Desktop 64"},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        orvtest::TempHome home;
        QProcessEnvironment env = orvtest::EntornoPrograma(home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("ninguna"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(programa, k.args);
        ASSERT_TRUE(p.waitForStarted(10000));
        if (!p.waitForFinished(10000)) {
            orvtest::Senal(p, SIGKILL);
            p.waitForFinished(5000);
            ADD_FAILURE() << "still running";
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const QByteArray salida = p.readAllStandardOutput();
        EXPECT_TRUE(salida.contains(k.espera)) << salida.toStdString();
        EXPECT_TRUE(
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}
