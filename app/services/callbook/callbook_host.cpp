#include "services/callbook/callbook_host.h"

#include "platform/host_slot.h"
#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace
{

orv::THostSlot<CallbookHost> g_host;
std::atomic<int> g_hilos{0};

// Sets the promise when the last copy of the call goes: after the call ran,
// or when the UI thread dropped it unrun (the application object is being
// destroyed), so the worker never waits for ever.
struct Aviso {
    std::promise<bool> promesa;
    bool corrio = false;
    ~Aviso()
    {
        try {
            promesa.set_value(corrio);
        } catch (...) {
        }
    }
};

} // namespace

CallbookHost *AnfitrionCallbook()
{
    return g_host.Get();
}

void SetCallbookHostPrograma(CallbookHost *host)
{
    g_host.SetPrograma(host);
}

void SetCallbookHost(CallbookHost *host)
{
    g_host.Set(host);
}

void LanzarHiloCallbook(std::function<void()> trabajo)
{
    ++g_hilos;
    try {
        std::thread([t = std::move(trabajo)] {
            try {
                t();
            } catch (...) {
            }
            --g_hilos;
        }).detach();
    } catch (...) {
        --g_hilos;
    }
}

bool EnHiloUiYEspera(const std::function<void(CallbookHost &)> &fn)
{
    if (orv::IsUiThread()) {
        CallbookHost *host = AnfitrionCallbook();
        if (!host)
            return false;
        fn(*host);
        return true;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return false;
    auto aviso = std::make_shared<Aviso>();
    std::future<bool> hecho = aviso->promesa.get_future();
    QMetaObject::invokeMethod(
        app,
        [fn, aviso]() {
            if (CallbookHost *host = AnfitrionCallbook()) {
                fn(*host);
                aviso->corrio = true;
            }
        },
        Qt::QueuedConnection);
    aviso.reset();
    return hecho.get();
}

int HilosCallbookEnCurso()
{
    return g_hilos.load();
}

bool EsperarHilosCallbook(int ms)
{
    QElapsedTimer reloj;
    reloj.start();
    while (g_hilos.load() > 0) {
        if (reloj.elapsed() > ms)
            return false;
        if (orv::IsUiThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // The last call a worker queued may still wait to run.
    if (orv::IsUiThread())
        QCoreApplication::processEvents();
    return true;
}
