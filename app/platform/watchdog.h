// The UI watchdog: the UI thread keeps a heartbeat (a millisecond tick), a
// thread of its own checks it once a second and writes to Orv_error.log
// when the user interface has not beaten for more than 10 s, and again when
// it recovers. The contact editor's state marker rides along, so a hang
// report says what the editor was doing.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Heartbeat: the current tick (never 0), stored by the entry panel's clock
// timer on the UI thread. 0 means not armed: no hang is reported.
void LatidoUI();
void DesarmarLatidoUI();
uint32_t LatidoUIActual();

// Contact-editor state: 0 none, 1 opening, 2 saving, 3 closing, with the log
// grid row; also beats the heart. Read by the watchdog and the station link.
void MarcarEstadoEditor(int estado, int fila);
int EstadoEditor();
// "abriendo editor fila N (hace S s)", "guardando ...", "cerrando ..." or
// "ninguno".
QString TextoEstadoEditor();

// Number of threads of this process (0 when it cannot be read).
int ContarHilosProceso();
// Number of open file descriptors of this process (0 when unknown).
int ContarHandlesProceso();

class TWatchdogThread
{
  public:
    // Sleeps `ms` milliseconds or less; the default one wakes early on Stop.
    using SleepFn = std::function<void(unsigned ms)>;

    // Tests pass a sleep that advances a manual clock (orv::SetClockForTests)
    // instead of waiting, so a long hang plays out at once.
    explicit TWatchdogThread(SleepFn sleep = {});
    ~TWatchdogThread();
    TWatchdogThread(const TWatchdogThread &) = delete;
    TWatchdogThread &operator=(const TWatchdogThread &) = delete;

    void Start();
    // Tells the thread to end (any thread, the watchdog's own included).
    void RequestStop();
    // Tells the thread to end and waits for it.
    void Stop();

  private:
    void Run();
    void Check();
    void DefaultSleep(unsigned ms);

    SleepFn sleep_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    // Owned by the watchdog thread.
    bool blocked_ = false;
    bool reported_ = false; // lastReport_ holds a tick
    uint32_t lastReport_ = 0;
    uint32_t longest_ = 0;
};
