/*
 * Checks the text log writers in a temporary home: when a file is moved aside for its size, how
 * text is encoded and stamped, and how repeated messages are held back. Tests of AppendLogText
 * pass a path inside the TempHome, while the named writers take no path and their files are looked
 * for in that same folder. Tests that depend on time create a FixedClock first, so stamps and
 * ticks come from values the test sets.
 */
#include "platform/orv_logs.h"

#include "platform/clock.h"

#include "orv_test.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <thread>

namespace
{

constexpr qint64 MiB = 1048576;

// Rotation: a file of `size` bytes, appended to with a limit of `limit` MiB.
struct RotationCase {
    // Becomes the end of the test's name through the lambda below, so it must be unique and hold
    // only letters, digits or underscores.
    const char *name;
    qint64 size;
    int limit;
    bool rotates;
};

class LogRotation : public ::testing::TestWithParam<RotationCase>
{
};

TEST_P(LogRotation, MovesAsideOnlyAboveTheLimit)
{
    orvtest::TempHome home;
    const RotationCase &c = GetParam();
    const QString path = home.file("Orv_error.log");
    ASSERT_TRUE(orvtest::WriteAll(path, QByteArray(c.size, 'a')));
    // An older ".old" tells the two outcomes apart: a rotation must replace it, a plain append
    // must leave it alone.
    ASSERT_TRUE(orvtest::WriteAll(path + ".old", "vieja\r\n"));
    ASSERT_TRUE(AppendLogText(path, QStringLiteral("nueva\r\n"), c.limit));
    if (c.rotates) {
        // The size is tested before the new text goes in: with a limit of 1, 1048576 bytes stay
        // and grow to 1048583, while 1048577 bytes move to ".old" and the log restarts with 7.
        EXPECT_EQ(QFileInfo(path + ".old").size(), c.size);
        EXPECT_EQ(orvtest::ReadAll(path), QByteArray("nueva\r\n"));
    } else {
        EXPECT_EQ(orvtest::ReadAll(path + ".old"), QByteArray("vieja\r\n"));
        EXPECT_EQ(QFileInfo(path).size(), c.size + 7);
    }
}

INSTANTIATE_TEST_SUITE_P(OrvLogs, LogRotation,
                         ::testing::Values(RotationCase{"Exactly1MiB", MiB, 1, false},
                                           RotationCase{"OneByteOver1MiB", MiB + 1, 1, true},
                                           RotationCase{"LimitBelowOneCountsAsOne", MiB + 1, 0, true},
                                           RotationCase{"LimitBelowOneAtExactly1MiB", MiB, 0, false},
                                           RotationCase{"Exactly2MiB", 2 * MiB, 2, false},
                                           RotationCase{"OneByteOver2MiB", 2 * MiB + 1, 2, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OrvLogs, FailedRenameDeletesTheFileAndStartsOver)
{
    orvtest::TempHome home;
    const QString path = home.file("Orv_sync.log");
    ASSERT_TRUE(orvtest::WriteAll(path, QByteArray(MiB + 1, 'a')));
    // An ".old" that can be neither deleted nor replaced: a folder with a file.
    ASSERT_TRUE(QDir(home.path()).mkpath("Orv_sync.log.old"));
    ASSERT_TRUE(orvtest::WriteAll(path + ".old/x", "x"));
    // The append still reports success: the old text is given up so that the new line is kept and
    // the log stays bounded.
    ASSERT_TRUE(AppendLogText(path, QStringLiteral("linea\r\n"), 1));
    EXPECT_EQ(orvtest::ReadAll(path), QByteArray("linea\r\n"));
}

TEST(OrvLogs, AppendConvertsToCp1252AndReportsFailure)
{
    orvtest::TempHome home;
    const QString path = home.file("Orv_error.log");
    EXPECT_TRUE(AppendLogText(path, QStringLiteral("Espa\u00F1a \u20AC \u4E2D\r\n"), 1));
    // F1 and 80 are the cp1252 codes of the first two special characters; the third has none and
    // becomes "?". The literal is split because "\xF1a" would be read as one longer hex escape.
    EXPECT_EQ(orvtest::ReadAll(path), QByteArray("Espa\xF1"
                                                 "a \x80 ?\r\n"));
    EXPECT_FALSE(AppendLogText(home.file("no/existe/Orv_error.log"), QStringLiteral("x\r\n"), 1));
    EXPECT_EQ(LogFileSize(home.file("no/existe/Orv_error.log")), 0);
}

// Two threads appending at once, with rotations happening meanwhile: every
// line in the log and in its ".old" is whole, and the file never grows past
// its limit by more than one line.
TEST(OrvLogs, ConcurrentAppendsNeverInterleave)
{
    orvtest::TempHome home;
    const QString path = home.file("Orv_qso.log");
    // 30000 lines of 68 bytes cross 1 MiB once: the first 15421 lines make 1048628 bytes and go to
    // ".old", the other 14579 stay below the limit.
    const int perThread = 15000;
    const auto writer = [&](char tag) {
        const QString body = QString(60, QLatin1Char(tag));
        for (int i = 0; i < perThread; ++i)
            AppendLogText(path, body + QString::number(i).rightJustified(6, QLatin1Char('0')) + "\r\n", 1);
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();

    const QRegularExpression whole(QStringLiteral("^(A{60}|B{60})\\d{6}$"));
    qint64 lines = 0;
    for (const QString &file : {path, path + ".old"}) {
        const QByteArray bytes = orvtest::ReadAll(file);
        ASSERT_TRUE(bytes.endsWith("\r\n")) << file.toStdString();
        // Only the final LF is cut, so split gives no empty last part and each part still carries
        // the CR tested below.
        const QList<QByteArray> parts = bytes.chopped(1).split('\n');
        for (const QByteArray &line : parts) {
            ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
            ASSERT_TRUE(whole.match(QString::fromLatin1(line.chopped(1))).hasMatch()) << line.toStdString();
        }
        lines += parts.size();
    }
    EXPECT_LE(LogFileSize(path), MiB + 68);
    // Two threads rotating the same file at once would move a fresh, short
    // file over the full ".old".
    EXPECT_GT(LogFileSize(path + ".old"), MiB);
    EXPECT_GT(lines, MiB / 68); // the current file and its ".old" hold at least one limit's worth
}

// Installs a pointer to its own member, so the destructor has to clear it before that member is
// gone.
class FixedClock
{
  public:
    FixedClock()
    {
        clock.utc = QDateTime(QDate(2024, 3, 9), QTime(7, 5, 4, 32), Qt::UTC);
        orv::SetClockForTests(&clock);
    }
    ~FixedClock() { orv::SetClockForTests(nullptr); }
    orv::ManualClock clock;
};

TEST(OrvLogs, WritersStampTheirLines)
{
    orvtest::TempHome home;
    FixedClock fixed;
    TrazaError(QStringLiteral("fallo"));
    TrazaEQSL(QStringLiteral("sin sesi\u00F3n"));
    WriteErrorLog(QStringLiteral("servicio"));
    TrazaQSO(QStringLiteral("ALT"), QStringLiteral("EA4ABC|20240309"), QStringLiteral("alta"));
    TrazaArranque(QStringLiteral("FT8"));
    // Three writers share this file in call order, with whole seconds; the contact trace adds
    // milliseconds and the start-up trace leaves out the date.
    EXPECT_EQ(orvtest::ReadAll(home.file("Orv_error.log")),
              QByteArray("2024-03-09 07:05:04  fallo\r\n"
                         "2024-03-09 07:05:04  eQSL: sin sesi\xF3n\r\n"
                         "2024-03-09 07:05:04  servicio\r\n"));
    EXPECT_EQ(orvtest::ReadAll(home.file("Orv_qso.log")),
              QByteArray("2024-03-09 07:05:04.032  [ALT] id=EA4ABC|20240309  alta\r\n"));
    EXPECT_EQ(orvtest::ReadAll(home.file("Orv_arranque.log")), QByteArray("07:05:04.032  FT8\r\n"));
}

TEST(OrvLogs, LogThrottledWritesOncePerPeriodAcrossTheTickWrap)
{
    orvtest::TempHome home;
    FixedClock fixed;
    const auto lines = [&] { return orvtest::ReadAll(home.file("Orv_error.log")).count('\n'); };
    uint32_t stamp = 0;
    fixed.clock.tick = 0xFFFFF000u; // 4096 ms before the wrap
    LogThrottled(QStringLiteral("x"), stamp, 5);
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(stamp, 0xFFFFF000u);
    fixed.clock.tick = 0x00000100u; // 4352 ms later, across the wrap
    LogThrottled(QStringLiteral("x"), stamp, 5);
    EXPECT_EQ(lines(), 1);
    // The unsigned difference 0x388 - 0xFFFFF000 is 0x1388, or 5000, and reaching the period is
    // enough. Had the call held back at 0x100 moved the stamp, only 648 ms would have passed and
    // this line would be missing.
    fixed.clock.tick = 0x00000388u; // 5000 ms after the stamp
    LogThrottled(QStringLiteral("x"), stamp, 5);
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(stamp, 0x00000388u);
}

TEST(OrvLogs, TruncateWithEllipsis)
{
    EXPECT_EQ(TruncateWithEllipsis(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    // The limit counts the characters kept; the dots come on top, so a cut text is three longer
    // than the limit.
    EXPECT_EQ(TruncateWithEllipsis(QStringLiteral("abcd"), 3), QStringLiteral("abc..."));
    EXPECT_EQ(TruncateWithEllipsis(QStringLiteral("abcd"), 0), QStringLiteral("..."));
}

TEST(OrvLogs, CurrentThreadLabel)
{
    EXPECT_EQ(CurrentThreadLabel(), QStringLiteral("hilo principal"));
    QString other;
    std::thread([&] { other = CurrentThreadLabel(); }).join();
    EXPECT_EQ(other, QStringLiteral("hilo secundario"));
}

} // namespace
