/*
 * Plays a buffer of 16-bit samples through a PortAudio stream and hands the end back to the
 * user-interface thread. Abrir readies the stream, Reproducir loads the buffer and starts it, the
 * callback copies scaled samples until none is left, and Terminado then posts the end. The mutex
 * guards the buffer and its position; level, gap count and generation are atomics, since both
 * threads touch them. The generation number tells a current end from one that belongs to an
 * earlier playback.
 */
#include "ft8window/ft8_audio_salida_portaudio.h"

#include "platform/ui_thread.h"

#include <portaudio.h>

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{

// The devices that play, in the system's order: device number i of the
// window is the i-th of them.
PaDeviceIndex IndiceSalida(int n)
{
    if (n < 0)
        return Pa_GetDefaultOutputDevice();
    const PaDeviceIndex total = Pa_GetDeviceCount();
    int k = 0;
    for (PaDeviceIndex i = 0; i < total; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        // k counts just the devices with outputs, because && skips k++ for the rest: with outputs
        // on devices 0, 2 and 3, n = 1 gives 2.
        if (info && info->maxOutputChannels > 0 && k++ == n)
            return i;
    }
    return paNoDevice;
}

class TSalidaPortAudio final : public TSalidaAudio
{
  public:
    TSalidaPortAudio() : iniciado_(Pa_Initialize() == paNoError) {}
    ~TSalidaPortAudio() override
    {
        Cerrar();
        // PortAudio wants one Pa_Terminate for each successful Pa_Initialize, and the stream has
        // to be closed before it.
        if (iniciado_)
            Pa_Terminate();
    }

    bool Abrir(int dispositivo, int frecuencia, QString *error, int *codigo) override
    {
        Cerrar();
        if (!iniciado_) {
            *error = QStringLiteral("PortAudio no se pudo iniciar");
            *codigo = paNotInitialized;
            return false;
        }
        const PaDeviceIndex indice = IndiceSalida(dispositivo);
        const PaDeviceInfo *info = indice == paNoDevice ? nullptr : Pa_GetDeviceInfo(indice);
        if (!info) {
            *error = QStringLiteral("no hay dispositivo de salida");
            *codigo = paInvalidDevice;
            return false;
        }
        PaStreamParameters p{};
        p.device = indice;
        p.channelCount = 1;
        p.sampleFormat = paInt16;
        p.suggestedLatency = info->defaultHighOutputLatency;
        const PaError e = Pa_OpenStream(&stream_, nullptr, &p, frecuencia, paFramesPerBufferUnspecified,
                                        paClipOff, &Callback, this);
        if (e != paNoError) {
            // A null stream_ is what makes Reproducir refuse and Cerrar skip the PortAudio calls.
            stream_ = nullptr;
            *error = QString::fromUtf8(Pa_GetErrorText(e));
            *codigo = e;
            return false;
        }
        Pa_SetStreamFinishedCallback(stream_, &Terminado);
        return true;
    }

    // With 100 as the ceiling a scaled sample cannot leave the 16-bit range, which is why the
    // stream can do without clipping.
    void FijarNivel(int nivel) override { nivel_ = std::clamp(nivel, 0, 100); }

    bool Reproducir(std::vector<int16_t> muestras, TFin fin) override
    {
        if (!stream_)
            return false;
        Pa_StopStream(stream_);
        {
            std::lock_guard<std::mutex> l(m_);
            buf_ = std::move(muestras);
            pos_ = 0;
        }
        huecos_ = 0;
        fin_ = std::move(fin);
        // An end already posted for the previous buffer carries the old number and is dropped in
        // Terminado.
        ++generacion_;
        return Pa_StartStream(stream_) == paNoError;
    }

    void Cerrar() override
    {
        ++generacion_;
        fin_ = nullptr;
        if (stream_) {
            // Abort drops what is still queued; no callback runs after it.
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
    }

    int Huecos() const override { return huecos_.load(); }

  private:
    static int Callback(const void *, void *salida, unsigned long frames, const PaStreamCallbackTimeInfo *,
                        PaStreamCallbackFlags estado, void *yo)
    {
        auto *s = static_cast<TSalidaPortAudio *>(yo);
        // The device played silence in place of samples that came late.
        if (estado & paOutputUnderflow)
            ++s->huecos_;
        auto *out = static_cast<int16_t *>(salida);
        std::lock_guard<std::mutex> l(s->m_);
        const int nivel = s->nivel_.load();
        size_t i = 0;
        for (; i < frames && s->pos_ < s->buf_.size(); ++i, ++s->pos_)
            out[i] = int16_t(std::lrint(s->buf_[s->pos_] * (nivel / 100.0)));
        // A last block is filled up with silence: 200 samples left for 512 frames leave 312 zeros.
        // paComplete then lets what is queued play out before Terminado runs.
        std::memset(out + i, 0, (frames - i) * sizeof(int16_t));
        return s->pos_ < s->buf_.size() ? paContinue : paComplete;
    }

    // On PortAudio's thread once the last sample has been played; the end
    // reaches the window on its own thread, unless the output was closed
    // or started again meanwhile.
    static void Terminado(void *yo)
    {
        auto *s = static_cast<TSalidaPortAudio *>(yo);
        const int gen = s->generacion_.load();
        std::weak_ptr<bool> vivo = s->vivo_;
        orv::RunOnUiThread([s, gen, vivo] {
            // vivo is tested first, since s may be gone by the time this runs.
            if (vivo.expired() || gen != s->generacion_.load() || !s->fin_)
                return;
            // Moved out before the call because fin may close or destroy this output, as the
            // transmission chain does when its audio ends.
            TFin fin = std::move(s->fin_);
            s->fin_ = nullptr;
            fin();
        });
    }

    bool iniciado_;
    PaStream *stream_ = nullptr;
    std::mutex m_;
    std::vector<int16_t> buf_;
    size_t pos_ = 0;
    std::atomic<int> nivel_{100};
    std::atomic<int> generacion_{0};
    std::atomic<int> huecos_{0};
    TFin fin_;
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<TSalidaAudio> CrearSalidaPortAudio()
{
    return std::make_unique<TSalidaPortAudio>();
}

void UsarSalidaPortAudioFT8()
{
    FijarFabricaSalidaAudio([] { return CrearSalidaPortAudio(); });
}
