// Saving the open log book: the retry schedule, the background saver that
// always ends with the newest copy on disk, the generation rule that keeps
// one book out of another's file, and the operator being told when a save
// gives up.
#include "logcore/log_save.h"

#include "log_test_util.h"

#include "platform/atomic_file.h"
#include "platform/dialogs.h"

#include <QCoreApplication>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using logtest::LogLines;

namespace
{

// Every hook of the savers reset, and every background save finished,
// before the test's program folder goes away.
class SaverHooks
{
  public:
    SaverHooks()
    {
        SetLogSaveSleepForTests([this](int ms) {
            std::lock_guard<std::mutex> lock(m_);
            sleeps_.push_back(ms);
        });
    }
    ~SaverHooks()
    {
        SetTguardandoBeforeLockHookForTests(nullptr);
        EXPECT_TRUE(EsperarGuardadosPendientes(10000));
        orv::SetAtomicWriteFaultForTests(nullptr);
        SetLogSaveSleepForTests(nullptr);
        SetAvisoGuardadoFallido(nullptr);
    }
    std::vector<int> Sleeps()
    {
        std::lock_guard<std::mutex> lock(m_);
        return sleeps_;
    }

  private:
    std::mutex m_;
    std::vector<int> sleeps_;
};

int ContactsInFile(const QString &path)
{
    TStringGrid grid;
    LoadStringGrid(grid, path, false);
    return grid.RowCount() - 2;
}

// Makes the first n atomic writes of the given file fail.
void FailWrites(const QString &path, int n)
{
    auto left = std::make_shared<std::atomic<int>>(n);
    orv::SetAtomicWriteFaultForTests([path, left](const QString &p) { return p == path && (*left)-- > 0; });
}

// Holds the first save the background saver takes just before it waits
// for the write lock, until Release(); later saves pass straight through.
class HoldFirstSave
{
  public:
    HoldFirstSave() : released_(release_.get_future().share())
    {
        SetTguardandoBeforeLockHookForTests([this](const QString &) {
            if (taken_++ == 0)
                released_.wait();
        });
    }
    ~HoldFirstSave() { SetTguardandoBeforeLockHookForTests(nullptr); }
    // Until the saver holds its first save.
    void WaitTaken() const
    {
        while (taken_.load() == 0)
            std::this_thread::yield();
    }
    void Release() { release_.set_value(); }
    // Saves that reached the hook (generation still current).
    int Taken() const { return taken_.load(); }

  private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    std::atomic<int> taken_{0};
};

void Drain()
{
    EXPECT_TRUE(EsperarGuardadosPendientes(10000));
    QCoreApplication::processEvents(); // reports queued to the UI thread
}

// A program folder of its own, the savers' hooks, and the book's path.
class LogSave : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    SaverHooks hooks;
    const QString path = home.file(QStringLiteral("libro.lbk"));
};

} // namespace

TEST_F(LogSave, SynchronousSaveTriesFiveTimesThenRaisesAndKeepsTheOldFile)
{
    ASSERT_TRUE(orvtest::WriteAll(path, "anterior"));
    TStringGrid grid;
    logtest::FillLog(grid, {{{kColDistintivo, "EA4ABC"}}});
    FailWrites(path, 100);

    EXPECT_THROW(SaveStringGrid(grid, path), LogFileError);
    EXPECT_EQ(hooks.Sleeps(), (std::vector<int>{80, 160, 240, 320}));
    EXPECT_EQ(orvtest::ReadAll(path), QByteArray("anterior"));
    const QString fail = QStringLiteral("fallo de escritura simulado");
    EXPECT_EQ(LogLines(home, QStringLiteral("Orv_error.log")),
              (QStringList{QStringLiteral("Guardar log: intento 1 fallido (libro.lbk): ") + fail,
                           QStringLiteral("Guardar log: intento 2 fallido (libro.lbk): ") + fail,
                           QStringLiteral("Guardar log: intento 3 fallido (libro.lbk): ") + fail,
                           QStringLiteral("Guardar log: intento 4 fallido (libro.lbk): ") + fail,
                           QStringLiteral("Guardar log: intento 5 fallido (libro.lbk): ") + fail,
                           QStringLiteral("Guardar log: se abandona tras 5 intentos (libro.lbk)")}));
}

TEST_F(LogSave, AShortFailureIsCoveredByTheRetries)
{
    TStringGrid grid;
    logtest::FillLog(grid, {{{kColDistintivo, "EA4ABC"}}, {{kColDistintivo, "EA4XYZ"}}});

    FailWrites(path, 2);
    SaveStringGrid(grid, path);
    EXPECT_EQ(hooks.Sleeps(), (std::vector<int>{80, 160}));
    EXPECT_EQ(ContactsInFile(path), 2);

    FailWrites(path, 4);
    Tguardando(grid, path);
    Drain();
    EXPECT_EQ(hooks.Sleeps(), (std::vector<int>{80, 160, 80, 160, 240, 320}));
    EXPECT_EQ(
        LogLines(home, QStringLiteral("Orv_error.log")).filter(QStringLiteral("Tguardando: intento")).size(),
        4);
}

TEST_F(LogSave, ABackgroundSaveThatGivesUpIsReportedToTheOperator)
{
    TStringGrid grid;
    logtest::FillLog(grid, {{{kColDistintivo, "EA4ABC"}}});
    FailWrites(path, 100);

    {
        orv::DialogRecorder dialogs;
        Tguardando(grid, path);
        Drain();
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests.at(0).kind, orv::DialogKind::Warning);
        EXPECT_TRUE(dialogs.requests.at(0).text.startsWith(
            QStringLiteral("No se pudo guardar el log libro.lbk tras 5 intentos")));
    }
    EXPECT_EQ(LogLines(home, QStringLiteral("Orv_error.log")).last(),
              QStringLiteral("Tguardando: se abandona tras 5 intentos (libro.lbk)"));

    QStringList told;
    SetAvisoGuardadoFallido([&](const QString &text) { told << text; });
    Tguardando(grid, path);
    Drain();
    EXPECT_EQ(told.size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LogSave, ABlankFileNameIsOnlyTraced)
{
    TStringGrid grid;
    PrepararRejillaLog(grid);
    EXPECT_NO_THROW(SaveStringGrid(grid, QStringLiteral("   ")));
    Tguardando(grid, QString());
    Drain();
    EXPECT_EQ(LogLines(home, QStringLiteral("Orv_error.log")),
              (QStringList{QStringLiteral("Guardar log: nombre de fichero vacio; no se guarda"),
                           QStringLiteral("Tguardando: nombre de fichero vacio; no se guarda")}));
}

// Additions in quick succession: while one save waits, later ones pile up;
// the newest of them must still reach the disk.
TEST_F(LogSave, TheNewestBackgroundCopyAlwaysReachesTheDisk)
{
    HoldFirstSave hold;

    TStringGrid grid;
    logtest::NumberedLog(grid, 1);
    Tguardando(grid, path); // taken by the saver, held before the lock
    hold.WaitTaken();
    for (int n = 2; n <= 4; ++n) {
        logtest::NumberedLog(grid, n);
        Tguardando(grid, path); // waiting; each replaces the previous
    }
    hold.Release();
    Drain();

    EXPECT_EQ(ContactsInFile(path), 4);
    EXPECT_EQ(hold.Taken(), 2); // copies 2 and 3 were superseded, never written
    EXPECT_TRUE(LogLines(home, QStringLiteral("Orv_error.log")).isEmpty());
}

TEST_F(LogSave, TheBackgroundCopyIsTakenWhenTheSaveIsAskedFor)
{
    HoldFirstSave hold;

    TStringGrid grid;
    logtest::FillLog(grid, {{{kColDistintivo, "EA4ABC"}}});
    Tguardando(grid, path);
    grid.SetCell(kColDistintivo, 1, QStringLiteral("CAMBIADO"));
    hold.Release();
    Drain();

    TStringGrid saved;
    LoadStringGrid(saved, path, false);
    EXPECT_EQ(saved.Cells(kColDistintivo, 1), QStringLiteral("EA4ABC"));
    EXPECT_EQ(grid.Cells(kColDistintivo, 1), QStringLiteral("CAMBIADO"));
}

TEST_F(LogSave, AnOlderBackgroundCopyNeverOverwritesANewerSave)
{
    HoldFirstSave hold;

    TStringGrid grid;
    logtest::NumberedLog(grid, 1);
    Tguardando(grid, path);
    logtest::NumberedLog(grid, 2);
    SaveStringGrid(grid, path); // a QSL mark, say: saved at once
    hold.Release();
    Drain();

    EXPECT_EQ(ContactsInFile(path), 2);
    EXPECT_EQ(
        LogLines(home, QStringLiteral("Orv_error.log")),
        QStringList{QStringLiteral("Tguardando: descartado, el fichero ya tiene una copia mas reciente")});
}

// Opening another log book (BorraLog, then LoadStringGrid) while saves of
// the previous one are under way: none of them is written anywhere.
TEST_F(LogSave, SavesOfAnEarlierGenerationAreDropped)
{
    const QString bookA = home.file(QStringLiteral("a.lbk"));
    const QString bookB = home.file(QStringLiteral("b.lbk"));
    TStringGrid grid;
    logtest::FillLog(grid, {{{kColDistintivo, "EA4ABC"}}});
    SaveStringGrid(grid, bookA);
    const QByteArray fileA = orvtest::ReadAll(bookA);
    logtest::FillLog(grid, {{{kColDistintivo, "DL1XX"}}});
    SaveStringGrid(grid, bookB);
    const QByteArray fileB = orvtest::ReadAll(bookB);

    logtest::FillLog(grid, {{{kColDistintivo, "EA4ABC"}}, {{kColDistintivo, "G4AAA"}}});
    HoldFirstSave hold;
    Tguardando(grid, bookA); // taken: waits before the lock
    hold.WaitTaken();
    Tguardando(grid, bookA); // waiting in the queue
    BorraLog(grid, ColumnasVisiblesPorDefecto());
    LoadStringGrid(grid, bookB, false);
    hold.Release();
    Drain();

    EXPECT_EQ(orvtest::ReadAll(bookA), fileA);
    EXPECT_EQ(orvtest::ReadAll(bookB), fileB);
    EXPECT_EQ(LogLines(home, QStringLiteral("Orv_error.log")),
              (QStringList{QStringLiteral("Tguardando: descartado tras esperar al candado"),
                           QStringLiteral("Tguardando: descartado, la rejilla cambio de generacion")}));
}

TEST_F(LogSave, BorraLogLeavesTitlesAndAnEmptyEntryRow)
{
    TStringGrid grid;
    logtest::NumberedLog(grid, 3);
    const uint32_t generation = GridGeneration();
    ColumnasVisibles shown{};
    shown[kColDistintivo] = true;
    BorraLog(grid, shown);

    EXPECT_EQ(GridGeneration(), generation + 1);
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.RowCells(0), TitulosLog());
    EXPECT_EQ(grid.RowCells(1), GridRow(kLogColumns));
    EXPECT_GT(grid.ColWidths(kColDistintivo), 15);
    EXPECT_EQ(grid.ColWidths(kColNumeral), -1);
    EXPECT_EQ(grid.ColWidths(kColFrecuencia), -1);
}

TEST_F(LogSave, DeleteRow)
{
    struct Case {
        const char *name;
        int row;
        QStringList numbersAfter; // column 0 of every row below the titles
    };
    const Case cases[] = {
        {"middle contact", 2, {"r1c0", "r3c0", ">>"}},
        {"last contact: the entry row moves up", 3, {"r1c0", "r2c0", ">>"}},
        {"the entry row: the grid only shrinks", 4, {"r1c0", "r2c0", "r3c0"}},
    };
    for (const Case &c : cases) {
        TStringGrid grid;
        logtest::NumberedLog(grid, 3);
        DeleteRow(grid, c.row);
        QStringList numbers;
        for (int r = 1; r < grid.RowCount(); ++r)
            numbers << grid.Cells(kColNumeral, r);
        EXPECT_EQ(numbers, c.numbersAfter) << c.name;
    }
    TStringGrid grid;
    logtest::NumberedLog(grid, 3);
    EXPECT_THROW(DeleteRow(grid, 5), EGridIndexError);
    EXPECT_THROW(DeleteRow(grid, -1), EGridIndexError);
    EXPECT_EQ(grid.RowCount(), 5);
}
