// The two decode threads of the FT8/FT4 window. TMainDecodeThread decodes
// the main decoder handle handed over by the window for one slot and
// destroys it; TExtraDecodeThread feeds a whole slot's audio into the
// window's deep handle, lent to it for one run, and decodes it. Each hands
// its text back to the window by a queued call on the user-interface
// thread, which runs only while the window exists, and holds its codec
// library so that it stays loaded while the thread runs in it.
#pragma once

#include "ft8window/decode_sync.h"
#include "ft8window/ft8_codec_binding.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TForm59;

// How the deep thread waits before it decodes, so that the main decode of
// the slot goes first: on the system's clock, or for as long as a simulated
// run says.
class TEsperaHilo
{
  public:
    virtual ~TEsperaHilo() = default;
    // False when the thread was asked to end meanwhile.
    virtual bool Esperar(QThread &hilo, int ms) = 0;
};
// Sleeps the time, in short steps so that a request to end is seen soon.
std::shared_ptr<TEsperaHilo> CrearEsperaReal();

// A wait that ends when the simulated run releases it.
class TEsperaSimulada final : public TEsperaHilo
{
  public:
    bool Esperar(QThread &hilo, int ms) override;
    // The thread now waiting, or null.
    QThread *Esperando() const;
    // Lets the waiting thread go on.
    void Soltar(QThread *hilo);

  private:
    mutable std::mutex mutex_;
    std::condition_variable cambio_;
    QThread *esperando_ = nullptr;
    QThread *soltado_ = nullptr;
};

// Size of the text buffer each decode writes into.
constexpr int kTamanoTextoDecode = 32768;

class TMainDecodeThread final : public QThread
{
  public:
    TMainDecodeThread(void *Decoder, const QDateTime &InicioUTC, int Gen, double Offset,
                      Tft8dDestroy Destruir, Tft8dDecode Decodificar, std::shared_ptr<TEventoManual> Done,
                      std::shared_ptr<TBibliotecaCodec> Biblioteca, TForm59 *Ventana);

  protected:
    void run() override;

  private:
    void *FDecoder;
    QDateTime FInicioUTC;
    int FGen;
    double FOffset;
    Tft8dDestroy FDestruir;
    Tft8dDecode FDecodificar;
    std::shared_ptr<TEventoManual> FDone;
    std::shared_ptr<TBibliotecaCodec> FBiblioteca;
    QPointer<TForm59> FVentana;
};

class TExtraDecodeThread final : public QThread
{
  public:
    TExtraDecodeThread(const std::vector<int16_t> &Muestras, const QDateTime &InicioUTC, int Gen,
                       Tft8dReset Reset, Tft8dProcess Procesar, Tft8dDecode Decodificar, void *Decoder,
                       std::shared_ptr<TBibliotecaCodec> Biblioteca, std::shared_ptr<TEsperaHilo> Espera,
                       TForm59 *Ventana, Tft8dEncode Codificar = nullptr, const QString &MiCall = QString());

  protected:
    void run() override;

  private:
    void Devolver(const QString &texto, const QDateTime &inicio, uint32_t ms);

    QDateTime FInicioUTC;
    std::vector<int16_t> FSamples;
    int FGen;
    Tft8dReset FReset;
    Tft8dProcess FProcesar;
    Tft8dDecode FDecodificar;
    void *FDecoder;
    std::shared_ptr<TBibliotecaCodec> FBiblioteca;
    std::shared_ptr<TEsperaHilo> FEspera;
    QPointer<TForm59> FVentana;
    // The deep library's encoder and the station's call: a CQ of ours
    // encoded there first puts our call in that library's own callsign
    // table, so a message that names us by our hash shows our call, as the
    // first pass (whose library encodes what we send) shows it.
    Tft8dEncode FCodificar;
    QByteArray FCQPropio;
};
