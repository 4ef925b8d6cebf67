#include "logcore/log_save.h"

#include "logcore/added_journal.h"
#include "logcore/book_lock.h"
#include "logcore/book_merge.h"
#include "logcore/lbk_file.h"
#include "logcore/unsaved_changes.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include <sys/stat.h>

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
std::function<void(const TLibroCambiadoEnDisco &)> g_changedHandler;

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

// Which bytes that copy is on the disk, so a file another tool changed or
// put in place is told from the one this process left; and, after the
// file's changes were added to a copy of the grid, which copy that was
// until the grid takes them too.
struct EstadoFichero {
    HuellaLbk huella;
    bool mezclaPendiente = false;
    GridSnapshot mezclaDe;
    uint64_t mezclaSerial = 0;
    uint64_t absorbida = 0; // the serial reached when the grid took them; 0: not yet
};
QHash<QString, EstadoFichero> g_estado;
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
bool WriteWithTries(const QString &path, const GridSnapshot &grid, const QString &who, QString *lastError,
                    HuellaLbk *huella)
{
    const QString name = ShortName(path);
    for (int n = 1;; ++n) {
        QString err;
        QCryptographicHash resumen(QCryptographicHash::Sha1);
        qint64 bytes = 0;
        const auto escribir = [&](const orv::AtomicWriteSink &put) {
            WriteLbk(grid, [&](const char *data, qsizetype size) {
                resumen.addData(QByteArrayView(data, size));
                bytes += size;
                return put(data, size);
            });
        };
        if (orv::WriteFileAtomicWith(path, escribir, &err, QStringLiteral(".tmp"))) {
            *huella = HuellaDeRuta(path);
            // Another tool's file already in its place: never taken for ours.
            if (huella->size != bytes)
                huella->valida = false;
            huella->resumen = resumen.result();
            return true;
        }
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

struct Preparado {
    bool ok = true;
    QString error;         // Spanish, when !ok
    GridSnapshot escribir; // what goes into the file
    bool mezclado = false;
    bool cambioFuera = false; // the file was changed or replaced by another tool
    TMezclaLibro mezcla;
};

QString TextoCambioFuera(const QString &path, const TMezclaLibro &m)
{
    QString t = QStringLiteral("El log %1 ha cambiado en el disco mientras estaba abierto aquí: otro "
                               "programa (una herramienta de sincronización, una copia) ha puesto otro "
                               "fichero en su lugar o ha escrito en él. Lo que hay en el fichero cuenta: se "
                               "ha guardado con los cambios de aquí añadidos, sin escribir encima de nada "
                               "de lo que traía.")
                    .arg(QFileInfo(path).completeBaseName());
    if (!m.delFichero.isEmpty())
        t += QStringLiteral("\n\nContactos que traía el fichero, ahora también aquí:\n") +
             ListaCambios(m.delFichero);
    if (!m.conflictos.isEmpty())
        t += QStringLiteral("\n\nDonde el fichero y este programa no coincidían:\n") +
             ListaCambios(m.conflictos);
    return t;
}

// The check before every write of a contact file: the file on the disk is
// still the one this process last read or wrote, or what it holds now is
// added to. The caller holds the write lock and the book's hold.
Preparado PrepararEscritura(const QString &path, const QString &key, const GridSnapshot &grid,
                            uint64_t serial)
{
    Preparado p;
    p.escribir = grid;
    GridSnapshot copia;
    EstadoFichero estado;
    {
        std::lock_guard<std::mutex> lock(g_serialsMutex);
        const auto e = g_estado.constFind(key);
        const auto c = g_onDisk.constFind(key);
        // A file this process never read nor wrote holds nothing it knows.
        if (e == g_estado.constEnd() || c == g_onDisk.constEnd())
            return p;
        estado = e.value();
        copia = c.value();
    }
    // The copy the grid was taken from: the file's, unless the file got
    // another tool's contacts that the grid had not taken yet.
    const bool desdeMezcla = estado.mezclaPendiente && !(estado.absorbida && serial > estado.absorbida);
    const GridSnapshot ancestro = desdeMezcla ? estado.mezclaDe : copia;
    GridSnapshot fichero = copia;
    const HuellaLbk ahora = HuellaDeRuta(path);
    // A file that is gone holds nothing to keep.
    if (ahora.existe && !MismaHuella(ahora, estado.huella)) {
        QFile f(path);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            p.ok = false;
            p.error = QStringLiteral("el fichero ha cambiado en el disco y no se puede leer (%1); no se "
                                     "escribe encima de lo que tenga")
                          .arg(f.errorString());
            return p;
        }
        if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha1) == estado.huella.resumen) {
            // The same bytes (touched, or copied back as they were).
            std::lock_guard<std::mutex> lock(g_serialsMutex);
            g_estado[key].huella = HuellaConResumen(ahora, estado.huella.resumen);
        } else {
            TStringGrid leido(0, 0);
            const LbkReadResult read = DecodeLbk(bytes, leido);
            if (!read.ok || read.restoAjeno) {
                p.ok = false;
                p.error = QStringLiteral("otro programa ha cambiado su fichero en el disco y no es un log "
                                         "legible (%1); no se escribe encima de lo que tenga")
                              .arg(read.ok ? QStringLiteral("tiene datos de más al final") : read.error);
                return p;
            }
            fichero = leido.Snapshot();
            p.cambioFuera = true;
        }
    }
    if (!p.cambioFuera && !desdeMezcla)
        return p;
    p.mezcla = MezclarLibro(ancestro, grid, fichero);
    p.mezclado = true;
    p.escribir = p.mezcla.resultado;
    if (p.cambioFuera)
        TrazaError(QStringLiteral("Guardar log: %1 ha cambiado en el disco; se guarda lo que tiene más los "
                                  "cambios de aquí (%2 contactos del fichero, %3 diferencias)")
                       .arg(ShortName(path))
                       .arg(p.mezcla.delFichero.size())
                       .arg(p.mezcla.conflictos.size()));
    return p;
}

// The write of `p` reached the file: what it holds and which bytes those
// are; a grid that lacks what the file brought is told, to take it.
void AnotarEscrito(const QString &path, const QString &key, uint64_t serial, uint32_t generation,
                   const GridSnapshot &grid, const Preparado &p, const HuellaLbk &huella)
{
    bool absorber = false;
    {
        std::lock_guard<std::mutex> lock(g_serialsMutex);
        EstadoFichero &e = g_estado[key];
        e.huella = huella;
        if (p.mezclado && !p.mezcla.igualAMio) {
            e.mezclaPendiente = true;
            e.mezclaDe = grid;
            e.mezclaSerial = serial;
            e.absorbida = 0;
            absorber = true;
        } else {
            e.mezclaPendiente = false;
            e.mezclaDe = GridSnapshot();
        }
    }
    if (!absorber && !p.cambioFuera)
        return;
    TLibroCambiadoEnDisco aviso;
    aviso.archivo = path;
    aviso.de = grid;
    aviso.mezcla = p.escribir;
    aviso.serial = serial;
    aviso.generacion = generation;
    aviso.absorber = absorber;
    if (p.cambioFuera)
        aviso.texto = TextoCambioFuera(path, p.mezcla);
    orv::RunOnUiThread([aviso] {
        std::function<void(const TLibroCambiadoEnDisco &)> handler;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            handler = g_changedHandler;
        }
        if (handler)
            handler(aviso);
        else if (!aviso.texto.isEmpty())
            orv::ShowWarning(aviso.texto);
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
            const Preparado p = PrepararEscritura(job.path, job.key, job.grid, job.serial);
            if (!p.ok) {
                TrazaError(QStringLiteral("Tguardando: %1: %2").arg(ShortName(job.path), p.error));
                ReportBackgroundFailure(job.path, QStringLiteral("(%1)").arg(p.error));
                return;
            }
            HuellaLbk huella;
            if (WriteWithTries(job.path, p.escribir, QStringLiteral("Tguardando"), &error, &huella)) {
                // The journal first: whoever hears of the write sees the
                // contacts it holds out of the journal.
                DiarioAltasGuardado(job.path, job.serial, job.generation);
                AnotarEscrito(job.path, job.key, job.serial, job.generation, job.grid, p, huella);
                NoteWritten(job.key, job.serial, p.escribir);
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
    const QString key = FileKey(FileName);
    const Preparado p = PrepararEscritura(FileName, key, grid, serial);
    if (!p.ok) {
        TrazaError(QStringLiteral("Guardar log: %1: %2").arg(ShortName(FileName), p.error));
        throw LogFileError(
            QStringLiteral("No se pudo guardar el log %1: %2").arg(ShortName(FileName), p.error));
    }
    QString error;
    HuellaLbk huella;
    if (!WriteWithTries(FileName, p.escribir, QStringLiteral("Guardar log"), &error, &huella))
        throw LogFileError(
            QStringLiteral("No se pudo guardar el log %1: %2").arg(ShortName(FileName), error));
    DiarioAltasGuardado(FileName, serial, generation);
    AnotarEscrito(FileName, key, serial, generation, grid, p, huella);
    NoteWritten(key, serial, p.escribir);
}

void LoadStringGrid(TStringGrid &StringGrid, const QString &FileName, bool ProcesarMensajes)
{
    TStringGrid fresh(0, 0);
    fresh.SetDefaultColWidth(StringGrid.DefaultColWidth());
    HuellaLbk huella;
    const LbkReadResult read = LeerLbkConHuella(FileName, fresh, &huella);
    if (!read.ok)
        throw LogFileError(
            QStringLiteral("No se pudo leer el log %1: %2").arg(ShortName(FileName), read.error));
    StringGrid.TakeContents(fresh);
    ++g_generation;
    AnotarCopiaEnDisco(FileName, StringGrid.Snapshot(), huella);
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

void AnotarCopiaEnDisco(const QString &FileName, const GridSnapshot &copia, const HuellaLbk &huella)
{
    if (FileName.trimmed().isEmpty())
        return;
    const QString key = FileKey(FileName);
    std::lock_guard<std::mutex> lock(g_serialsMutex);
    g_onDisk[key] = copia;
    EstadoFichero &e = g_estado[key];
    e = EstadoFichero();
    e.huella = huella;
}

namespace
{

HuellaLbk HuellaDeStat(const struct stat &st)
{
    HuellaLbk h;
    h.existe = h.valida = true;
    h.dev = quint64(st.st_dev);
    h.ino = quint64(st.st_ino);
    h.size = qint64(st.st_size);
    h.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    h.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return h;
}

} // namespace

HuellaLbk HuellaDeRuta(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return HuellaLbk();
    return HuellaDeStat(st);
}

HuellaLbk HuellaConResumen(HuellaLbk h, const QByteArray &resumen)
{
    h.resumen = resumen;
    return h;
}

bool MismaHuella(const HuellaLbk &a, const HuellaLbk &b)
{
    return a.valida && b.valida && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs;
}

LbkReadResult LeerLbkConHuella(const QString &path, TStringGrid &out, HuellaLbk *huella)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ReadLbkFile(path, out); // says why, in the reader's own words
    // The bytes read and the file they came from, as one: the descriptor
    // read is the one whose identity is taken.
    struct stat st {
    };
    const bool conId = ::fstat(f.handle(), &st) == 0;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return ReadLbkFile(path, out);
    *huella = conId ? HuellaDeStat(st) : HuellaLbk();
    // Written while it was read: the next save reads it again.
    if (huella->size != bytes.size())
        huella->valida = false;
    huella->resumen = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    return DecodeLbk(bytes, out);
}

void SetAvisoLibroCambiadoEnDisco(std::function<void(const TLibroCambiadoEnDisco &)> handler)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_changedHandler = std::move(handler);
}

bool AbsorberLibroCambiado(TStringGrid &grid, const TLibroCambiadoEnDisco &aviso)
{
    bool cambio = false;
    if (aviso.absorber) {
        const TMezclaLibro m = MezclarLibro(aviso.de, grid.Snapshot(), aviso.mezcla);
        if (!m.igualAMio) {
            grid.TakeCells(m.resultado.rows.Cells());
            cambio = true;
        }
    }
    std::lock_guard<std::mutex> lock(g_serialsMutex);
    EstadoFichero &e = g_estado[FileKey(aviso.archivo)];
    // A later merge waits for its own notice.
    if (e.mezclaPendiente && e.mezclaSerial == aviso.serial)
        e.absorbida = g_serial.load();
    return cambio;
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
