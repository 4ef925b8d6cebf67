#include "ft8window/decode_sync.h"

#include <QThread>

#include <algorithm>
#include <chrono>

#include <vector>

void TEventoManual::Fijar()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fijado_ = true;
    }
    cambio_.notify_all();
}

void TEventoManual::Reiniciar()
{
    std::lock_guard<std::mutex> lock(mutex_);
    fijado_ = false;
}

bool TEventoManual::Fijado() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fijado_;
}

bool TEventoManual::Esperar(QDeadlineTimer plazo)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (plazo.isForever()) {
        cambio_.wait(lock, [this] { return fijado_; });
        return true;
    }
    return cambio_.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, plazo.remainingTime())),
                            [this] { return fijado_; });
}

void RetenerBibliotecaHastaElFin(std::shared_ptr<TBibliotecaCodec> biblioteca)
{
    if (!biblioteca)
        return;
    // Never freed: unloading at exit could still pull the code from under
    // the thread that was given up.
    static auto *retenidas = new std::vector<std::shared_ptr<TBibliotecaCodec>>;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    retenidas->push_back(std::move(biblioteca));
}

void AbandonarHilo(QThread *hilo)
{
    if (!hilo)
        return;
    QObject::connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    // It may have ended between the last wait and the connection.
    if (hilo->isFinished())
        hilo->deleteLater();
}
