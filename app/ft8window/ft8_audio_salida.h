// Audio output for the FT8/FT4 window's transmissions: one small interface
// over the outputs (the sound card through PortAudio, a null device, and
// SalidaWav, which writes each transmission to a WAV file). An output plays
// one whole buffer of 16-bit mono samples at the rate it was opened with
// and reports the end of the buffer on the user-interface thread.
//
// The TX level scales the samples as they go out (level 60: each sample
// times 0.60); the system's device volume is never touched.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TSalidaAudio
{
  public:
    // Called once on the user-interface thread when the whole buffer has
    // been played.
    using TFin = std::function<void()>;

    virtual ~TSalidaAudio() = default;
    // Opens device number `dispositivo` (-1 the system's default) at
    // `frecuencia` Hz, mono, 16-bit. False with the reason and an error
    // number where the output gives one.
    virtual bool Abrir(int dispositivo, int frecuencia, QString *error, int *codigo) = 0;
    // The TX level in percent (0..100), in force at once, also while a
    // buffer plays.
    virtual void FijarNivel(int nivel) = 0;
    // Plays the buffer once from its start. False when it cannot start.
    virtual bool Reproducir(std::vector<int16_t> muestras, TFin fin) = 0;
    // Stops what still plays and closes; no end is reported after it.
    virtual void Cerrar() = 0;
    // Where the last buffer went, where the output keeps it (a file).
    virtual QString Destino() const { return {}; }
    // The last buffer never went on the air (its keying failed): an output
    // that keeps what it played drops it.
    virtual void Descartar() {}
    // An output that reports its end on the window's clock looks at the
    // clock now (the transmit timer asks, so a clock moved by hand is
    // followed at the timer's pace); the end is delivered from the event
    // loop as always.
    virtual void Comprobar() {}
    // Gaps in the buffer played since it started: times the output ran dry
    // because the samples did not reach it in time (a loaded machine), so
    // the message went out in pieces.
    virtual int Huecos() const { return 0; }
};

// The output the window opens; the factory in force makes it. Until one is
// installed it is the null device.
using TFabricaSalidaAudio = std::function<std::unique_ptr<TSalidaAudio>()>;
void FijarFabricaSalidaAudio(TFabricaSalidaAudio fabrica);
std::unique_ptr<TSalidaAudio> CrearSalidaAudio();

// The null device: opens at any rate, plays nothing and reports the end
// after the buffer's duration on the window's clock.
std::unique_ptr<TSalidaAudio> CrearSalidaNula();

// Reports an end once the window's clock reaches a time: checked every
// 10 ms of the event loop, so it follows a clock that tests move by hand.
class TAvisoFinReloj
{
  public:
    TAvisoFinReloj();
    ~TAvisoFinReloj();
    // Calls fin once, `ms` of the window's clock from now.
    void Programar(qint64 ms, TSalidaAudio::TFin fin);
    void Cancelar();
    // The clock time (ms since the epoch) of the pending end, -1 when none.
    qint64 VenceMs() const { return vence_; }
    // Delivers the end when it is due.
    void Comprobar();

  private:
    class QTimer *timer_;
    qint64 vence_ = -1;
    int gen_ = 0;
    std::shared_ptr<int> vida_ = std::make_shared<int>(0);
    TSalidaAudio::TFin fin_;
};

// Opens the output trying 12000, 24000 and 48000 Hz in this order; the
// rate opened (0 when none), with one log line per refused rate and one
// for the opened rate through `registro`.
int AbrirSalidaAudio(TSalidaAudio &salida, int dispositivo, int nivel,
                     const std::function<void(const QString &)> &registro);
