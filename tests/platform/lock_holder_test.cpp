// Who holds a lock on a file, as the operator is told: another process's
// program with its verb, nobody for a file no other process locks, and
// never this process itself.
#include "orv_test.h"

#include "platform/lock_holder.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

TEST(ProgramaConCandado, NamesAnotherProcessByItsProgramAndVerbButNeverThisOne)
{
    QTemporaryDir dir;
    const QString libre = dir.filePath("libre"), ajeno = dir.filePath("ajeno"),
                  propio = dir.filePath("propio");
    for (const QString &f : {libre, ajeno, propio})
        ASSERT_TRUE(orvtest::WriteAll(f, "x"));
    EXPECT_EQ(orv::ProgramaConCandado({libre, dir.filePath("no_existe")}).nombre, QString());

    const int fd = ::open(QFile::encodeName(propio).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(orv::ProgramaConCandado({propio}).nombre, QString());

    // A program whose first argument is an option, and one whose first
    // argument is none (a command's verb, here a script).
    const QByteArray guion = "import fcntl, sys, time\n"
                             "f = open(sys.argv[-1])\n"
                             "fcntl.flock(f, fcntl.LOCK_EX)\n"
                             "print('ok', flush=True)\n"
                             "time.sleep(30)\n";
    const QString rutaGuion = dir.filePath("retener.py");
    ASSERT_TRUE(orvtest::WriteAll(rutaGuion, guion));
    const struct {
        QStringList argumentos;
        QString quien;
    } casos[] = {
        {{"-c", QString::fromLatin1(guion), ajeno}, "python3"},
        {{rutaGuion, ajeno}, "python3 " + rutaGuion},
    };
    for (const auto &c : casos) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), c.argumentos);
        ASSERT_TRUE(p.waitForStarted(5000));
        ASSERT_TRUE(p.waitForReadyRead(10000));
        const orv::TProgramaConCandado quien = orv::ProgramaConCandado({libre, ajeno});
        EXPECT_EQ(quien.nombre, c.quien);
        EXPECT_FALSE(quien.esElPrograma);
        p.kill();
        p.waitForFinished(5000);
    }
    ::close(fd);
}

} // namespace
