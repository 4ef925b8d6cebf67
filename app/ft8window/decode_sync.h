// What the FT8/FT4 window and its decode threads share, and what its
// teardown needs of them: a manual-reset event that tells a main decode
// has ended, the codec libraries as objects that unload when freed, and
// the place where a library stays loaded when a thread that may still be
// running inside it could not be waited for.
#pragma once

#include <QDeadlineTimer>

#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;

// A manual-reset event: Fijar wakes every waiter and stays set until
// Reiniciar.
class TEventoManual
{
  public:
    explicit TEventoManual(bool fijado) : fijado_(fijado) {}
    void Fijar();
    void Reiniciar();
    bool Fijado() const;
    // True when the event is set, at once or before the deadline.
    bool Esperar(QDeadlineTimer plazo);

  private:
    mutable std::mutex mutex_;
    std::condition_variable cambio_;
    bool fijado_;
};

// A codec library loaded by the window. Freeing the object unloads the
// library, so every holder of it keeps it loaded.
class TBibliotecaCodec
{
  public:
    virtual ~TBibliotecaCodec() = default;
};

// Keeps the library loaded until the process ends: a thread that may still
// run inside it was given up at teardown.
void RetenerBibliotecaHastaElFin(std::shared_ptr<TBibliotecaCodec> biblioteca);

// Gives up a thread that did not end in time: it is never freed while it
// runs; it frees itself once it has finished.
void AbandonarHilo(QThread *hilo);
