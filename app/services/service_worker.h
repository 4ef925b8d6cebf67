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

// A reply's text: UTF-8 when the bytes are valid UTF-8, else ISO-8859-1.
QString TextoDeRespuesta(const QByteArray &bytes);
