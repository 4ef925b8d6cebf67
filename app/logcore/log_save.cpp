#include "logcore/log_save.h"

#include "logcore/added_journal.h"
#include "logcore/book_lock.h"
#include "logcore/lbk_file.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace
{

constexpr int kTries = 5;

std::atomic<uint32_t> g_generation{0};
std::atomic<bool> g_loaded{false};
// Every capture of a grid for saving gets the next serial, on the UI thread,
// so a higher serial always holds newer contents.
std::atomic<uint64_t> g_serial{0};

std::mutex g_hookMutex;
std::function<void()> g_loadedHook;
std::function<void(const QString &)> g_failureHandler;
std::function<void(const QString &)> g_doneHandler;

// A copy taken under the lock, so the hook can be replaced while a call runs.
std::function<void(const QString &)> HookNow(const std::function<void(const QString &)> &hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return hook;
}

// Serials asked and written per file, readable from the UI thread without
// waiting for a writer that holds the write lock.
std::mutex g_serialsMutex;
QHash<QString, uint64_t> g_asked, g_written;
// What each contact file holds as this process last wrote or read it.
QHash<QString, GridSnapshot> g_onDisk;
std::function<void(int)> g_sleeper;
std::function<void(const QString &)> g_beforeLockHook;

// Serial of the copy each contact file holds now; read and written only
// while LogFileWriteLock() is held.
QHash<QString, uint64_t> &WrittenSerials()
{
    static QHash<QString, uint64_t> serials;
    return serials;
}

QString FileKey(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString ShortName(const QString &path)
{
    return QFileInfo(path).fileName();
}

void Pause(int ms)
{
    std::function<void(int)> sleeper;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        sleeper = g_sleeper;
    }
    if (sleeper)
        sleeper(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The tries of both writers; the caller holds the write lock. `who` starts
// every trace line ("Guardar log", "Tguardando").
// The file is encoded straight into the temporary file, a block at a time,
// on every try: a large book never sits whole in memory a second time.
bool WriteWithTries(const QString &path, const GridSnapshot &grid, const QString &who, QString *lastError)
{
    const QString name = ShortName(path);
    for (int n = 1;; ++n) {
        QString err;
        if (orv::WriteFileAtomicWith(
                path, [&](const orv::AtomicWriteSink &put) { WriteLbk(grid, put); }, &err,
                QStringLiteral(".tmp")))
            return true;
        TrazaError(QStringLiteral("%1: intento %2 fallido (%3): %4").arg(who).arg(n).arg(name, err));
        if (n == kTries) {
            TrazaError(
                QStringLiteral("%1: se abandona tras %2 intentos (%3)").arg(who).arg(kTries).arg(name));
            *lastError = err;
            return false;
        }
        Pause(80 * n);
    }
}

bool OlderThanFile(const QString &key, uint64_t serial)
{
    const auto it = WrittenSerials().constFind(key);
    return it != WrittenSerials().constEnd() && it.value() > serial;
}

void NoteAsked(const QString &key, uint64_t serial)
{
    std::lock_guard<std::mutex> lock(g_serialsMutex);
    uint64_t &stored = g_asked[key];
    if (serial > stored)
        stored = serial;
}

// The file holds the copy `serial` now: whoever waits for a change to be on
// disk hears it on the UI thread.
void NoteWritten(const QString &key, uint64_t serial, const GridSnapshot &grid)
{
    uint64_t &stored = WrittenSerials()[key];
    const bool newest = serial > stored;
    if (newest)
        stored = serial;
    {
        std::lock_guard<std::mutex> lock(g_serialsMutex);
        g_written[key] = stored;
        if (newest)
            g_onDisk[key] = grid;
    }
    orv::RunOnUiThread([key] {
        if (const auto handler = HookNow(g_doneHandler))
            handler(key);
    });
}

// `what` says why, e.g. "tras 5 intentos: <system text>".
void ReportBackgroundFailure(const QString &path, const QString &what)
{
    const QString text = QStringLiteral("No se pudo guardar el log %1 %2\n"
                                        "Los últimos cambios todavía no están en el disco.")
                             .arg(ShortName(path), what);
    orv::RunOnUiThread([text] {
        if (const auto handler = HookNow(g_failureHandler))
            handler(text);
        else
            orv::ShowWarning(text);
    });
}

struct SaveJob {
    QString path;
    QString key;
    GridSnapshot grid;
    uint32_t generation = 0;
    uint64_t serial = 0;
};

// The one worker behind Tguardando. Jobs wait in order of first request; a
// newer job for a file replaces the one still waiting for it.
class BackgroundSaver
{
  public:
    static BackgroundSaver &Instance()
    {
        static BackgroundSaver saver;
        return saver;
    }

    void Enqueue(SaveJob job)
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            bool replaced = false;
            for (SaveJob &waiting : pending_) {
                if (waiting.key == job.key) {
                    waiting = std::move(job);
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                pending_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    bool WaitIdle(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_);
        const auto idle = [this] { return pending_.empty() && !busy_; };
        if (timeoutMs < 0) {
            idle_.wait(lock, idle);
            return true;
        }
        return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
    }

    ~BackgroundSaver()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

  private:
    BackgroundSaver()
    {
        // What the worker uses must outlive it: statics built before the
        // saver are destroyed after it, when the exit drains the queue.
        LogFileWriteLock();
        WrittenSerials();
        thread_ = std::thread([this] { Run(); });
    }

    void Run()
    {
        for (;;) {
            SaveJob job;
            {
                std::unique_lock<std::mutex> lock(m_);
                wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
                if (pending_.empty())
                    return; // stopping, and everything asked for is written
                job = std::move(pending_.front());
                pending_.erase(pending_.begin());
                busy_ = true;
            }
            const QString path = job.path;
            try {
                Write(std::move(job));
            } catch (const std::exception &e) {
                // Out of memory while encoding, say: the thread must live on
                // for the next save, and the operator must hear of this one.
                const QString why = QString::fromLocal8Bit(e.what());
                TrazaError(QStringLiteral("Tguardando: error (%1): %2").arg(ShortName(path), why));
                ReportBackgroundFailure(path, QStringLiteral("(%1)").arg(why));
            }
            {
                std::lock_guard<std::mutex> lock(m_);
                busy_ = false;
            }
            idle_.notify_all();
        }
    }

    static void BeforeLock(const QString &path)
    {
        std::function<void(const QString &)> hook;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            hook = g_beforeLockHook;
        }
        if (hook)
            hook(path);
    }

    static void Write(SaveJob job)
    {
        if (GridGeneration() != job.generation) {
            TrazaError(QStringLiteral("Tguardando: descartado, la rejilla cambio de generacion"));
            return;
        }
        BeforeLock(job.path);
        QString error;
        {
            std::lock_guard<std::mutex> lock(LogFileWriteLock());
            if (GridGeneration() != job.generation) {
                TrazaError(QStringLiteral("Tguardando: descartado tras esperar al candado"));
                return;
            }
            if (OlderThanFile(job.key, job.serial)) {
                TrazaError(
                    QStringLiteral("Tguardando: descartado, el fichero ya tiene una copia mas reciente"));
                return;
            }
            const EscrituraDeLibro escritura(job.path);
            if (!escritura.Permitida()) {
                ReportBackgroundFailure(job.path, QStringLiteral("(%1)").arg(escritura.Mensaje()));
                return;
            }
            if (WriteWithTries(job.path, job.grid, QStringLiteral("Tguardando"), &error)) {
                // The journal first: whoever hears of the write sees the
                // contacts it holds out of the journal.
                DiarioAltasGuardado(job.path, job.serial, job.generation);
                NoteWritten(job.key, job.serial, job.grid);
                return;
            }
        }
        ReportBackgroundFailure(job.path, QStringLiteral("tras %1 intentos: %2").arg(kTries).arg(error));
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<SaveJob> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

std::mutex &LogFileWriteLock()
{
    static std::mutex lock;
    return lock;
}

uint32_t GridGeneration()
{
    return g_generation.load();
}

bool LogCargado()
{
    return g_loaded.load();
}

void MarcarLogCargado()
{
    g_loaded = true;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_loadedHook;
    }
    if (hook)
        hook();
}

void OlvidarLogCargadoForTests()
{
    g_loaded = false;
}

void SetMarcarLogCargadoHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_loadedHook = std::move(hook);
}

void SetAvisoGuardadoFallido(std::function<void(const QString &)> handler)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_failureHandler = std::move(handler);
}

void AvisarGuardadoFallido(const QString &FileName, const QString &motivo)
{
    ReportBackgroundFailure(FileName, QStringLiteral("(%1)").arg(motivo));
}

void SetLogSaveSleepForTests(std::function<void(int)> sleeper)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_sleeper = std::move(sleeper);
}

void SetTguardandoBeforeLockHookForTests(std::function<void(const QString &)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_beforeLockHook = std::move(hook);
}

void SaveStringGrid(const TStringGrid &StringGrid, const QString &FileName)
{
    if (FileName.trimmed().isEmpty()) {
        TrazaError(QStringLiteral("Guardar log: nombre de fichero vacio; no se guarda"));
        return;
    }
    const uint64_t serial = ++g_serial;
    NoteAsked(FileKey(FileName), serial);
    const GridSnapshot grid = StringGrid.Snapshot();
    const uint32_t generation = GridGeneration();
    std::lock_guard<std::mutex> lock(LogFileWriteLock());
    // Another program that holds the book would lose what it added since.
    const EscrituraDeLibro escritura(FileName);
    if (!escritura.Permitida())
        throw LogFileError(
            QStringLiteral("No se pudo guardar el log %1: %2").arg(ShortName(FileName), escritura.Mensaje()));
    QString error;
    if (!WriteWithTries(FileName, grid, QStringLiteral("Guardar log"), &error))
        throw LogFileError(
            QStringLiteral("No se pudo guardar el log %1: %2").arg(ShortName(FileName), error));
    DiarioAltasGuardado(FileName, serial, generation);
    NoteWritten(FileKey(FileName), serial, grid);
}

void LoadStringGrid(TStringGrid &StringGrid, const QString &FileName, bool ProcesarMensajes)
{
    TStringGrid fresh(0, 0);
    fresh.SetDefaultColWidth(StringGrid.DefaultColWidth());
    const LbkReadResult read = ReadLbkFile(FileName, fresh);
    if (!read.ok)
        throw LogFileError(
            QStringLiteral("No se pudo leer el log %1: %2").arg(ShortName(FileName), read.error));
    StringGrid.TakeContents(fresh);
    ++g_generation;
    AnotarCopiaEnDisco(FileName, StringGrid.Snapshot());
    if (read.fixedRefused)
        orv::ShowMessage(QStringLiteral("Este log contiene errores..."));
    MarcarLogCargado();
    if (ProcesarMensajes && orv::IsUiThread())
        QCoreApplication::processEvents();
}

void Tguardando(const TStringGrid &AGrid, const QString &AFileName)
{
    if (AFileName.trimmed().isEmpty()) {
        TrazaError(QStringLiteral("Tguardando: nombre de fichero vacio; no se guarda"));
        return;
    }
    SaveJob job;
    job.path = AFileName;
    job.key = FileKey(AFileName);
    job.grid = AGrid.Snapshot();
    job.generation = GridGeneration();
    job.serial = ++g_serial;
    NoteAsked(job.key, job.serial);
    BackgroundSaver::Instance().Enqueue(std::move(job));
}

uint64_t GuardadosPedidos()
{
    return g_serial.load();
}

uint64_t GuardadoPedido(const QString &FileName)
{
    std::lock_guard<std::mutex> lock(g_serialsMutex);
    return g_asked.value(FileKey(FileName));
}

uint64_t GuardadoEnDisco(const QString &FileName)
{
    std::lock_guard<std::mutex> lock(g_serialsMutex);
    return g_written.value(FileKey(FileName));
}

void AnotarCopiaEnDisco(const QString &FileName, const GridSnapshot &copia)
{
    if (FileName.trimmed().isEmpty())
        return;
    std::lock_guard<std::mutex> lock(g_serialsMutex);
    g_onDisk[FileKey(FileName)] = copia;
}

bool CopiaEnDisco(const QString &FileName, GridSnapshot *copia)
{
    std::lock_guard<std::mutex> lock(g_serialsMutex);
    const auto it = g_onDisk.constFind(FileKey(FileName));
    if (it == g_onDisk.constEnd())
        return false;
    *copia = it.value();
    return true;
}

void SetAvisoGuardadoHecho(std::function<void(const QString &)> handler)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_doneHandler = std::move(handler);
}

bool EsperarGuardadosPendientes(int timeoutMs)
{
    return BackgroundSaver::Instance().WaitIdle(timeoutMs);
}

void VaciarRejillaLog(TStringGrid &grid, const ColumnasVisibles &visibles)
{
    GridUpdate update(grid);
    grid.SetRowCount(2);
    grid.SetRowCells(0, GridRow());
    grid.SetRowCells(1, GridRow());
    PonerTitulosLog(grid);
    colocacolumnas(grid, visibles);
}

void BorraLog(TStringGrid &grid, const ColumnasVisibles &visibles)
{
    ++g_generation;
    VaciarRejillaLog(grid, visibles);
}

void DeleteRow(TStringGrid &Grid, int ARow)
{
    Grid.RemoveRow(ARow);
}

LogBookState::LogBookState()
{
    PrepararRejillaLog(StringGrid1);
}
