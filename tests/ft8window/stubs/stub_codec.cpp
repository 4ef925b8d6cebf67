// A stand-in for the FT8/FT4 codec library with the same C entry points:
// it decodes nothing itself but hands each call to the hooks a test
// installs, and counts what the window calls. Without a hook a decode
// returns the text of the file beside the library named as it plus ".txt"
// (for tests that run the library in another process). Built in variants that leave
// exports out (STUB_SIN_OPCIONALES: no ft8d_encode_nonstd and
// ft8d_set_sic; STUB_SIN_ENCODE: no ft8d_encode; STUB_SIN_DECODE: no
// ft8d_decode).
#include "stub_codec.h"

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#define STUB_API extern "C" __attribute__((visibility("default")))

namespace
{

struct Handle {
    int32_t protocolo;
    int64_t muestras;
};

std::mutex g_mutex;
StubGanchos g_ganchos{};
StubContadores g_cuenta{0, 0, 0, 0, 0, 0, -1};

void Llamada()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_cuenta.llamadas;
}

StubGanchos Ganchos()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_ganchos;
}

} // namespace

STUB_API void stub_instalar(const StubGanchos *ganchos)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ganchos = ganchos ? *ganchos : StubGanchos{};
}

STUB_API void stub_contadores(StubContadores *c)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    *c = g_cuenta;
}

STUB_API int32_t ft8d_sample_rate(void)
{
    Llamada();
    return 12000;
}

STUB_API void *ft8d_create(int32_t protocol)
{
    Llamada();
    const StubGanchos g = Ganchos();
    if (g.crear && !g.crear(g.ctx, protocol))
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_cuenta.creados;
    return new Handle{protocol != 0 ? 1 : 0, 0};
}

STUB_API void ft8d_destroy(void *h)
{
    Llamada();
    if (!h)
        return;
    delete static_cast<Handle *>(h);
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_cuenta.destruidos;
}

STUB_API void ft8d_reset(void *h)
{
    Llamada();
    if (!h)
        return;
    static_cast<Handle *>(h)->muestras = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_cuenta.reinicios;
}

STUB_API int32_t ft8d_process(void *h, const int16_t *samples, int32_t count)
{
    Llamada();
    if (!h || !samples || count < 1)
        return 0;
    auto *d = static_cast<Handle *>(h);
    d->muestras += count;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_cuenta.procesadas += count;
    }
    return int32_t(d->muestras / 1920);
}

#ifndef STUB_SIN_DECODE
STUB_API int32_t ft8d_decode(void *h, char *outbuf, int32_t outsize)
{
    Llamada();
    if (!h || !outbuf || outsize <= 0)
        return 0;
    outbuf[0] = '\0';
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_cuenta.decodes;
    }
    const auto *d = static_cast<Handle *>(h);
    const StubGanchos g = Ganchos();
    if (g.decodificar)
        return g.decodificar(g.ctx, d->protocolo, d->muestras, outbuf, outsize);
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&ft8d_decode), &info) || !info.dli_fname)
        return 0;
    std::ifstream f(std::string(info.dli_fname) + ".txt", std::ios::binary);
    const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (texto.empty() || int32_t(texto.size()) >= outsize)
        return 0;
    std::memcpy(outbuf, texto.c_str(), texto.size() + 1);
    int32_t lineas = 0;
    for (char c : texto)
        lineas += c == '\n';
    return lineas;
}
#endif

#ifndef STUB_SIN_ENCODE
STUB_API int32_t ft8d_encode(const char *, int32_t, int16_t *, int32_t, int32_t)
{
    Llamada();
    return -1;
}
#endif

STUB_API int32_t ft8d_encode_free(const char *, int32_t, int16_t *, int32_t, int32_t)
{
    Llamada();
    return -1;
}

#ifndef STUB_SIN_OPCIONALES
STUB_API int32_t ft8d_encode_nonstd(const char *, const char *, const char *, int32_t, int16_t *, int32_t,
                                    int32_t)
{
    Llamada();
    return -1;
}

STUB_API int32_t ft8d_set_sic(int32_t enabled)
{
    Llamada();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cuenta.ultimoSic = enabled != 0 ? 1 : 0;
    return g_cuenta.ultimoSic;
}
#endif

STUB_API const char *ft8d_version(void)
{
    return "stub";
}
