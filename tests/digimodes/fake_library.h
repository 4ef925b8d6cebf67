// The recording stand-in of the modem library, opened by the test beside
// the binding (same path, so the same loaded copy) to read what was called
// and to fire the engine's callbacks.
#pragma once

#include "kalvi64.h"

#include <QString>
#include <dlfcn.h>
#include <string>

struct FakeKalvi {
    explicit FakeKalvi(const char *variante = "completa")
        : path(QStringLiteral(FAKE_KALVI_DIR "/libfakekalvi_%1.so").arg(QLatin1String(variante))),
          dll(dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL))
    {
        Clear();
        Sym<void (*)(int)>("FakeKalvi_SetCreateFails")(0);
    }
    ~FakeKalvi()
    {
        if (dll)
            dlclose(dll);
    }
    template <class F> F Sym(const char *name) const { return reinterpret_cast<F>(dlsym(dll, name)); }
    std::string Log() const { return Sym<const char *(*)()>("FakeKalvi_Log")(); }
    void Clear() const { Sym<void (*)()>("FakeKalvi_Clear")(); }
    void *Engine() const { return Sym<void *(*)()>("FakeKalvi_Last")(); }
    void *At(int i) const { return Sym<void *(*)(int)>("FakeKalvi_At")(i); }
    const TKalviCallbacks &Cb(void *engine = nullptr) const
    {
        return *Sym<const TKalviCallbacks *(*)(void *)>("FakeKalvi_Callbacks")(engine ? engine : Engine());
    }
    void SetCreateFails(int f) const { Sym<void (*)(int)>("FakeKalvi_SetCreateFails")(f); }
    void SetSN(int sn, void *engine = nullptr) const
    {
        Sym<void (*)(void *, int)>("FakeKalvi_SetSN")(engine ? engine : Engine(), sn);
    }
    void Post(int n) const { Sym<void (*)(void *, int)>("FakeKalvi_Post")(Engine(), n); }

    QString path;
    void *dll;
};
