// Audio capture for the FT8/FT4 window: one small interface over the
// capture sources (the sound card through PortAudio, a null device, and
// WAV files played on the window's clock). A source delivers 16-bit mono
// blocks at 12000 Hz, about 100 ms each, always on the user-interface
// thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TEntradaAudio
{
  public:
    // Receives each block on the user-interface thread; the samples are
    // valid only during the call.
    using TBloque = std::function<void(const int16_t *muestras, int n)>;

    virtual ~TEntradaAudio() = default;
    // Opens device number `dispositivo` (-1 the system's default) for
    // capture at 12000 Hz, mono, 16-bit. False when it cannot be opened.
    virtual bool Abrir(int dispositivo, TBloque bloque) = 0;
    // Starts delivering blocks. False when the device does not start.
    virtual bool Iniciar() = 0;
    // Stops and closes; no block is delivered once it has returned.
    virtual void Cerrar() = 0;
};

// The capture source the window opens; the factory in force makes it.
// Until one is installed (and in tests that install none) it is the null
// device, which opens and starts but never delivers a block.
using TFabricaEntradaAudio = std::function<std::unique_ptr<TEntradaAudio>()>;
void FijarFabricaEntradaAudio(TFabricaEntradaAudio fabrica);
std::unique_ptr<TEntradaAudio> CrearEntradaAudio();

// The null device.
std::unique_ptr<TEntradaAudio> CrearEntradaNula();
