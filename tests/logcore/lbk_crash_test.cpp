// A station that loses power, or a program killed in the middle of saving,
// must find its log book whole: the contact file is always a complete copy
// holding at least every contact whose save had finished.
//
// The helper lbk_save_loop keeps adding contacts and saving (synchronously
// or in the background) and prints, after each save known to be on disk,
// how many contacts the file holds at least. It is killed with SIGKILL after
// a random delay, several times over the same file.
#include "logcore/log_save.h"

#include "log_test_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

QString ExpectedCell(int contact, int col)
{
    if (col == kColNumeral)
        return QString::number(contact).rightJustified(5, u'0');
    return QStringLiteral("c%1ñ%2").arg(contact).arg(col);
}

// Runs the helper until its first save is on disk, lets it go on for
// delayMs, kills it, and returns the highest contact count it reported as
// saved (0 when none). Waiting for the first save keeps the kill among the
// saves however slow the machine (or a sanitizer build) starts the helper.
int RunAndKill(const QByteArray &helper, const QByteArray &file, const char *mode, int delayMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const QByteArray initial = "3000";
    char *const argv[] = {const_cast<char *>(helper.constData()), const_cast<char *>(file.constData()),
                          const_cast<char *>(mode), const_cast<char *>(initial.constData()), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv);
        _exit(127);
    }
    close(fds[1]);
    QByteArray out;
    const auto readSome = [&](int timeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            return false;
        out.append(buf, n);
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    while (!out.contains('\n') && clock.elapsed() < 30000)
        readSome(100);
    clock.restart();
    while (clock.elapsed() < delayMs)
        readSome(int(std::max<qint64>(1, delayMs - clock.elapsed())));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (readSome(0)) {
    }
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the helper stopped by itself: " << out.constData();

    QList<QByteArray> lines = out.split('\n');
    lines.removeLast(); // what follows the last line end is not a whole line
    int saved = 0;
    for (const QByteArray &line : lines)
        saved = std::max(saved, line.toInt());
    return saved;
}

} // namespace

TEST(LbkCrash, AKillDuringSavesLeavesALoadableBookWithEverySavedContact)
{
    orvtest::TempHome home;
    // The helper is built into the program folder, beside this test.
    const QString binDir = orvtest::BinDir();
    const QByteArray helper = QFile::encodeName(binDir + QStringLiteral("/lbk_save_loop"));
    ASSERT_TRUE(QFile::exists(QFile::decodeName(helper))) << helper.constData();
    const QString path = home.file(QStringLiteral("campo.lbk"));

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);

    int savedSoFar = 0;
    for (int round = 0; round < 12; ++round) {
        const char *mode = round % 2 ? "background" : "sync";
        const int delayMs = int(rng.bounded(200));
        const int saved = RunAndKill(helper, QFile::encodeName(path), mode, delayMs);
        SCOPED_TRACE(testing::Message() << "round " << round << " " << mode << " after " << delayMs << " ms");
        ASSERT_GT(saved, 3000) << "the helper never saved";
        savedSoFar = std::max(savedSoFar, saved);

        TStringGrid grid;
        ASSERT_NO_THROW(LoadStringGrid(grid, path, false));
        const int contacts = grid.RowCount() - 2;
        ASSERT_GE(contacts, savedSoFar);
        savedSoFar = contacts;
        ASSERT_EQ(grid.RowCells(0), TitulosLog());
        EXPECT_EQ(grid.Cells(kColNumeral, contacts + 1), QStringLiteral(">>"));
        for (int r = 1; r <= contacts; ++r)
            for (int c = 0; c < kLogColumns; ++c)
                ASSERT_EQ(grid.Cells(c, r), ExpectedCell(r, c)) << "contact " << r << " column " << c;
    }
}
