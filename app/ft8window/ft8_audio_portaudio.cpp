/*
 * Lists the sound card's devices and captures from one through PortAudio, handing 12000 Hz mono
 * blocks from the audio thread to the user-interface thread. The callback reduces what it gets to
 * mono, decimates it when needed and cuts it into blocks; these go into a queue under a mutex, and
 * one posted call empties it. Queue and receiver live in a shared channel made anew by each
 * opening, so a posted call can outlive the capture object. Opening comes before starting, and
 * closing stops the stream before it lets the channel go.
 */
#include "ft8window/ft8_audio_portaudio.h"

#include "ft8window/ft8_decimator.h"

#include "platform/ui_thread.h"

#include <portaudio.h>

#include <deque>
#include <mutex>
#include <vector>

namespace
{

// 1200 samples last 100 ms at 12000 Hz.
constexpr int kMuestrasBloque = 1200;
// Blocks waiting for the user-interface thread at most (3.2 s, the slack of
// the 32 capture buffers of the original); newer audio is dropped beyond it.
constexpr size_t kBloquesEnEspera = 32;

// PortAudio stays initialised while any holder lives (its own count).
class TSesionPortAudio
{
  public:
    TSesionPortAudio() : ok_(Pa_Initialize() == paNoError) {}
    ~TSesionPortAudio()
    {
        // PortAudio wants one Pa_Terminate for each successful Pa_Initialize, and none for a
        // failed one.
        if (ok_)
            Pa_Terminate();
    }
    // A copy would terminate a session it never initialised.
    TSesionPortAudio(const TSesionPortAudio &) = delete;
    TSesionPortAudio &operator=(const TSesionPortAudio &) = delete;
    bool Ok() const { return ok_; }

  private:
    bool ok_;
};

// PortAudio's device indexes of the devices that capture (or play), in the
// system's order: device number i of the window is the i-th of them.
std::vector<PaDeviceIndex> Indices(bool entrada)
{
    std::vector<PaDeviceIndex> r;
    // On error this is a negative code, so the loop does not run and the list is empty.
    const PaDeviceIndex n = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < n; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        // With device 0 output only, 1 input only and 2 both, capture gives {1, 2} and playback
        // {0, 2}: window number 1 is PortAudio's 2 in both lists, but number 0 differs.
        if (info && (entrada ? info->maxInputChannels : info->maxOutputChannels) > 0)
            r.push_back(i);
    }
    return r;
}

class TDispositivosPortAudio final : public TDispositivosAudio
{
  public:
    QStringList Entradas() override { return Nombres(true); }
    QStringList Salidas() override { return Nombres(false); }
    bool EntradaUtilizable(int n) override { return Utilizable(true, n); }
    bool SalidaUtilizable(int n) override { return Utilizable(false, n); }

  private:
    QStringList Nombres(bool entrada)
    {
        QStringList r;
        if (!sesion_.Ok())
            return r;
        for (PaDeviceIndex i : Indices(entrada))
            r << QString::fromUtf8(Pa_GetDeviceInfo(i)->name);
        return r;
    }
    bool Utilizable(bool entrada, int n)
    {
        if (!sesion_.Ok() || n < 0)
            return false;
        const std::vector<PaDeviceIndex> indices = Indices(entrada);
        return n < int(indices.size()) && Pa_GetDeviceInfo(indices[size_t(n)]) != nullptr;
    }
    TSesionPortAudio sesion_;
};

// What PortAudio's thread and the user-interface thread share: the blocks
// that wait for delivery and the receiver while capture is open. Queued
// deliveries hold it, so one that runs after the close finds it closed.
struct TCanalCaptura {
    std::mutex mutex;
    std::deque<std::vector<int16_t>> cola;
    bool avisado = false;
    bool abierto = false;
    TEntradaAudio::TBloque bloque; // user-interface thread only

    // On the user-interface thread.
    static void Entregar(const std::shared_ptr<TCanalCaptura> &canal)
    {
        std::deque<std::vector<int16_t>> listos;
        {
            // Swapping under the lock keeps it short, so receivers run without holding up the
            // audio thread. The flag is cleared under the same lock: a block queued later finds it
            // false and posts a new delivery.
            std::lock_guard<std::mutex> lock(canal->mutex);
            listos.swap(canal->cola);
            canal->avisado = false;
        }
        for (const std::vector<int16_t> &b : listos) {
            // The receiver may close capture while it handles a block.
            if (!canal->abierto || !canal->bloque)
                return;
            // Called through a copy because closing inside the receiver clears canal->bloque,
            // which would destroy the function while it runs.
            const TEntradaAudio::TBloque bloque = canal->bloque;
            bloque(b.data(), int(b.size()));
        }
    }
};

class TEntradaPortAudio final : public TEntradaAudio
{
  public:
    // Must close here: the callback uses members of this object, and the stream has to be gone
    // before the session terminates.
    ~TEntradaPortAudio() override { Cerrar(); }

    bool Abrir(int dispositivo, TBloque bloque) override
    {
        Cerrar();
        if (!sesion_.Ok())
            return false;
        PaDeviceIndex indice = paNoDevice;
        if (dispositivo < 0) {
            indice = Pa_GetDefaultInputDevice();
        } else {
            const std::vector<PaDeviceIndex> indices = Indices(true);
            if (dispositivo < int(indices.size()))
                indice = indices[size_t(dispositivo)];
        }
        const PaDeviceInfo *info = indice == paNoDevice ? nullptr : Pa_GetDeviceInfo(indice);
        if (!info)
            return false;
        // Deliveries still queued from an earlier opening keep the old channel, which is marked
        // closed, so they cannot reach the new receiver.
        canal_ = std::make_shared<TCanalCaptura>();
        decimador_.Reiniciar();
        ensamblador_.Vaciar();
        // 12000 Hz mono as asked; else 48000 Hz decimated, mono or the
        // first channel of two.
        const struct {
            double frecuencia;
            int canales;
        } intentos[] = {{12000, 1}, {48000, 1}, {48000, 2}};
        for (const auto &intento : intentos) {
            if (intento.canales > info->maxInputChannels)
                continue;
            PaStreamParameters p{};
            p.device = indice;
            p.channelCount = intento.canales;
            p.sampleFormat = paInt16;
            p.suggestedLatency = info->defaultHighInputLatency;
            if (Pa_IsFormatSupported(&p, nullptr, intento.frecuencia) != paFormatIsSupported)
                continue;
            canales_ = intento.canales;
            decimar_ = intento.frecuencia != 12000;
            // Both cases give 100 ms per callback: 1200 frames at 12000 Hz or 4800 at 48000 Hz.
            const unsigned long porBloque =
                decimar_ ? kMuestrasBloque * TDecimador4::kFactor : kMuestrasBloque;
            if (Pa_OpenStream(&stream_, &p, nullptr, intento.frecuencia, porBloque, paClipOff, &Callback,
                              this) == paNoError)
                break;
            // A failed open must leave this null, since it decides below whether an attempt
            // worked.
            stream_ = nullptr;
        }
        if (!stream_) {
            canal_.reset();
            return false;
        }
        canal_->bloque = std::move(bloque);
        canal_->abierto = true;
        return true;
    }

    bool Iniciar() override { return stream_ && Pa_StartStream(stream_) == paNoError; }

    void Cerrar() override
    {
        if (stream_) {
            // Waits for a callback in progress; none runs afterwards.
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
        // The callback reads canal_ without a lock, so it may be reset only once the stream has
        // stopped.
        if (canal_) {
            canal_->abierto = false;
            canal_->bloque = nullptr;
            canal_.reset();
        }
    }

  private:
    static int Callback(const void *entrada, void *, unsigned long marcos, const PaStreamCallbackTimeInfo *,
                        PaStreamCallbackFlags, void *datos)
    {
        static_cast<TEntradaPortAudio *>(datos)->Recibir(static_cast<const int16_t *>(entrada), int(marcos));
        return paContinue;
    }

    // On PortAudio's thread.
    void Recibir(const int16_t *entrada, int marcos)
    {
        if (!entrada || marcos <= 0 || !canal_)
            return;
        const int16_t *m = entrada;
        int n = marcos;
        if (canales_ > 1) {
            mono_.resize(size_t(marcos));
            // Samples are interleaved: with two channels, frames 0, 1 and 2 are read from
            // positions 0, 2 and 4.
            for (int i = 0; i < marcos; ++i)
                mono_[size_t(i)] = entrada[i * canales_];
            m = mono_.data();
        }
        if (decimar_) {
            decimado_.clear();
            decimador_.Procesar(m, n, decimado_);
            m = decimado_.data();
            n = int(decimado_.size());
        }
        bool avisar = false;
        TCanalCaptura &canal = *canal_;
        ensamblador_.Anadir(m, n, [&](const std::vector<int16_t> &b) {
            std::lock_guard<std::mutex> lock(canal.mutex);
            if (canal.cola.size() < kBloquesEnEspera)
                canal.cola.push_back(b);
            // While a delivery is pending, further blocks only join the queue and no second call
            // is posted.
            if (!canal.avisado)
                canal.avisado = avisar = true;
        });
        // Posted after the lock is released; the captured shared_ptr keeps the channel alive if
        // capture closes before the call runs.
        if (avisar)
            orv::RunOnUiThread([c = canal_] { TCanalCaptura::Entregar(c); });
    }

    TSesionPortAudio sesion_;
    PaStream *stream_ = nullptr;
    std::shared_ptr<TCanalCaptura> canal_;
    int canales_ = 1;
    bool decimar_ = false;
    TDecimador4 decimador_;
    TEnsambladorBloques ensamblador_{kMuestrasBloque};
    std::vector<int16_t> mono_, decimado_;
};

} // namespace

std::unique_ptr<TDispositivosAudio> CrearDispositivosPortAudio()
{
    return std::make_unique<TDispositivosPortAudio>();
}

std::unique_ptr<TEntradaAudio> CrearEntradaPortAudio()
{
    return std::make_unique<TEntradaPortAudio>();
}

void UsarAudioPortAudioFT8()
{
    FijarFabricaDispositivosAudio([] { return CrearDispositivosPortAudio(); });
    FijarFabricaEntradaAudio([] { return CrearEntradaPortAudio(); });
}
