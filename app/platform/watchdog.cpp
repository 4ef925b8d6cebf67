/*
 * Detects a stalled interface by comparing the last stored heartbeat with the current tick.
 * LatidoUI and MarcarEstadoEditor store into atomics, which Check reads from the watchdog thread
 * without a lock. Start launches Run, which alternates a sleep and a Check until stop_ is set;
 * Stop sets it, wakes the default sleep and joins. A stall is logged once it passes ten seconds,
 * repeated at intervals while it lasts, and closed with a recovery line.
 */
#include "platform/watchdog.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/orv_logs.h"

#include <QFile>

#include <chrono>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

constexpr uint32_t kHangMs = 10000; // older heartbeat = hung interface
constexpr uint32_t kReportEveryMs = 30000;
constexpr unsigned kCheckEveryMs = 1000;

std::atomic<uint32_t> g_latido{0};
std::atomic<int> g_estadoEditor{0};
std::atomic<int> g_filaEditor{0};
std::atomic<uint32_t> g_tickEditor{0};

uint32_t NonZeroTick()
{
    const uint32_t t = orv::TickMs();
    // 0 means disarmed, so a tick of 0 is stored as 1, a millisecond off, to keep the watch armed.
    return t ? t : 1;
}

} // namespace

void LatidoUI()
{
    g_latido.store(NonZeroTick(), std::memory_order_relaxed);
    RefrescarTituloPrimerPlano();
}

void DesarmarLatidoUI()
{
    g_latido.store(0, std::memory_order_relaxed);
}

uint32_t LatidoUIActual()
{
    return g_latido.load(std::memory_order_relaxed);
}

void MarcarEstadoEditor(int estado, int fila)
{
    g_tickEditor.store(orv::TickMs(), std::memory_order_relaxed);
    g_filaEditor.store(fila, std::memory_order_relaxed);
    g_estadoEditor.store(estado, std::memory_order_relaxed);
    LatidoUI();
}

int EstadoEditor()
{
    return g_estadoEditor.load(std::memory_order_relaxed);
}

QString TextoEstadoEditor()
{
    const int estado = g_estadoEditor.load(std::memory_order_relaxed);
    const int fila = g_filaEditor.load(std::memory_order_relaxed);
    QString text;
    switch (estado) {
    case 1:
        text = QStringLiteral("abriendo editor fila ") + QString::number(fila);
        break;
    case 2:
        text = QStringLiteral("guardando editor fila ") + QString::number(fila);
        break;
    case 3:
        text = QStringLiteral("cerrando editor fila ") + QString::number(fila);
        break;
    default:
        text = QStringLiteral("ninguno");
        break;
    }
    if (estado != 0) {
        const uint32_t since = orv::TickMs() - g_tickEditor.load(std::memory_order_relaxed);
        text += QStringLiteral(" (hace ") + QString::number(since / 1000) + QStringLiteral(" s)");
    }
    return text;
}

int ContarHilosProceso()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return 0;
}

int ContarHandlesProceso()
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent *e = ::readdir(dir)) {
        // Skips "." and ".."; the other entries are descriptor numbers.
        if (e->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count > 0 ? count - 1 : 0; // less the descriptor of the listing itself
}

TWatchdogThread::TWatchdogThread(SleepFn sleep) : sleep_(std::move(sleep))
{
    if (!sleep_)
        sleep_ = [this](unsigned ms) { DefaultSleep(ms); };
}

TWatchdogThread::~TWatchdogThread()
{
    Stop();
}

void TWatchdogThread::Start()
{
    // A thread that has not been joined yet, even one already asked to end, makes Start do
    // nothing; after Stop it can be started again.
    if (thread_.joinable())
        return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void TWatchdogThread::RequestStop()
{
    {
        // stop_ is atomic, yet it is set under the mutex so that the change cannot fall between
        // DefaultSleep's test and its wait, where the notification would be missed.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void TWatchdogThread::Stop()
{
    RequestStop();
    // A thread cannot join itself, so a call from the watchdog thread only requests the end.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TWatchdogThread::DefaultSleep(unsigned ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void TWatchdogThread::Run()
{
    // The lowest priority an unprivileged thread can take: the watchdog must
    // never compete with the interface it watches.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 19);
    while (!stop_) {
        sleep_(kCheckEveryMs);
        if (stop_)
            break;
        // An exception leaving the thread's function would end the whole program; it is dropped,
        // and the next round checks again.
        try {
            Check();
        } catch (...) {
        }
    }
}

void TWatchdogThread::Check()
{
    const uint32_t latido = LatidoUIActual();
    // Disarming leaves blocked_ as it is, so a stall already noted still gets its recovery line
    // once beats return.
    if (latido == 0)
        return;
    // Read after the heartbeat: a beat stored between the two reads in the other order could be
    // newer than now, and the unsigned difference would look like a huge stall.
    const uint32_t now = orv::TickMs();
    // Unsigned subtraction stays right when the tick wraps: a beat at 4294967000 and a now of 704
    // give 1000 ms.
    const uint32_t elapsed = now - latido;
    if (elapsed > kHangMs) {
        blocked_ = true;
        const uint32_t secs = elapsed / 1000;
        if (secs > longest_)
            longest_ = secs;
        // reported_ is needed because 0 can be a real tick in lastReport_. With a check each
        // second, a long stall is logged at roughly 10, 40 and 70 seconds.
        if (reported_ && now - lastReport_ < kReportEveryMs)
            return;
        reported_ = true;
        lastReport_ = now;
        TrazaError(QStringLiteral("WATCHDOG: interfaz bloqueada ") + QString::number(secs) +
                   QStringLiteral(" s") + QStringLiteral(" | ventana=\"") + ForegroundWindowTitle() +
                   QLatin1Char('"') + QStringLiteral(" | contexto=") + TextoEstadoEditor() +
                   QStringLiteral(" | hilos=") + QString::number(ContarHilosProceso()) +
                   QStringLiteral(" | handles=") + QString::number(ContarHandlesProceso()) +
                   QStringLiteral(" | GDI=0 | USER=0"));
    } else if (blocked_) {
        blocked_ = false;
        reported_ = false;
        TrazaError(QStringLiteral("WATCHDOG: interfaz recuperada (bloqueo maximo ") +
                   QString::number(longest_) + QStringLiteral(" s)"));
        // Cleared only after the recovery line has used it, so the next stall is measured by
        // itself.
        longest_ = 0;
    }
}
