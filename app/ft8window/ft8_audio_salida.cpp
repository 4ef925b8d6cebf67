/*
 * Reports when playback has ended, provides an output that plays nothing but ends on time, and
 * opens an output at the first sample rate it accepts. The end is a deadline on the program's
 * clock, tested every 10 ms and on request. Once it passes, the callback is posted to the event
 * loop with the current generation number; scheduling, cancelling or destroying the notice in the
 * meantime drops it.
 */
#include "ft8window/ft8_audio_salida.h"

#include "ft8window/ft8_fabrica.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QTimer>

// ------------------------------------------------------- end on the clock

TAvisoFinReloj::TAvisoFinReloj() : timer_(new QTimer)
{
    timer_->setInterval(10);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, [this] { Comprobar(); });
}

TAvisoFinReloj::~TAvisoFinReloj()
{
    delete timer_;
}

void TAvisoFinReloj::Programar(qint64 ms, TSalidaAudio::TFin fin)
{
    // Makes any end already posted for an earlier playback stale.
    ++gen_;
    vence_ = orv::NowUtc().toMSecsSinceEpoch() + ms;
    fin_ = std::move(fin);
    timer_->start();
}

void TAvisoFinReloj::Cancelar()
{
    ++gen_;
    timer_->stop();
    vence_ = -1;
    fin_ = nullptr;
}

void TAvisoFinReloj::Comprobar()
{
    if (vence_ < 0 || orv::NowUtc().toMSecsSinceEpoch() < vence_)
        return;
    // Taken out before Cancelar, which clears fin_ and advances the generation; gen must be read
    // after that or the posted end would drop itself.
    TSalidaAudio::TFin fin = std::move(fin_);
    Cancelar();
    // Delivered from the event loop, not from inside the timer's signal, so
    // the end may close and free the output that reported it. An end
    // cancelled meanwhile, or of an object gone, is dropped.
    const int gen = gen_;
    // Tested first in the lambda, because gen_ may only be read while this object exists.
    std::weak_ptr<int> vida = vida_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, gen, vida, fin = std::move(fin)] {
            if (!vida.expired() && gen == gen_ && fin)
                fin();
        },
        Qt::QueuedConnection);
}

// ------------------------------------------------------------ null device

namespace
{

class TSalidaNula final : public TSalidaAudio
{
  public:
    bool Abrir(int, int frecuencia, QString *, int *) override
    {
        frecuencia_ = frecuencia;
        return true;
    }
    void FijarNivel(int) override {}
    bool Reproducir(std::vector<int16_t> muestras, TFin fin) override
    {
        if (frecuencia_ <= 0)
            return false;
        // 24000 samples at 12000 Hz end after 2000 ms.
        aviso_.Programar(qint64(muestras.size()) * 1000 / frecuencia_, std::move(fin));
        return true;
    }
    void Cerrar() override
    {
        aviso_.Cancelar();
        // Zero marks the output as closed, so Reproducir refuses until it is opened again.
        frecuencia_ = 0;
    }
    void Comprobar() override { aviso_.Comprobar(); }

  private:
    int frecuencia_ = 0;
    TAvisoFinReloj aviso_;
};

TFabricaReemplazable<TSalidaAudio> &Fabrica()
{
    static TFabricaReemplazable<TSalidaAudio> f;
    return f;
}

} // namespace

void FijarFabricaSalidaAudio(TFabricaSalidaAudio fabrica)
{
    Fabrica().Fijar(std::move(fabrica));
}

std::unique_ptr<TSalidaAudio> CrearSalidaAudio()
{
    std::unique_ptr<TSalidaAudio> s = Fabrica().Crear();
    return s ? std::move(s) : CrearSalidaNula();
}

std::unique_ptr<TSalidaAudio> CrearSalidaNula()
{
    return std::make_unique<TSalidaNula>();
}

int AbrirSalidaAudio(TSalidaAudio &salida, int dispositivo, int nivel,
                     const std::function<void(const QString &)> &registro)
{
    // Rates are tried from the lowest up and the first that opens is returned; 0 means none did.
    for (int frecuencia : {12000, 24000, 48000}) {
        QString error;
        int codigo = 0;
        if (salida.Abrir(dispositivo, frecuencia, &error, &codigo)) {
            salida.FijarNivel(nivel);
            if (registro)
                registro(QStringLiteral("Salida de audio abierta a %1 Hz  (nivel TX %2%)")
                             .arg(frecuencia)
                             .arg(nivel));
            return frecuencia;
        }
        if (registro)
            registro(QStringLiteral("waveOutOpen %1 Hz fallo codigo %2").arg(frecuencia).arg(codigo) +
                     (error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')')));
    }
    return 0;
}
