// The control side of the stand-in codec libraries the FT8/FT4 window tests
// load in place of Brisa64 and Brisa64x. A test loads the same file the
// window loads (so both share one instance), installs its hooks and reads
// the counters.
#pragma once

#include <cstdint>

extern "C" {

struct StubGanchos {
    void *ctx;
    // A handle may be made (false: ft8d_create returns null).
    int (*crear)(void *ctx, int32_t protocolo);
    // The decode of a handle that was fed `muestras` samples since it was
    // made or reset: writes its text into out (NUL-terminated, at most
    // outsize - 1 characters) and returns the line count. Runs on the
    // calling (decode) thread and may block for as long as the test wants.
    int32_t (*decodificar)(void *ctx, int32_t protocolo, int64_t muestras, char *out, int32_t outsize);
};

struct StubContadores {
    int creados, destruidos, reinicios, decodes, llamadas;
    int64_t procesadas; // samples fed in all
    int ultimoSic;      // last argument of ft8d_set_sic (-1 none)
};

typedef void (*stub_instalar_fn)(const StubGanchos *ganchos);
typedef void (*stub_contadores_fn)(StubContadores *c);
}
