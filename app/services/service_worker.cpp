/*
 * Runs blocking work on detached threads and hands the results of web requests back to the UI
 * thread. A shared count is all that remains of a started thread, so waiting means polling it.
 * Requests share an atomic flag with their caller for cancelling, and a generation number tells a
 * current reply from one already queued when it was replaced.
 */
#include "services/service_worker.h"

#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <thread>

namespace
{

std::atomic<int> g_hilos{0};

} // namespace

void LanzarHiloServicio(std::function<void()> trabajo)
{
    // Counted before the thread exists, so a wait begun right after this call cannot find zero too
    // early.
    ++g_hilos;
    try {
        std::thread([trabajo = std::move(trabajo)] {
            try {
                trabajo();
            } catch (...) {
                // A worker never takes the program down with it.
            }
            // Runs after the work has queued its results, so at zero they are already posted.
            --g_hilos;
        }).detach();
    } catch (...) {
        --g_hilos;
    }
}

int HilosServicioEnCurso()
{
    return g_hilos.load();
}

bool EsperarHilosServicio(int ms)
{
    QDeadlineTimer limite(ms);
    while (g_hilos.load() > 0) {
        if (limite.hasExpired())
            return false;
        if (orv::IsUiThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // What the last ones queued for the UI thread runs too.
    if (orv::IsUiThread())
        QCoreApplication::processEvents();
    return true;
}

std::shared_ptr<std::atomic_bool> PedirEnSegundoPlano(QObject *receptor, const QString &url,
                                                      HttpsOpciones opciones,
                                                      std::function<void(const HttpsRespuesta &)> alTerminar)
{
    auto cancelar = std::make_shared<std::atomic_bool>(false);
    opciones.cancelar = cancelar;
    QPointer<QObject> destino(receptor);
    LanzarHiloServicio([url, opciones, destino, alTerminar = std::move(alTerminar)] {
        auto r = std::make_shared<HttpsRespuesta>(HttpsGet(url, opciones));
        if (opciones.cancelar->load()) {
            r->ok = false;
            r->error = QStringLiteral("petición cancelada");
        }
        orv::RunOnUiThread([destino, alTerminar, r] {
            // Tested here, not on the worker, where the receiver could die between test and call.
            if (destino)
                alTerminar(*r);
        });
    });
    return cancelar;
}

TPeticionUnica::~TPeticionUnica()
{
    if (cancelar_)
        cancelar_->store(true);
}

void TPeticionUnica::Pedir(QObject *receptor, const QString &url, HttpsOpciones opciones,
                           std::function<void(const HttpsRespuesta &)> alTerminar)
{
    Cancelar();
    // Read after Cancelar has raised it: a first request holds 1, a second 2, so the late reply of
    // 1 is dropped.
    const unsigned generacion = generacion_;
    ocupada_ = true;
    // The reply runs only while `receptor`, which holds this object, exists.
    cancelar_ =
        PedirEnSegundoPlano(receptor, url, std::move(opciones),
                            [this, generacion, alTerminar = std::move(alTerminar)](const HttpsRespuesta &r) {
                                if (generacion != generacion_)
                                    return;
                                // Cleared first, so a handler that starts another request or pause
                                // leaves it busy.
                                ocupada_ = false;
                                alTerminar(r);
                            });
}

void TPeticionUnica::Esperar(QObject *receptor, int ms, std::function<void()> despues)
{
    ocupada_ = true;
    // Not raised here, since the pause belongs to the running exchange.
    const unsigned generacion = generacion_;
    QTimer::singleShot(ms, receptor, [this, generacion, despues = std::move(despues)] {
        if (generacion == generacion_)
            despues();
    });
}

void TPeticionUnica::Cancelar()
{
    ++generacion_;
    if (cancelar_)
        cancelar_->store(true);
    ocupada_ = false;
}

QString TextoDeRespuesta(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to QString, so hasError must be asked afterwards.
    QString texto = utf8.decode(bytes);
    if (!utf8.hasError())
        return texto;
    return QString::fromLatin1(bytes);
}
