// A simulated run of the FT8/FT4 window: recorded slots (FuenteWav) as its
// capture and a clock that only this driver moves. The driver advances the
// clock from event to event (the next 100 ms block, the window's timers
// Timer1, TimerTX, the report timer and FTimerCAT at their intervals, the
// end of the deep engine's pause), runs what is due, and waits for a decode
// that is under way to hand its result back before it moves the clock on,
// so a run is deterministic and as fast as the decoding allows.
#pragma once

#include "ft8window/ft8_decode_threads.h"
#include "ft8window/ft8_wav_source.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>

class QTimer;
class TForm59;

namespace orv
{
class ManualClock;
}

class TSimulacionFT8 : public QObject
{
  public:
    // The window must exist while the run advances; the clock must be the
    // one in force. The driver may outlive the window.
    TSimulacionFT8(TForm59 &ventana, orv::ManualClock &reloj, std::shared_ptr<TFuenteWav> fuente);
    ~TSimulacionFT8() override;

    // Runs until the clock shows `fin` (UTC). False when a decode did not
    // come back within a minute of real time.
    bool AvanzarHasta(const QDateTime &fin);
    bool Avanzar(int ms);

    // With false, a main decode may run on while the clock moves (a test
    // that holds a decode for a while); wait for it with
    // EsperarDecodePrincipal.
    bool esperarDecodes = true;
    // Until no main decode thread is left uncollected.
    bool EsperarDecodePrincipal();
    // Until neither decode thread is left, releasing the deep engine's pause.
    bool EsperarTodo();

    std::shared_ptr<TEsperaSimulada> Espera() const { return espera_; }

  protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

  private:
    struct TTemporizador {
        QTimer *timer;
        void (TForm59::*manejador)();
        std::optional<qint64> vence; // clock ms at which it fires next
        int intervalo = 0;
    };
    qint64 Ahora() const;
    void SeguirTemporizadores();
    void SeguirProfundo();
    bool EsperarHasta(const std::function<bool()> &hecho);
    bool Asentar();

    TForm59 &ventana_;
    QPointer<TForm59> viva_; // the window, while it exists
    orv::ManualClock &reloj_;
    std::shared_ptr<TFuenteWav> fuente_;
    std::shared_ptr<TEsperaSimulada> espera_;
    std::vector<TTemporizador> temporizadores_;
    QThread *profundo_ = nullptr;          // the deep thread being timed
    std::optional<qint64> sueltaProfundo_; // clock ms at which its pause ends
};
