// The FT8/FT4 window receiving on a simulated clock: stand-in codec
// libraries copied into a folder of the test's own, recorded slots (or
// silence) as capture, and the driver of the simulated run.
#pragma once

#include "ft8_fixture.h"
#include "stub_codec.h"

#include "ft8window/ft8_codec_binding.h"
#include "ft8window/ft8_simulation.h"
#include "ft8window/ft8_wav_source.h"
#include "platform/clock.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// What one stand-in library does when the window calls it, and what it saw.
class ControlStub
{
  public:
    // The text each decode returns (the line count is the number of LFs).
    std::string texto = "+05.0\t+0.50\t 1000\tCQ EA4ABC IN80\n";
    // While true a decode waits in the library until Soltar.
    std::atomic<bool> retener{false};
    // ft8d_create fails this many times from now on.
    std::atomic<int> fallosCrear{0};

    // Samples each decode's handle had been fed, in order.
    std::vector<int64_t> Decodes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return decodes_;
    }
    // Waits (real time, 10 s at most) until a decode is held in the library.
    bool EsperarRetenido()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cambio_.wait_for(lock, std::chrono::seconds(10), [this] { return retenido_; });
    }
    void Soltar()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        soltar_ = true;
        cambio_.notify_all();
    }
    StubGanchos Ganchos() { return StubGanchos{this, &Crear, &Decodificar}; }
    // Forgets what it saw (between the cases of one test).
    void Reiniciar()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        decodes_.clear();
        retenido_ = soltar_ = false;
        retener = false;
        fallosCrear = 0;
    }

  private:
    static int Crear(void *ctx, int32_t)
    {
        auto *c = static_cast<ControlStub *>(ctx);
        if (c->fallosCrear > 0) {
            --c->fallosCrear;
            return 0;
        }
        return 1;
    }
    static int32_t Decodificar(void *ctx, int32_t, int64_t muestras, char *out, int32_t outsize)
    {
        auto *c = static_cast<ControlStub *>(ctx);
        std::unique_lock<std::mutex> lock(c->mutex_);
        c->decodes_.push_back(muestras);
        if (c->retener) {
            c->retenido_ = true;
            c->cambio_.notify_all();
            c->cambio_.wait(lock, [c] { return c->soltar_; });
            c->retenido_ = false;
            c->soltar_ = false;
        }
        if (int32_t(c->texto.size()) >= outsize)
            return 0;
        std::memcpy(out, c->texto.c_str(), c->texto.size() + 1);
        int lineas = 0;
        for (char ch : c->texto)
            lineas += ch == '\n';
        return lineas;
    }
    mutable std::mutex mutex_;
    std::condition_variable cambio_;
    std::vector<int64_t> decodes_;
    bool retenido_ = false, soltar_ = false;
};

// One stand-in library file, loaded by the test too so that it shares the
// window's instance.
class StubCargado
{
  public:
    StubCargado(const QString &ruta, ControlStub &control)
    {
        modulo_ = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!modulo_)
            return;
        auto instalar = reinterpret_cast<stub_instalar_fn>(dlsym(modulo_, "stub_instalar"));
        contadores_ = reinterpret_cast<stub_contadores_fn>(dlsym(modulo_, "stub_contadores"));
        const StubGanchos g = control.Ganchos();
        instalar(&g);
    }
    ~StubCargado()
    {
        if (!modulo_)
            return;
        auto instalar = reinterpret_cast<stub_instalar_fn>(dlsym(modulo_, "stub_instalar"));
        instalar(nullptr);
        dlclose(modulo_);
    }
    StubContadores Contadores() const
    {
        StubContadores c{};
        contadores_(&c);
        return c;
    }
    bool Ok() const { return modulo_ != nullptr; }

  private:
    void *modulo_ = nullptr;
    stub_contadores_fn contadores_ = nullptr;
};

// One pass that reached the decode intake.
struct Pasada {
    QDateTime cuando; // window clock at hand-over
    QString texto;
    QDateTime inicio;
    double offset;
    bool profunda;
};

class RecepcionTest : public Ft8Test
{
  protected:
    orv::ManualClock reloj;
    QTemporaryDir carpetaCodec;
    ControlStub principal, profundo;
    std::unique_ptr<StubCargado> stubPrincipal, stubProfundo;
    std::shared_ptr<TFuenteWav> fuente;
    std::unique_ptr<TForm59> w;
    std::unique_ptr<TSimulacionFT8> sim;
    std::vector<Pasada> pasadas;

    void SetUp() override
    {
        Ft8Test::SetUp();
        reloj.utc = Utc(12, 0, 5);
        orv::SetClockForTests(&reloj);
        SetCarpetaCodecForTests(carpetaCodec.path());
        FijarFabricaEntradaAudio([this]() -> std::unique_ptr<TEntradaAudio> {
            return fuente ? fuente->NuevaEntrada() : CrearEntradaNula();
        });
    }
    void TearDown() override
    {
        // A decode still held in a library is let go before the window goes.
        principal.retener = false;
        principal.Soltar();
        profundo.Soltar();
        sim.reset();
        w.reset();
        stubPrincipal.reset();
        stubProfundo.reset();
        FijarFabricaEntradaAudio(nullptr);
        SetCarpetaCodecForTests(QString());
        orv::SetClockForTests(nullptr);
        Ft8Test::TearDown();
    }

    static QDateTime Utc(int h, int m, int s, int ms = 0, QDate dia = QDate(2024, 3, 9))
    {
        return QDateTime(dia, QTime(h, m, s, ms), Qt::UTC);
    }

    // Puts a variant of the stand-in library in the codec folder under the
    // window's name for it.
    void PonerStub(const char *variante, const QString &archivo)
    {
        const QString destino = QDir(carpetaCodec.path()).filePath(archivo);
        ASSERT_TRUE(QFile::copy(QStringLiteral(FT8_STUBS_DIR "/libft8stub_") + variante + ".so", destino));
        auto cargado =
            std::make_unique<StubCargado>(destino, archivo == ArchivoBrisa64() ? principal : profundo);
        ASSERT_TRUE(cargado->Ok());
        (archivo == ArchivoBrisa64() ? stubPrincipal : stubProfundo) = std::move(cargado);
    }
    void PonerAmbos()
    {
        PonerStub("completa", ArchivoBrisa64());
        PonerStub("sin_opcionales", ArchivoBrisa64x());
    }

    // The window, silence as capture, the driver, and every pass recorded.
    TForm59 &CrearVentana(bool ft8 = true)
    {
        fuente = std::make_shared<TFuenteWav>(std::vector<std::vector<int16_t>>{}, Utc(12, 0, 0),
                                              ft8 ? 15000 : 7500);
        w = std::make_unique<TForm59>();
        w->ComboBoxModo->setCurrentIndex(ft8 ? 0 : 1);
        QObject::connect(w.get(), &TForm59::PasadaDecodes,
                         [this](const QString &texto, const QDateTime &inicio, double offset, bool profunda) {
                             pasadas.push_back({reloj.utc, texto, inicio, offset, profunda});
                         });
        sim = std::make_unique<TSimulacionFT8>(*w, reloj, fuente);
        return *w;
    }
    std::vector<Pasada> Pasadas(bool profunda) const
    {
        std::vector<Pasada> r;
        for (const Pasada &p : pasadas)
            if (p.profunda == profunda)
                r.push_back(p);
        return r;
    }
    // The status log as text (the file is in the ANSI code page).
    QString Estado() const { return orv::FromCp1252(Registro()); }
    void Hasta(const QDateTime &t) { ASSERT_TRUE(sim->AvanzarHasta(t)); }
    // Everything gone for the next case of a test: window, libraries,
    // what the stand-ins saw, the passes.
    void Rehacer()
    {
        sim.reset();
        w.reset();
        stubPrincipal.reset();
        stubProfundo.reset();
        QFile::remove(QDir(carpetaCodec.path()).filePath(ArchivoBrisa64()));
        QFile::remove(QDir(carpetaCodec.path()).filePath(ArchivoBrisa64x()));
        principal.Reiniciar();
        profundo.Reiniciar();
        pasadas.clear();
        reloj.utc = Utc(12, 0, 5);
    }
    // Until the event is set (a decode thread let go has destroyed its
    // handle).
    static bool EsperarHecho(TForm59 &v) { return v.FDecodeDone->Esperar(QDeadlineTimer(10000)); }
};
