#include "ft8window/ft8_simulation.h"

#include "ft8window/ft8_window.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace
{

// How long a decode may take in real time before the run gives up.
constexpr int kPlazoRealMs = 60000;
// The deep engine's pause after the slot change.
constexpr int kPausaProfundaMs = 900;

} // namespace

TSimulacionFT8::TSimulacionFT8(TForm59 &ventana, orv::ManualClock &reloj, std::shared_ptr<TFuenteWav> fuente)
    : ventana_(ventana), viva_(&ventana), reloj_(reloj), fuente_(std::move(fuente)),
      espera_(std::make_shared<TEsperaSimulada>())
{
    ventana_.FEsperaProfunda = espera_;
    // The run's clock waits for the radio's keying (Asentar).
    if (ventana_.FCadenaTX)
        ventana_.FCadenaTX->relojEsperaPTT = true;
    temporizadores_ = {{ventana_.Timer1, &TForm59::Timer1Timer, {}, 0},
                       {ventana_.TimerTX, &TForm59::TimerTXTimer, {}, 0},
                       {ventana_.FTimerPSK, &TForm59::TimerPSKTimer, {}, 0},
                       {ventana_.FTimerCAT, &TForm59::TimerCATTimer, {}, 0}};
    // The timers run on the simulated clock only.
    for (const TTemporizador &t : temporizadores_)
        t.timer->installEventFilter(this);
}

TSimulacionFT8::~TSimulacionFT8()
{
    if (!viva_)
        return;
    for (const TTemporizador &t : temporizadores_)
        t.timer->removeEventFilter(this);
    if (ventana_.FCadenaTX)
        ventana_.FCadenaTX->relojEsperaPTT = false;
    // A deep decode started later waits on the system's clock again.
    ventana_.FEsperaProfunda = CrearEsperaReal();
}

bool TSimulacionFT8::eventFilter(QObject *objeto, QEvent *evento)
{
    if (evento->type() == QEvent::Timer)
        for (const TTemporizador &t : temporizadores_)
            if (objeto == t.timer)
                return true;
    return QObject::eventFilter(objeto, evento);
}

qint64 TSimulacionFT8::Ahora() const
{
    return reloj_.utc.toMSecsSinceEpoch();
}

void TSimulacionFT8::SeguirTemporizadores()
{
    for (TTemporizador &t : temporizadores_) {
        const bool activo = t.timer->isActive() && t.timer->interval() > 0;
        if (!activo) {
            t.vence.reset();
        } else if (!t.vence || t.intervalo != t.timer->interval()) {
            t.intervalo = t.timer->interval();
            t.vence = Ahora() + t.intervalo;
        }
    }
}

void TSimulacionFT8::SeguirProfundo()
{
    if (ventana_.FExtraThread != profundo_) {
        profundo_ = ventana_.FExtraThread;
        sueltaProfundo_.reset();
        if (profundo_)
            sueltaProfundo_ = Ahora() + kPausaProfundaMs;
    }
}

bool TSimulacionFT8::EsperarHasta(const std::function<bool()> &hecho)
{
    QElapsedTimer reloj;
    reloj.start();
    while (!hecho()) {
        if (reloj.elapsed() > kPlazoRealMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!hecho())
            QThread::usleep(200);
    }
    return true;
}

bool TSimulacionFT8::EsperarDecodePrincipal()
{
    return EsperarHasta([this] { return ventana_.FDecodeThread == nullptr; });
}

bool TSimulacionFT8::Asentar()
{
    // Queued notices (the end of a played buffer, seen by the transmit
    // timer on this clock) are delivered before the clock moves on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // A radio answers a CAT keying in real time: the clock waits for its
    // confirmation (or for the keying's own time-out) before it moves on.
    if (TCadenaTX *cadena = ventana_.FCadenaTX.get(); cadena && cadena->PTT().EsperaConfirmacion())
        EsperarHasta([cadena] {
            cadena->VigilarPTT();
            return !cadena->PTT().EsperaConfirmacion();
        });
    // So does a keying that waits for our tuning to be carried out.
    if (ventana_.FEsperaSintoniaTX && ventana_.FEstadoTX == txEsperando)
        EsperarHasta([this] { return ventana_.GuardaBandaTX().permiso != TPermisoTX::espera; });
    if (esperarDecodes && !EsperarDecodePrincipal())
        return false;
    SeguirProfundo();
    if (profundo_ && sueltaProfundo_ && Ahora() >= *sueltaProfundo_) {
        QThread *hilo = profundo_;
        // Released only once it is in its pause (or gone without one).
        if (!EsperarHasta([&] { return ventana_.FExtraThread != hilo || espera_->Esperando() == hilo; }))
            return false;
        if (ventana_.FExtraThread == hilo)
            espera_->Soltar(hilo);
        if (!EsperarHasta([&] { return ventana_.FExtraThread != hilo; }))
            return false;
        if (esperarDecodes && !EsperarDecodePrincipal())
            return false;
        SeguirProfundo();
    }
    SeguirTemporizadores();
    return true;
}

bool TSimulacionFT8::AvanzarHasta(const QDateTime &fin)
{
    const qint64 hasta = fin.toMSecsSinceEpoch();
    if (!Asentar())
        return false;
    while (Ahora() < hasta) {
        qint64 siguiente = hasta;
        for (const TTemporizador &t : temporizadores_)
            if (t.vence)
                siguiente = std::min(siguiente, *t.vence);
        if (const std::optional<qint64> bloque = fuente_ ? fuente_->ProximoBloqueMs() : std::nullopt)
            siguiente = std::min(siguiente, *bloque);
        if (profundo_ && sueltaProfundo_)
            siguiente = std::min(siguiente, *sueltaProfundo_);
        if (siguiente > Ahora())
            reloj_.Advance(uint32_t(siguiente - Ahora()));
        for (TTemporizador &t : temporizadores_) {
            if (t.vence && *t.vence <= Ahora()) {
                *t.vence += t.intervalo;
                (ventana_.*t.manejador)();
                if (!Asentar())
                    return false;
            }
        }
        if (fuente_) {
            fuente_->Bombear();
        }
        if (!Asentar())
            return false;
    }
    return true;
}

bool TSimulacionFT8::Avanzar(int ms)
{
    return AvanzarHasta(reloj_.utc.addMSecs(ms));
}

bool TSimulacionFT8::EsperarTodo()
{
    for (;;) {
        if (!EsperarDecodePrincipal())
            return false;
        SeguirProfundo();
        if (!profundo_)
            return true;
        QThread *hilo = profundo_;
        if (!EsperarHasta([&] { return ventana_.FExtraThread != hilo || espera_->Esperando() == hilo; }))
            return false;
        if (ventana_.FExtraThread == hilo)
            espera_->Soltar(hilo);
        if (!EsperarHasta([&] { return ventana_.FExtraThread != hilo; }))
            return false;
    }
}
