// TForm59, the receive front end: binding the two codec libraries, opening
// and closing capture, and the capture notice that hands each block to the
// slot clock.
#include "ft8window/ft8_window.h"

#include "ft8window/ft8_codec_binding.h"
#include "ft8window/ft8_decode_threads.h"
#include "ft8window/ft8_slot_clock.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>

namespace
{

// Capture that delivers nothing for this long while running is reported.
constexpr uint32_t kSilencioCapturaMs = 3000;
// How long a capture start waits for a main decode in flight.
constexpr int kEsperaDecodeAlIniciarMs = 5000;

} // namespace

// ---------------------------------------------------------- the libraries

void TForm59::CargarDLL()
{
    const QString archivo = ArchivoBrisa64();
    // The library is held in a local pointer until its functions are checked, so every early
    // return unloads it and leaves FDLL unset.
    std::shared_ptr<TBibliotecaBrisa> lib = TBibliotecaBrisa::Cargar(RutaBibliotecaCodec(archivo));
    if (!lib) {
        AnotarRegistro(QStringLiteral("ERROR: no se encuentra ") + archivo);
        orv::ShowMessage(QStringLiteral("No se encuentra ") + archivo +
                             QStringLiteral(" junto al ejecutable.\r\n") +
                             QStringLiteral("Copia la DLL de Brisa en la carpeta del programa."),
                         this);
        return;
    }
    FCreate = lib->Funcion<Tft8dCreate>("ft8d_create");
    FDestroy = lib->Funcion<Tft8dDestroy>("ft8d_destroy");
    FReset = lib->Funcion<Tft8dReset>("ft8d_reset");
    FProcess = lib->Funcion<Tft8dProcess>("ft8d_process");
    FDecode = lib->Funcion<Tft8dDecode>("ft8d_decode");
    FEncode = lib->Funcion<Tft8dEncode>("ft8d_encode");
    FEncodeFree = lib->Funcion<Tft8dEncodeFree>("ft8d_encode_free");
    FEncodeNonStd = lib->Funcion<Tft8dEncodeNonStd>("ft8d_encode_nonstd");
    FSetSIC = lib->Funcion<Tft8dSetSic>("ft8d_set_sic");
    // Six functions are required. FEncodeFree, FEncodeNonStd and FSetSIC are left out of the test
    // and may stay null, so a caller has to check them before use.
    if (!FCreate || !FDestroy || !FReset || !FProcess || !FDecode || !FEncode) {
        orv::ShowMessage(QStringLiteral("La DLL de FT8 no tiene las funciones esperadas."), this);
        // Pointers already found would dangle once the library unloads, so all nine are cleared. A
        // null FProcess is also what makes IniciarCaptura refuse to start.
        FCreate = nullptr;
        FDestroy = nullptr;
        FReset = nullptr;
        FProcess = nullptr;
        FDecode = nullptr;
        FEncode = nullptr;
        FEncodeFree = nullptr;
        FEncodeNonStd = nullptr;
        FSetSIC = nullptr;
        FDLL.reset();
        return; // the library unloads with `lib`
    }
    FDLL = std::move(lib);
}

void TForm59::CargarDLLProfunda()
{
    const QString archivo = ArchivoBrisa64x();
    std::shared_ptr<TBibliotecaBrisa> lib = TBibliotecaBrisa::Cargar(RutaBibliotecaCodec(archivo));
    if (!lib) {
        // Without the deep engine only the log is written, with no dialog: capture depends on the
        // main library alone.
        AnotarRegistro(QStringLiteral("Modo profundo NO disponible: falta ") + archivo +
                       QStringLiteral(" junto al ejecutable"));
        return;
    }
    FCrearExtra = lib->Funcion<Tft8dCreate>("ft8d_create");
    FDestruirExtra = lib->Funcion<Tft8dDestroy>("ft8d_destroy");
    FResetExtra = lib->Funcion<Tft8dReset>("ft8d_reset");
    FProcesarExtra = lib->Funcion<Tft8dProcess>("ft8d_process");
    FDecodificarExtra = lib->Funcion<Tft8dDecode>("ft8d_decode");
    if (!FCrearExtra || !FDestruirExtra || !FResetExtra || !FProcesarExtra || !FDecodificarExtra) {
        FCrearExtra = nullptr;
        FDestruirExtra = nullptr;
        FResetExtra = nullptr;
        FProcesarExtra = nullptr;
        FDecodificarExtra = nullptr;
        FDLLExtra.reset();
        AnotarRegistro(QStringLiteral("Modo profundo NO disponible: ") + archivo +
                       QStringLiteral(" no exporta las funciones necesarias"));
        return;
    }
    // Looked up after the required five, so a library without it still serves for deep receive and
    // FCodificarExtra stays null.
    FCodificarExtra = lib->Funcion<Tft8dEncode>("ft8d_encode");
    FDLLExtra = std::move(lib);
    AnotarRegistro(QStringLiteral("Motor de recepción profundo cargado (") + archivo + QStringLiteral(")"));
}

void TForm59::DestruirDecoderProfundo()
{
    // The decoder has to go while its library is still loaded. Clearing the pointer afterwards
    // makes a second call harmless.
    if (FDecoderExtra && FDestruirExtra)
        FDestruirExtra(FDecoderExtra);
    FDecoderExtra = nullptr;
}

// --------------------------------------------------------------- capture

void TForm59::PonerEstadoGlobal(const QString &texto, const QColor &color)
{
    LabelEstadoGlobal->setText(texto);
    QPalette p = LabelEstadoGlobal->palette();
    // An invalid colour means the window's own text colour, not the label's, so the green of "RX"
    // does not stay behind when "--" is shown.
    p.setColor(QPalette::WindowText, color.isValid() ? color : palette().color(QPalette::WindowText));
    LabelEstadoGlobal->setPalette(p);
}

void TForm59::AvanzarGeneracion()
{
    ++FDecodeGen;
    ++FGenCaptura;
    // VolcarTXPendiente holds the parked "TX <" line back while this is set; clearing it leaves
    // only running decode threads to delay that line.
    FDecodePendiente = false;
}

void TForm59::ReiniciarRelojRanuras()
{
    FSlotIniciada = false;
    FMuestrasRanura = 0;
    FSlotAudioLen = 0;
    FOffsetDecode = 0;
    FAudioDesde = 0;
    FPreDecodeIndex = 0;
    FPreDecodeHecho = true;
    FPrimerSlot = false;
}

bool TForm59::IniciarCaptura()
{
    if (FDecodeDone && !FDecodeDone->Fijado())
        FDecodeDone->Esperar(QDeadlineTimer(kEsperaDecodeAlIniciarMs));
    AvanzarGeneracion();
    // CargarDLL sets its required pointers together or not at all, so this one test also vouches
    // for FCreate and FDestroy below.
    if (!FProcess) {
        orv::ShowMessage(QStringLiteral("La DLL de FT8 no está cargada."), this);
        return false;
    }

    const int elegido = ComboBoxDispositivo->currentIndex();
    // Row 0 and no selection both give -1; later rows are shifted down by one, so row 3 opens
    // device 2.
    const int dispositivo = elegido > 0 ? elegido - 1 : -1;
    FEntrada = CrearEntradaAudio();
    // The callback holds a guarded pointer, which turns null when the window is destroyed, so a
    // late block is dropped instead of reaching a dead object.
    const QPointer<TForm59> ventana(this);
    const bool abierta = FEntrada->Abrir(dispositivo, [ventana](const int16_t *muestras, int n) {
        if (ventana)
            ventana->RecibirBloque(muestras, n);
    });
    if (!abierta) {
        FEntrada.reset();
        AnotarRegistro(QStringLiteral("ERROR: no se pudo abrir la entrada de audio"));
        orv::ShowMessage(QStringLiteral("No se pudo abrir el dispositivo de audio de entrada."), this);
        return false;
    }

    // The first mode row, FT8, gives 1 and any other gives 0. A decoder is created for one
    // protocol, which is why ComboBoxModoChange stops and restarts an open capture.
    FProtocolo = ComboBoxModo->currentIndex() == 0 ? 1 : 0;
    if (FDecoder) {
        FDestroy(FDecoder);
        FDecoder = nullptr;
    }
    FDecoder = FCreate(FProtocolo);
    if (!FDecoder) {
        // The input is already open here and has to be released, or a failed start would keep the
        // device.
        FEntrada->Cerrar();
        FEntrada.reset();
        orv::ShowMessage(QStringLiteral("No se pudo crear el decodificador."), this);
        return false;
    }
    FFalloDecoder = false;

    ReiniciarRelojRanuras();
    LimpiarMuro();
    // Only a starting size: RecibirBloque enlarges the buffer when a longer block arrives.
    FCopiaAudio.assign(1200, 0);

    // Set before the device starts, because RecibirBloque discards blocks while it is false and
    // the first ones could be lost.
    FActivo = true;
    if (!FEntrada->Iniciar()) {
        FActivo = false;
        PararCaptura();
        orv::ShowMessage(QStringLiteral("No se pudo iniciar la captura de audio."), this);
        return false;
    }
    // Silence is counted from this moment. With the tick of an earlier capture, VigilarCaptura
    // could report a mute input at once.
    FUltimoBloqueTick = orv::TickMs();
    FCapturaMuda = false;

    ButtonIniciar->setEnabled(false);
    ComboBoxDispositivo->setEnabled(false);
    ButtonParar->setEnabled(true);
    VaciarListaRX();
    ListView1->setCurrentIndex(QModelIndex());
    PonerEstadoGlobal(QStringLiteral("RX"), QColor(0, 128, 0));
    return true;
}

void TForm59::PararCaptura()
{
    // The order matters: blocks are refused first, then the input is closed, and only then is the
    // decoder destroyed. The null checks let this also clean up after a start that failed halfway.
    FActivo = false;
    AvanzarGeneracion();
    if (FEntrada) {
        FEntrada->Cerrar();
        FEntrada.reset();
    }
    if (FDecoder) {
        if (FDestroy)
            FDestroy(FDecoder);
        FDecoder = nullptr;
    }
    MostrarNivel(0, false);
    ButtonIniciar->setEnabled(true);
    ComboBoxDispositivo->setEnabled(true);
    ButtonParar->setEnabled(false);
    // While a transmission is waiting or on the air, the global state label is left as it is.
    if (FEstadoTX == txLibre)
        PonerEstadoGlobal(QStringLiteral("--"), QColor());
}

void TForm59::RecibirBloque(const int16_t *muestras, int n)
{
    if (!FActivo || !muestras || n <= 0)
        return;
    // The buffer never shrinks here. After a block of 2000 samples, one of 1500 leaves 500 old
    // ones at the end, so the length passed on is n and not the buffer's size.
    if (int(FCopiaAudio.size()) < n)
        FCopiaAudio.resize(size_t(n));
    std::copy(muestras, muestras + n, FCopiaAudio.begin());
    FUltimoBloqueTick = orv::TickMs();
    if (FCapturaMuda) {
        FCapturaMuda = false;
        AnotarRegistro(QStringLiteral("Entrada de audio: vuelven a llegar muestras"));
    }
    ProcesarAudio(FCopiaAudio.data(), n);
}

void TForm59::VigilarCaptura()
{
    // A device that stops delivering (unplugged) raises nothing; the
    // operator is told, and decides whether to restart receive.
    if (!FActivo || FCapturaMuda)
        return;
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 2704 gives
    // 3000 ms, which just reaches the limit and is logged as 3 s.
    const uint32_t sin = orv::TickMs() - FUltimoBloqueTick;
    if (sin < kSilencioCapturaMs)
        return;
    // Keeps the error to one log line per silence. Capture stays open, and the next block clears
    // the flag in RecibirBloque.
    FCapturaMuda = true;
    AnotarRegistro(QStringLiteral("ERROR: la entrada de audio no entrega muestras desde hace ") +
                   QString::number(sin / 1000) + QStringLiteral(" s (¿dispositivo desconectado?)"));
}
