// TForm59, the slot clock and decode scheduling: the window's UTC clock
// with the operator's offset, the slot audio, the early decode shortly
// before each slot ends and the decode at the slot boundary, the hand-over
// of the decoder handle to TMainDecodeThread and the queued return of its
// text, the adaptation of interference cancellation, and the deep engine.
//
// Blocks that arrive while the main handle is with its decode thread still
// reach the level meter, the waterfall and the slot audio, so the deep
// engine gets whole slots; only the feed and the decode points wait for the
// next handle.
#include "ft8window/ft8_window.h"

#include "ft8window/ft8_decode_threads.h"
#include "ft8window/ft8_slot_clock.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <exception>

namespace
{

// Two main decodes never start within this time of each other.
constexpr uint32_t kGuardaDecodeMs = 4000;
// Interference cancellation goes off above and back on below these times.
constexpr uint32_t kSICFueraMs = 1500;
constexpr uint32_t kSICDentroMs = 1000;
// Slot audio the deep engine needs at the least.
constexpr int kMinimoProfundo = 24000;

QString TextoExcepcion(const std::exception &e)
{
    return ExceptionClassName(e) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
}

} // namespace

// ------------------------------------------------------------- the clock

QDateTime TForm59::AhoraUTC() const
{
    return orv::NowUtc().addMSecs(std::llround(FDesfaseUTC * 1000.0));
}

double TForm59::PeriodoRanura() const
{
    return ComboBoxModo->currentIndex() == 0 ? 15.0 : 7.5;
}

double TForm59::AdelantoDecode() const
{
    return ComboBoxModo->currentIndex() == 0 ? 1.0 : 0.7;
}

QString TForm59::TextoParidadTX(const QDateTime &T) const
{
    return TextoParidad(T, ComboBoxModo->currentIndex() == 0);
}

// ------------------------------------------------------- one block of audio

void TForm59::ProcesarAudio(int16_t *muestras, int n)
{
    if (n <= 0 || !muestras)
        return;
    // A handle that could not be made after a decode is tried again.
    if (!FDecoder && FFalloDecoder && !FDecodeThread && FActivo)
        HacerDecoderNuevo();

    // 1 to 3: gain, level meter, waterfall.
    AplicarGananciaRX(muestras, n, FRxGanancia);
    if (FEstadoTX != txTransmitiendo)
        MostrarNivel(NivelBloque(muestras, n), false);
    AlimentarMuro(muestras, n);

    // 4: the clock.
    const bool ft8 = ComboBoxModo->currentIndex() == 0;
    const int P = PeriodoRanuraMs(ft8);
    const int L = AdelantoDecodeMs(ft8);
    const qint64 ms = AhoraUTC().toMSecsSinceEpoch();
    const qint64 k = IndiceRanura(ms, P);
    const qint64 enRanura = ms - k * P;

    if (!FSlotIniciada) {
        // 5: the first, partial slot is neither decoded nor stored whole.
        FSlotIniciada = true;
        FSlotIndex = k;
        FPreDecodeIndex = k;
        FPreDecodeHecho = true;
        FPrimerSlot = true;
        FSlotInicioUTC = InicioDeRanura(k, P);
        FSlotAudioLen = 0;
        FAudioDesde = 0;
        FMuestrasRanura = 0;
        FOffsetDecode = 0;
    } else if (k != FSlotIndex) {
        // 6: slot j ends; the block that crosses the boundary belongs to
        // the new slot.
        const qint64 j = FSlotIndex;
        bool decodeEnBorde = false;
        if (!FPreDecodeHecho && FDecoder && !FDecodePendiente &&
            FMuestrasRanura >= MuestrasDecodeBorde(ft8)) {
            decodeEnBorde = true;
            FSlotInicioUTC = InicioDeRanura(j, P);
            FOffsetDecode = FMuestrasRanura / double(kMuestrasPorSegundo) - (ms - j * P) / 1000.0;
            try {
                void *antes = FDecoder;
                IniciarDecode();
                if (antes && !FDecoder) {
                    FDecodeEnBorde = true;
                    FMuestrasRanura = 0;
                }
            } catch (const std::exception &e) {
                AnotarRegistro(QStringLiteral("ERROR decode: ") + TextoExcepcion(e));
            }
        }
        if (!decodeEnBorde && !FPreDecodeHecho && FDecoder) {
            FReset(FDecoder);
            FMuestrasRanura = 0;
        }
        if (FSlotAudioLen >= MuestrasDecodeProfundo(ft8))
            IniciarDecodeProfundo(InicioDeRanura(j, P));
        if (FPrimerSlot) {
            if (FDecoder)
                FReset(FDecoder);
            FMuestrasRanura = 0;
            FPrimerSlot = false;
        }
        FSlotIndex = k;
        FSlotAudioLen = 0;
        FAudioDesde = 0;
        FPreDecodeHecho = false;
    }

    // 7: the slot's audio.
    if (FSlotAudioLen + n <= int(FSlotAudio.size())) {
        std::copy(muestras, muestras + n, FSlotAudio.begin() + FSlotAudioLen);
        FSlotAudioLen += n;
    }
    // 8: the decoder.
    if (FDecoder) {
        FProcess(FDecoder, muestras, n);
        FMuestrasRanura += n;
    }
    // 9: the early decode.
    if (FPreDecodeIndex < k && enRanura >= P - L) {
        FPreDecodeIndex = k;
        FPreDecodeHecho = false;
        FSlotInicioUTC = InicioDeRanura(k, P);
        FAudioDesde = FSlotAudioLen;
        if (FDecoder && FMuestrasRanura >= MuestrasDecodeTemprano(ft8)) {
            FOffsetDecode = FMuestrasRanura / double(kMuestrasPorSegundo) - enRanura / 1000.0;
            try {
                IniciarDecode();
                if (!FDecoder) {
                    FDecodeEnBorde = false;
                    FPreDecodeHecho = true;
                    FMuestrasRanura = 0;
                }
            } catch (const std::exception &e) {
                AnotarRegistro(QStringLiteral("ERROR decode: ") + TextoExcepcion(e));
            }
        }
    }
}

// ------------------------------------------------------------ main decode

void TForm59::IniciarDecode()
{
    if (!FDecoder || !FDecode || !FDestroy)
        return;
    if (FDecodeThread)
        return; // the previous result has not been collected yet
    const uint32_t ahora = orv::TickMs();
    if (FHuboDecode && uint32_t(ahora - FUltimoDecodeTick) < kGuardaDecodeMs)
        return;
    FUltimoDecodeTick = ahora;
    FHuboDecode = true;
    void *handle = FDecoder;
    FDecoder = nullptr;
    FDecodePendiente = true;
    ++FDecodeGen;
    FDecodeDone->Reiniciar();
    TMainDecodeThread *hilo = nullptr;
    try {
        hilo = new TMainDecodeThread(handle, FSlotInicioUTC, FDecodeGen, FOffsetDecode, FDestroy, FDecode,
                                     FDecodeDone, FDLL, this);
        FDecodeThread = hilo;
        hilo->start(QThread::LowPriority);
    } catch (const std::exception &e) {
        delete hilo;
        FDecodeThread = nullptr;
        FDecoder = handle;
        FDecodePendiente = false;
        FDecodeDone->Fijar();
        AnotarRegistro(QStringLiteral("ERROR hilo decode: ") + TextoExcepcion(e));
    }
}

void TForm59::DecodeHiloListo(const QString &Texto, const QDateTime &InicioUTC, uint32_t Ms, int Gen,
                              double Offset, QThread *Hilo)
{
    if (Hilo) {
        Hilo->wait();
        if (Hilo == FDecodeThread)
            FDecodeThread = nullptr;
        delete Hilo;
    }
    if (Gen != FDecodeGen) {
        // Capture stopped or started since: its handles are dealt with.
        VolcarTXPendiente(false);
        return;
    }
    FDecodePendiente = false;
    const qint64 fin = InicioUTC.toMSecsSinceEpoch() + std::llround(PeriodoRanura() * 1000.0);
    AnotarRegistro(QStringLiteral("Decode: ") + QString::number(Ms) + QStringLiteral(" ms; quedan ") +
                   QString::number(fin - AhoraUTC().toMSecsSinceEpoch()) +
                   QStringLiteral(" ms para el límite"));
    if (!FActivo) {
        VolcarTXPendiente(false);
        return;
    }
    if (!Texto.isEmpty()) {
        emit PasadaDecodes(Texto, InicioUTC, Offset, false);
        MostrarDecodes(Texto, InicioUTC, Offset);
    }
    VolcarTXPendiente(false);
    AjustarSIC(Ms);
    if (!FDecoder)
        HacerDecoderNuevo();
}

bool TForm59::HacerDecoderNuevo()
{
    if (!FCreate)
        return false;
    FDecoder = FCreate(FProtocolo);
    if (!FDecoder) {
        // Tried again at every block; said once.
        if (!FFalloDecoder) {
            FFalloDecoder = true;
            AnotarRegistro(QStringLiteral("ERROR: no se pudo crear el decodificador"));
            PonerEstadoGlobal(QStringLiteral("RX ERROR"), QColor(255, 0, 0));
        }
        return false;
    }
    FReset(FDecoder);
    if (FFalloDecoder) {
        FFalloDecoder = false;
        AnotarRegistro(QStringLiteral("Decodificador creado de nuevo; la recepción sigue"));
        if (FEstadoTX == txLibre)
            PonerEstadoGlobal(QStringLiteral("RX"), QColor(0, 128, 0));
    }
    // After a decode at the boundary the handle takes the new slot's stored
    // audio; after an early decode it is fed from now on.
    if (FDecodeEnBorde && FAudioDesde < FSlotAudioLen) {
        FProcess(FDecoder, FSlotAudio.data() + FAudioDesde, FSlotAudioLen - FAudioDesde);
        FMuestrasRanura = FSlotAudioLen - FAudioDesde;
    } else {
        FMuestrasRanura = 0;
    }
    return true;
}

void TForm59::AjustarSIC(uint32_t Ms)
{
    if (!FSetSIC)
        return;
    if (FSICActiva && Ms > kSICFueraMs) {
        FSICActiva = false;
        FSetSIC(0);
        AnotarRegistro(QStringLiteral("SIC desactivada: decode ") + QString::number(Ms) +
                       QStringLiteral(" ms"));
        AnadirLineaQSO(QStringLiteral("Motor: SIC desactivada (equipo lento)"));
    } else if (!FSICActiva && Ms < kSICDentroMs) {
        FSICActiva = true;
        FSetSIC(1);
        AnotarRegistro(QStringLiteral("SIC reactivada: decode ") + QString::number(Ms) +
                       QStringLiteral(" ms"));
        AnadirLineaQSO(QStringLiteral("Motor: SIC reactivada"));
    }
}

// ------------------------------------------------------------ deep engine

void TForm59::IniciarDecodeProfundo(const QDateTime &InicioUTC)
{
    if (!FDecodificarExtra || FSlotAudioLen < kMinimoProfundo)
        return;
    if (!CheckBoxMotorProfundo->isChecked() || FExtraThread)
        return;
    if (FNumCores <= 2) {
        // Every second slot on a small machine, starting with the first.
        const bool antes = FTurnoExtra;
        FTurnoExtra = !FTurnoExtra;
        if (antes)
            return;
    }
    const int protocolo = ComboBoxModo->currentIndex() == 0 ? 1 : 0;
    if (!FDecoderExtra || FProtocoloExtra != protocolo) {
        DestruirDecoderProfundo();
        FDecoderExtra = FCrearExtra(protocolo);
        FProtocoloExtra = protocolo;
        if (!FDecoderExtra)
            return;
    }
    TExtraDecodeThread *hilo = nullptr;
    try {
        const std::vector<int16_t> copia(FSlotAudio.begin(), FSlotAudio.begin() + FSlotAudioLen);
        hilo = new TExtraDecodeThread(copia, InicioUTC, FGenCaptura, FResetExtra, FProcesarExtra,
                                      FDecodificarExtra, FDecoderExtra, FDLLExtra, FEsperaProfunda, this,
                                      FCodificarExtra, EditMiCall->text());
        FExtraThread = hilo;
        hilo->start(QThread::LowestPriority);
    } catch (const std::exception &e) {
        delete hilo;
        FExtraThread = nullptr;
        AnotarRegistro(QStringLiteral("ERROR hilo profundo: ") + TextoExcepcion(e));
    }
}

void TForm59::MostrarDecodesExtra(const QString &Texto, const QDateTime &InicioUTC, uint32_t Ms, int Gen,
                                  QThread *Hilo)
{
    if (Hilo) {
        Hilo->wait();
        if (Hilo == FExtraThread)
            FExtraThread = nullptr;
        delete Hilo;
    }
    // A deep result from before a stop or start of capture (or a mode
    // change) belongs to a list that is gone.
    if (Gen != FGenCaptura || Texto.trimmed().isEmpty()) {
        VolcarTXPendiente(false);
        return;
    }
    emit PasadaDecodes(Texto, InicioUTC, 0.0, true);
    FusionarDecodesExtra(Texto, InicioUTC, Ms);
    VolcarTXPendiente(false);
}

// ------------------------------------------------- display and controls

void TForm59::Timer1Timer()
{
    MostrarRanura();
    VigilarCaptura();
    SeguirEnlaceCAT();
    VigilarFrecuenciaCAT();
    ActualizarEstadoCAT();
    SeguirSintonia();
    VigilarBandaTX();
    ActualizarIntentos();
    SeguirListaQuieta();
    TimerQSO();
}

void TForm59::MostrarRanura()
{
    const QDateTime T = AhoraUTC();
    const bool ft8 = ComboBoxModo->currentIndex() == 0;
    const int P = PeriodoRanuraMs(ft8);
    const qint64 ms = T.toMSecsSinceEpoch();
    const qint64 dentro = ms - IndiceRanura(ms, P) * P;
    const double r = (P - dentro) / 1000.0; // seconds left in the slot
    QDateTime inicio;
    if (FEstadoTX != txLibre && FInicioRanura.isValid()) {
        inicio = FInicioRanura;
    } else {
        inicio = T.addMSecs(P - dentro);
        if (FParidad == 1 || FParidad == 2) {
            const double s = inicio.toMSecsSinceEpoch() / 1000.0;
            const bool impar = qint64(std::floor(s / (P / 1000.0) + 0.0005)) % 2 != 0;
            if (impar != (FParidad == 2))
                inicio = inicio.addMSecs(P);
        }
    }
    LabelUTC->setText(QStringLiteral("UTC ") + T.toString(QStringLiteral("HH:mm:ss")) +
                      QStringLiteral(" | ") + QString::number(std::lrint(r)) + QStringLiteral(" s | ") +
                      TextoParidadTX(inicio));
    ProgressBarRanura->setValue(int(std::lrint((P / 1000.0 - r) / (P / 1000.0) * 100.0)));
}

void TForm59::UpDownDesfaseClick(bool arriba)
{
    FDesfaseUTC = std::clamp(FDesfaseUTC + (arriba ? 0.25 : -0.25), -5.0, 5.0);
    const double valor = FDesfaseUTC;
    EditDesfaseUTC->setText(QString::number(valor, 'f', 2));
    FDesfaseUTC = valor;
    GuardarAjuste(QStringLiteral("FT8DesfaseUTC"), TextoDecimalFT8(FDesfaseUTC));
}

void TForm59::EditDesfaseUTCChange()
{
    FDesfaseUTC = std::clamp(LeerDecimalFT8(EditDesfaseUTC->text(), 0.0), -5.0, 5.0);
    GuardarAjuste(QStringLiteral("FT8DesfaseUTC"), TextoDecimalFT8(FDesfaseUTC));
}

// --------------------------------------------- steps of the other parts
