// The worker threads of the upload and panel requests of the online
// services (eQSL, MyeQSL, Nimbalog). Each one runs one blocking request and
// frees itself; nobody joins it. Its result reaches the UI thread through a
// queued call that finds out there whether its window still exists.
#pragma once

#include "services/https/https_request.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Starts `trabajo` on a new thread of its own.
void LanzarHiloServicio(std::function<void()> trabajo);
// Threads started by LanzarHiloServicio that have not ended.
int HilosServicioEnCurso();
// Waits, letting the UI thread's events run, until every such thread has
// ended; false when `ms` passed first.
bool EsperarHilosServicio(int ms);

// One GET on a worker thread; `alTerminar` then runs on the UI thread with
// the reply, unless `receptor` was destroyed meanwhile. The returned flag
// cancels the request (the reply then still arrives, as a failure).
std::shared_ptr<std::atomic_bool> PedirEnSegundoPlano(QObject *receptor, const QString &url,
                                                      HttpsOpciones opciones,
                                                      std::function<void(const HttpsRespuesta &)> alTerminar);

// The one request a window has on its way at a time. A new one cancels the
// one before, and a reply reaches its handler only while no later request or
// cancellation came and the window still exists. The holder lives in the
// window it reports to.
class TPeticionUnica
{
  public:
    TPeticionUnica() = default;
    TPeticionUnica(const TPeticionUnica &) = delete;
    TPeticionUnica &operator=(const TPeticionUnica &) = delete;
    ~TPeticionUnica();

    void Pedir(QObject *receptor, const QString &url, HttpsOpciones opciones,
               std::function<void(const HttpsRespuesta &)> alTerminar);
    // A pause within one exchange (the server asked to come back later):
    // the exchange stays busy, and `despues` runs after `ms` unless a later
    // request or a cancellation came first.
    void Esperar(QObject *receptor, int ms, std::function<void()> despues);
    // Drops what is on its way; its reply, if any, is ignored.
    void Cancelar();
    // True from a request (or pause) until its reply is handed on or it is
    // cancelled.
    bool Ocupada() const { return ocupada_; }

  private:
    bool ocupada_ = false;
    unsigned generacion_ = 0;
    std::shared_ptr<std::atomic_bool> cancelar_;
};

// A reply's text: UTF-8 when the bytes are valid UTF-8, else ISO-8859-1.
QString TextoDeRespuesta(const QByteArray &bytes);
