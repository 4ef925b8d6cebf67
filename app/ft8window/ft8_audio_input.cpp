#include "ft8window/ft8_audio_input.h"

#include <mutex>

namespace
{

class TEntradaNula final : public TEntradaAudio
{
  public:
    bool Abrir(int, TBloque) override { return true; }
    bool Iniciar() override { return true; }
    void Cerrar() override {}
};

std::mutex g_fabricaMutex;
TFabricaEntradaAudio g_fabrica;

} // namespace

void FijarFabricaEntradaAudio(TFabricaEntradaAudio fabrica)
{
    std::lock_guard<std::mutex> lock(g_fabricaMutex);
    g_fabrica = std::move(fabrica);
}

std::unique_ptr<TEntradaAudio> CrearEntradaAudio()
{
    TFabricaEntradaAudio fabrica;
    {
        std::lock_guard<std::mutex> lock(g_fabricaMutex);
        fabrica = g_fabrica;
    }
    std::unique_ptr<TEntradaAudio> e;
    if (fabrica)
        e = fabrica();
    return e ? std::move(e) : CrearEntradaNula();
}

std::unique_ptr<TEntradaAudio> CrearEntradaNula()
{
    return std::make_unique<TEntradaNula>();
}
