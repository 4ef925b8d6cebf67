// The FT8/FT4 codec libraries as the window binds them: each library is
// loaded by absolute path from the program's folder and its exports are
// bound one by one by name, so that a missing library and a library that
// lacks an export can be told apart and the window can go on without it.
#pragma once

#include "ft8window/decode_sync.h"

#include <QString>

#include <cstdint>
#include <memory>

// Entry points of the codec (plain C functions; a handle is the codec's
// opaque decoder pointer).
using Tft8dCreate = void *(*)(int32_t protocol);
using Tft8dDestroy = void (*)(void *h);
using Tft8dReset = void (*)(void *h);
using Tft8dProcess = int32_t (*)(void *h, const int16_t *samples, int32_t count);
using Tft8dDecode = int32_t (*)(void *h, char *outbuf, int32_t outsize);
using Tft8dEncode = int32_t (*)(const char *msg, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                                int32_t freq);
using Tft8dEncodeFree = Tft8dEncode;
using Tft8dEncodeNonStd = int32_t (*)(const char *call_to, const char *call_de, const char *extra,
                                      int32_t protocol, int16_t *outbuf, int32_t maxsamples, int32_t freq);
using Tft8dSetSic = int32_t (*)(int32_t enabled);

// File names of the two builds.
QString ArchivoBrisa64();  // "libBrisa64.so", the full build
QString ArchivoBrisa64x(); // "libBrisa64x.so", the deep build

// A codec library loaded with dlopen; freeing the object unloads it.
class TBibliotecaBrisa final : public TBibliotecaCodec
{
  public:
    // The library at `ruta`, or null when it cannot be loaded.
    static std::shared_ptr<TBibliotecaBrisa> Cargar(const QString &ruta);
    ~TBibliotecaBrisa() override;
    TBibliotecaBrisa(const TBibliotecaBrisa &) = delete;
    TBibliotecaBrisa &operator=(const TBibliotecaBrisa &) = delete;

    // The export of that name, or null.
    void *Simbolo(const char *nombre) const;
    template <typename F> F Funcion(const char *nombre) const { return reinterpret_cast<F>(Simbolo(nombre)); }

  private:
    explicit TBibliotecaBrisa(void *modulo) : modulo_(modulo) {}
    void *modulo_;
};

// Absolute path of a codec library: the program's folder first, then the
// executable's folder (so a program folder of its own set with ORV_HOME
// still finds the libraries that ship beside the program).
QString RutaBibliotecaCodec(const QString &archivo);
// Tests load the libraries from this folder only (an empty text restores
// the normal search).
void SetCarpetaCodecForTests(const QString &carpeta);
