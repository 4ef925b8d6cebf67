/*
 * Checks, down to the bytes, how single settings are looked up in config.ini and written to it.
 * Two parameter tables cover the lookups and the rewrites; the plain tests cover a missing or
 * unreadable file, a failed write and several processes at once. Each test makes its TempHome
 * first, because leekey and grabakey are given no path and work on the config.ini found there. A
 * write keeps the other lines, changes or appends one and replaces the file, so parallel writers
 * need a lock to keep each other's keys. grabakeyAparte hands its value to a writer that the end
 * of the process has to wait for.
 */
#include "platform/settings_store.h"

#include "platform/atomic_file.h"
#include "platform/write_lock.h"

#include "orv_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Reads: the bytes of config.ini, the key asked for, the value expected.
struct ReadCase {
    // Becomes the suffix of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char *name;
    // Bytes and not text, since the encoding and the line ends are part of what is tested.
    QByteArray file;
    QString key;
    QString expected;
};

class LeekeyCases : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(LeekeyCases, FindsTheFirstMatchingLine)
{
    orvtest::TempHome home;
    const ReadCase &c = GetParam();
    ASSERT_TRUE(orvtest::WriteAll(home.file("config.ini"), c.file));
    EXPECT_EQ(leekey(QString(), c.key), c.expected);
}

// A line is split at its first "=". The key side is trimmed and the value is not, so "  Callsign
// = EA4ABC " answers "callsign" with " EA4ABC ". Case is folded for A to Z alone, which is why the
// byte D1, a capital N with tilde, does not match its small form. The UTF-16 case passes its
// length, 12, because its text holds zero bytes at which a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, LeekeyCases,
    ::testing::Values(
        ReadCase{"BlanksAroundKeyValueUntrimmed", "[section 1]\r\n  Callsign  = EA4ABC \r\n", "callsign",
                 " EA4ABC "},
        ReadCase{"AskedKeyIsNotTrimmed", "[section 1]\r\nCallsign=EA4ABC\r\n", "Callsign ", ""},
        ReadCase{"EqualsInsideValue", "Url=https://x.org/?a=1&b=2\r\n", "URL", "https://x.org/?a=1&b=2"},
        ReadCase{"LineStartingWithEqualsHasNoKey", "=secreto\r\n =otro\r\n", "", ""},
        ReadCase{"HeaderIsNoKey", "[section 1]\r\n", "[section 1]", ""},
        ReadCase{"LineWithoutEqualsIsSkipped", "Callsign\r\nCallsign=EA1\r\n", "Callsign", "EA1"},
        ReadCase{"FirstDuplicateWins", "K=1\r\nk=2\r\n", "K", "1"},
        ReadCase{"CaseFoldsOnlyAtoZ",
                 "\xD1"
                 "ame=1\r\n",
                 QStringLiteral("\u00F1ame"), ""},
        ReadCase{"AnsiValue", "Nombre=Jos\xE9\r\n", "nombre", QStringLiteral("Jos\u00E9")},
        ReadCase{"CrOnlyLineEnds", "[section 1]\rA=1\rB=2\r", "b", "2"},
        ReadCase{"LfOnlyLineEnds", "A=1\nB=2", "B", "2"},
        ReadCase{"Utf8Bom",
                 "\xEF\xBB\xBF"
                 "A=\xC3\xB1"
                 "\r\n",
                 "A", QStringLiteral("\u00F1")},
        ReadCase{"Utf16LeBom",
                 QByteArray("\xFF\xFE"
                            "A\0=\0\xF1\0\r\0\n\0",
                            12),
                 "a", QStringLiteral("\u00F1")},
        ReadCase{"EmptyValueReadsAsMissing", "A=\r\n", "A", ""}, ReadCase{"MissingKey", "A=1\r\n", "B", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsStore, MissingFileReadsEmpty)
{
    orvtest::TempHome home;
    EXPECT_EQ(leekey(QString(), QStringLiteral("Callsign")), QString());
    // Reading must not create the file.
    EXPECT_FALSE(QFileInfo::exists(home.file("config.ini")));
}

// Writes: config.ini before (null = missing), key and value written, the
// bytes expected afterwards.
struct WriteCase {
    const char *name;
    // A null array and an empty one are different cases: QByteArray() stands for no file, "" for a
    // file of zero bytes.
    QByteArray before;
    QString key, value;
    QByteArray after;
};

class GrabakeyCases : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(GrabakeyCases, RewritesTheWholeFile)
{
    orvtest::TempHome home;
    const WriteCase &c = GetParam();
    // isNull and not isEmpty, or the case of the empty file would run as a second missing-file
    // case.
    if (!c.before.isNull()) {
        ASSERT_TRUE(orvtest::WriteAll(home.file("config.ini"), c.before));
    }
    grabakey(QString(), c.key, c.value);
    EXPECT_EQ(orvtest::ReadAll(home.file("config.ini")), c.after);
    // Reading back shows that the line rewritten is the one leekey finds, which matters when a key
    // stands twice, and that the value survived the file's encoding.
    EXPECT_EQ(leekey(QString(), c.key), c.value);
}

// The header is added when the file is missing or empty; "K=1" and "K=2" without one stay without
// one. A file keeps its encoding and its mark: U+4E2D is written as 2D 4E in the little-endian
// file and as E4 B8 AD in the UTF-8 one. Lone CR ends become CRLF throughout, even on lines that
// were not changed. Some literals are split before "1" because "\01" would be read as one octal
// escape.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, GrabakeyCases,
    ::testing::Values(
        WriteCase{"MissingFileGivesExactlyTwoLines", QByteArray(), "VerQRZ", "TRUE",
                  "[section 1]\r\nVerQRZ=TRUE\r\n"},
        WriteCase{"EmptyFileGetsHeader", "", "VerQRZ", "TRUE", "[section 1]\r\nVerQRZ=TRUE\r\n"},
        WriteCase{"CallersSpellingReplacesStoredKey", "[section 1]\r\n verqrz =FALSE\r\nOtro=1\r\n", "VERQRZ",
                  "TRUE", "[section 1]\r\nVERQRZ=TRUE\r\nOtro=1\r\n"},
        WriteCase{"FirstDuplicateReplacedSecondKept", "K=1\r\nK=2\r\n", "K", "3", "K=3\r\nK=2\r\n"},
        WriteCase{"AppendsAfterLastLineWithoutEnd", "[section 1]\r\nA=1", "B", "2",
                  "[section 1]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"CrOnlyBecomesCrLf", "A=1\rB=2\r", "B", "3", "A=1\r\nB=3\r\n"},
        WriteCase{"KeylessLinesCarriedThrough", "=x\r\nsin igual\r\n\r\nA=1\r\n", "A", "2",
                  "=x\r\nsin igual\r\n\r\nA=2\r\n"},
        WriteCase{"ValueKeepsEqualsAndBlanks", QByteArray(), "Url", " a=b ", "[section 1]\r\nUrl= a=b \r\n"},
        WriteCase{"AnsiStaysAnsi", "Nombre=Jos\xE9\r\n", "B", QStringLiteral("\u00F1"),
                  "Nombre=Jos\xE9\r\nB=\xF1\r\n"},
        WriteCase{"Utf8BomRoundTrip",
                  "\xEF\xBB\xBF"
                  "A=\xC3\xB1\r\n",
                  "B", QStringLiteral("\u20AC\u4E2D"),
                  "\xEF\xBB\xBF"
                  "A=\xC3\xB1\r\nB=\xE2\x82\xAC\xE4\xB8\xAD\r\n"},
        WriteCase{"Utf16LeBomRoundTrip",
                  QByteArray("\xFF\xFE"
                             "A\0=\0"
                             "1\0\r\0\n\0",
                             12),
                  "A", QStringLiteral("\u4E2D"),
                  QByteArray("\xFF\xFE"
                             "A\0=\0\x2D\x4E\r\0\n\0",
                             12)},
        WriteCase{"Utf16BeBomRoundTrip",
                  QByteArray("\xFE\xFF\0A\0=\0"
                             "1\0\r\0\n",
                             12),
                  "A", QStringLiteral("\u00F1"), QByteArray("\xFE\xFF\0A\0=\0\xF1\0\r\0\n", 12)}),
    [](const auto &info) { return std::string(info.param.name); });

// An existing config.ini that cannot be read must survive a write: writing
// "[section 1]" and the one key would lose every other setting.
TEST(SettingsStore, UnreadableExistingFileIsLeftUntouched)
{
    orvtest::TempHome home;
    const QString path = home.file("config.ini");
    // A path whose every read fails with an I/O error, even for root.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
    grabakey(QString(), QStringLiteral("Callsign"), QStringLiteral("EA4ABC"));
    // Replacing the file by a rename would have left a regular file in place of the link.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), QStringLiteral("/proc/self/mem"));
    // A file that cannot be read answers like a missing key.
    EXPECT_EQ(leekey(QString(), QStringLiteral("Callsign")), QString());
}

TEST(SettingsStore, FailedWriteKeepsTheOldFileWhole)
{
    orvtest::TempHome home;
    const QByteArray before = "[section 1]\r\nA=1\r\nB=2\r\n";
    ASSERT_TRUE(orvtest::WriteAll(home.file("config.ini"), before));
    // The hook makes the atomic write fail for whatever path it is given. It stays set until
    // cleared, so it is taken out right after the one write it is meant for.
    orv::SetAtomicWriteFaultForTests([](const QString &) { return true; });
    grabakey(QString(), QStringLiteral("A"), QStringLiteral("nuevo"));
    orv::SetAtomicWriteFaultForTests(nullptr);
    EXPECT_EQ(orvtest::ReadAll(home.file("config.ini")), before);
    // The temporary file of the failed write must not stay behind.
    EXPECT_FALSE(QFileInfo::exists(home.file("config.ini.tmp")));
}

// Programs that close at the same moment each store their settings: every
// key of every program is in config.ini afterwards.
TEST(SettingsStore, ProgramsWritingTogetherAllKeepTheirKeys)
{
    orvtest::TempHome home;
    // Written before the fork, so the children start from an existing file and this key can be
    // checked for survival at the end.
    grabakey(QString(), QStringLiteral("Callsign"), QStringLiteral("EA4ABC"));
    // Four processes with thirty keys each make 120 different keys, so a missing one means that
    // one writer overwrote another's work.
    constexpr int kProgramas = 4, kClaves = 30;
    pid_t hijos[kProgramas];
    for (int p = 0; p < kProgramas; ++p) {
        hijos[p] = ::fork();
        ASSERT_GE(hijos[p], 0);
        // The child leaves through _exit, so the exit handlers it inherited from the test process
        // do not run in it.
        if (hijos[p] == 0) {
            for (int k = 0; k < kClaves; ++k)
                grabakey(QString(), QStringLiteral("P%1K%2").arg(p).arg(k), QStringLiteral("v%1").arg(k));
            ::_exit(0);
        }
    }
    // All children have to be finished before the keys are read, or those still to be written
    // would count as lost.
    for (const pid_t h : hijos) {
        int estado = 0;
        ASSERT_EQ(::waitpid(h, &estado, 0), h);
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    }
    // Losses are counted, so a broken lock shows as one number and not as a failure for each key.
    int perdidas = 0;
    for (int p = 0; p < kProgramas; ++p)
        for (int k = 0; k < kClaves; ++k)
            perdidas +=
                leekey(QString(), QStringLiteral("P%1K%2").arg(p).arg(k)) != QStringLiteral("v%1").arg(k);
    EXPECT_EQ(perdidas, 0);
    EXPECT_EQ(leekey(QString(), QStringLiteral("Callsign")), QStringLiteral("EA4ABC"));
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
}

// A setting handed to the writer without waiting (the station link's)
// reaches config.ini even when the program ends while the writer still
// waits for another program's lock: the end waits for it, and the heap is
// whole when it does.
TEST(SettingsStore, ASettingHandedApartIsWrittenWhenTheProgramEndsWhileItWaits)
{
    orvtest::TempHome home;
    grabakey(QString(), QStringLiteral("Callsign"), QStringLiteral("EA4ABC"));
    // Another program holds the file's lock.
    const int candado =
        ::open(QFile::encodeName(orv::RutaCandadoEscritura(home.file("config.ini"))).constData(),
               O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(candado, 0);
    // The lock belongs to the open file, which the forked child shares through its copy of the
    // descriptor. The explicit LOCK_UN below is therefore needed: closing the parent's descriptor
    // alone would leave the lock held for as long as the child has its copy.
    ASSERT_EQ(::flock(candado, LOCK_EX), 0);
    int tubo[2];
    // The pipe tells the parent when the setting has been handed over, so the lock is not let go
    // before that.
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        ::close(tubo[0]);
        // Must return although the lock is held; a call that waited here would keep the byte from
        // the parent, which lets go of the lock only after reading it.
        grabakeyAparte(QStringLiteral("MasterIP"), QStringLiteral("192.168.1.20"));
        // The program ends at once, as a tool does after its work.
        (void)::write(tubo[1], "x", 1);
        // std::exit and not _exit: exit handlers and destructors of static objects have to run, as
        // the wait for the writer takes place on the way out.
        std::exit(0);
    }
    ::close(tubo[1]);
    char c = 0;
    // The parent has closed its own write end, so a child that dies early gives 0 here and not an
    // endless wait.
    ASSERT_EQ(::read(tubo[0], &c, 1), 1);
    ::close(tubo[0]);
    // The child is on its way out while its writer waits for the lock; the
    // lock is let go only now (well within the writer's bound).
    QThread::msleep(300);
    ::flock(candado, LOCK_UN);
    ::close(candado);
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    // A crash on the way out ends the child by a signal, and WIFEXITED is then false.
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    EXPECT_EQ(leekey(QString(), QStringLiteral("MasterIP")), QStringLiteral("192.168.1.20"));
    // The late write must also keep what was in the file before.
    EXPECT_EQ(leekey(QString(), QStringLiteral("Callsign")), QStringLiteral("EA4ABC"));
}

} // namespace
