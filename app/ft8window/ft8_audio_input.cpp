/*
 * Supplies the capture source: the one the installed factory makes, or the null device when it
 * makes none, so callers always get an object.
 */
#include "ft8window/ft8_audio_input.h"

#include "ft8window/ft8_fabrica.h"

namespace
{

class TEntradaNula final : public TEntradaAudio
{
  public:
    bool Abrir(int, TBloque) override { return true; }
    bool Iniciar() override { return true; }
    void Cerrar() override {}
};

TFabricaReemplazable<TEntradaAudio> &Fabrica()
{
    static TFabricaReemplazable<TEntradaAudio> f;
    return f;
}

} // namespace

void FijarFabricaEntradaAudio(TFabricaEntradaAudio fabrica)
{
    Fabrica().Fijar(std::move(fabrica));
}

std::unique_ptr<TEntradaAudio> CrearEntradaAudio()
{
    std::unique_ptr<TEntradaAudio> e = Fabrica().Crear();
    // The move is required: without it the conditional would copy the unique_ptr, which does not
    // compile.
    return e ? std::move(e) : CrearEntradaNula();
}

std::unique_ptr<TEntradaAudio> CrearEntradaNula()
{
    return std::make_unique<TEntradaNula>();
}
