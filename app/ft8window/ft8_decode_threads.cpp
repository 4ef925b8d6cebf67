/*
 * Runs the slow codec calls off the user-interface thread and posts each result back with the slot
 * time and generation it was started for. The main run decodes at once, destroys its handle, sets
 * the done event and then posts to DecodeHiloListo. The deep run waits first, refills its borrowed
 * handle from a copied slot and posts to MostrarDecodesExtra, leaving the handle alive. Both
 * window methods wait for the thread to finish before deleting it, because the call can arrive
 * while run() is still returning.
 */
#include "ft8window/ft8_decode_threads.h"

#include "ft8window/ft8_tx.h"

#include "ft8window/ft8_window.h"
#include "platform/clock.h"
#include "platform/text_codec.h"
#include "platform/ui_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{

// Pause of the deep thread after the slot change.
constexpr int kEsperaProfundaMs = 900;

class TEsperaReal final : public TEsperaHilo
{
  public:
    bool Esperar(QThread &hilo, int ms) override
    {
        for (int hecho = 0; hecho < ms; hecho += 10) {
            if (hilo.isInterruptionRequested())
                return false;
            // The last step is cut to what remains: 25 ms sleeps 10, 10 and 5.
            QThread::msleep(unsigned(std::min(10, ms - hecho)));
        }
        return !hilo.isInterruptionRequested();
    }
};

// The codec's text of a decode: its zero-terminated bytes in the system's
// ANSI code page, empty when no line was written.
QString TextoDecode(const std::vector<char> &buffer, int lineas)
{
    if (lineas <= 0)
        return QString();
    // The buffer starts zero-filled and the codec is offered one byte less than its size, which
    // leaves a terminator for strlen.
    return orv::FromCp1252(buffer.data(), qsizetype(std::strlen(buffer.data())));
}

} // namespace

std::shared_ptr<TEsperaHilo> CrearEsperaReal()
{
    return std::make_shared<TEsperaReal>();
}

bool TEsperaSimulada::Esperar(QThread &hilo, int)
{
    std::unique_lock<std::mutex> lock(mutex_);
    esperando_ = &hilo;
    cambio_.notify_all();
    // Comparing with this thread keeps a release that came before the wait began, and ignores one
    // meant for another thread.
    while (soltado_ != &hilo) {
        if (hilo.isInterruptionRequested()) {
            esperando_ = nullptr;
            return false;
        }
        // An interruption request does not notify cambio_, so the wait wakes every 10 ms to look
        // for one.
        cambio_.wait_for(lock, std::chrono::milliseconds(10));
    }
    // Clearing the release makes it good for one wait only.
    soltado_ = nullptr;
    esperando_ = nullptr;
    return !hilo.isInterruptionRequested();
}

QThread *TEsperaSimulada::Esperando() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return esperando_;
}

void TEsperaSimulada::Soltar(QThread *hilo)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        soltado_ = hilo;
    }
    cambio_.notify_all();
}

// ------------------------------------------------------------ main thread

TMainDecodeThread::TMainDecodeThread(void *Decoder, const QDateTime &InicioUTC, int Gen, double Offset,
                                     Tft8dDestroy Destruir, Tft8dDecode Decodificar,
                                     std::shared_ptr<TEventoManual> Done,
                                     std::shared_ptr<TBibliotecaCodec> Biblioteca, TForm59 *Ventana)
    : FDecoder(Decoder), FInicioUTC(InicioUTC), FGen(Gen), FOffset(Offset), FDestruir(Destruir),
      FDecodificar(Decodificar), FDone(std::move(Done)), FBiblioteca(std::move(Biblioteca)), FVentana(Ventana)
{
}

void TMainDecodeThread::run()
{
    std::vector<char> buffer(kTamanoTextoDecode, '\0');
    const uint32_t t0 = orv::TickMs();
    int lineas = 0;
    if (FDecodificar && FDecoder)
        lineas = FDecodificar(FDecoder, buffer.data(), kTamanoTextoDecode - 1);
    // Unsigned subtraction survives a wrap of the counter: from 4294967290 to 10 gives 16 ms.
    const uint32_t ms = orv::TickMs() - t0;
    const QString texto = TextoDecode(buffer, lineas);

    if (FDestruir && FDecoder)
        FDestruir(FDecoder);
    FDecoder = nullptr;
    // Set after the handle is destroyed and before the interruption check, so a waiter is released
    // even when no result will be posted.
    if (FDone)
        FDone->Fijar();

    if (isInterruptionRequested())
        return;
    orv::RunOnUiThread(
        [ventana = FVentana, texto, inicio = FInicioUTC, ms, gen = FGen, offset = FOffset, hilo = this] {
            // The window pointer is tested on the user-interface thread, when the queued call
            // runs, since the window may have gone after posting.
            if (ventana)
                ventana->DecodeHiloListo(texto, inicio, ms, gen, offset, hilo);
        });
}

// ------------------------------------------------------------ deep thread

TExtraDecodeThread::TExtraDecodeThread(const std::vector<int16_t> &Muestras, const QDateTime &InicioUTC,
                                       int Gen, Tft8dReset Reset, Tft8dProcess Procesar,
                                       Tft8dDecode Decodificar, void *Decoder,
                                       std::shared_ptr<TBibliotecaCodec> Biblioteca,
                                       std::shared_ptr<TEsperaHilo> Espera, TForm59 *Ventana,
                                       Tft8dEncode Codificar, const QString &MiCall)
    : FInicioUTC(InicioUTC), FSamples(Muestras), FGen(Gen), FReset(Reset), FProcesar(Procesar),
      FDecodificar(Decodificar), FDecoder(Decoder), FBiblioteca(std::move(Biblioteca)),
      FEspera(std::move(Espera)), FVentana(Ventana), FCodificar(Codificar)
{
    // " n0call " becomes "CQ N0CALL"; a blank call leaves FCQPropio empty, and run() then skips
    // the encoding.
    const QString propio = MiCall.trimmed().toUpper();
    if (!propio.isEmpty())
        FCQPropio = QStringLiteral("CQ ").append(propio).toLatin1();
}

void TExtraDecodeThread::Devolver(const QString &texto, const QDateTime &inicio, uint32_t ms)
{
    orv::RunOnUiThread([ventana = FVentana, texto, inicio, ms, gen = FGen, hilo = this] {
        if (ventana)
            ventana->MostrarDecodesExtra(texto, inicio, ms, gen, hilo);
    });
}

void TExtraDecodeThread::run()
{
    if (isInterruptionRequested() || !FDecoder || FSamples.empty()) {
        // Nothing to decode: the call only collects the thread.
        Devolver(QString(), QDateTime(), 0);
        return;
    }
    if (!(FEspera ? FEspera->Esperar(*this, kEsperaProfundaMs) : !isInterruptionRequested()))
        return;

    std::vector<char> buffer(kTamanoTextoDecode, '\0');
    const uint32_t t0 = orv::TickMs();
    int lineas = 0;
    // Protocol 1 is used in either mode, as the samples are thrown away and only the message text
    // matters.
    if (FCodificar && !FCQPropio.isEmpty()) {
        // Here, on the one thread the deep library is used from.
        std::vector<int16_t> descarte(kMaxMuestrasTX);
        FCodificar(FCQPropio.constData(), 1, descarte.data(), int32_t(descarte.size()), 1000);
    }
    // The handle is reused from slot to slot, so it is reset before this slot's audio goes in.
    if (FReset)
        FReset(FDecoder);
    if (FProcesar)
        FProcesar(FDecoder, FSamples.data(), int32_t(FSamples.size()));
    if (FDecodificar)
        lineas = FDecodificar(FDecoder, buffer.data(), kTamanoTextoDecode - 1);
    const uint32_t ms = orv::TickMs() - t0;
    if (isInterruptionRequested())
        return;
    Devolver(TextoDecode(buffer, lineas), FInicioUTC, ms);
}
