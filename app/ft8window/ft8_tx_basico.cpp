// The least of the transmit chain the QSO sequencer needs: the active
// slot's text prepared on the transmitter, the start at our next slot of
// the chosen parity, the end when the audio has played out or the slot is
// over, "STOP TX". The transmit chain proper replaces this file: its
// sample buffers, output devices, push-to-talk, late and immediate starts,
// TUNE and level meter.
#include "ft8window/ft8_window.h"

#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <cmath>

bool TForm59::PTTDisponible() const
{
    return FTransmisor && FTransmisor->PTTDisponible();
}

void TForm59::SeguirFrecuenciaDX() {}

bool TForm59::CodificarMensajeTX()
{
    const QString texto = MensajeActivoTexto();
    QString error;
    if (!MensajeUtilizable(FMensajeActivo) || texto.isEmpty())
        error = QStringLiteral("No hay mensaje para transmitir");
    else if (!FTransmisor || !FTransmisor->Preparar(texto, ComboBoxModo->currentIndex() == 0, &error))
        error = error.isEmpty() ? QStringLiteral("No se pudo preparar el audio de TX") : error;
    if (!error.isEmpty()) {
        FErrorTX = error;
        LabelEstadoTX->setText(error);
        AnotarRegistro(QStringLiteral("TX: ") + error);
        return false;
    }
    FTextoTX = texto;
    return true;
}

QDateTime TForm59::CalcularInicioTX(const QDateTime &ahora) const
{
    const qint64 p = std::llround(PeriodoRanura() * 1000);
    qint64 k = ahora.toMSecsSinceEpoch() / p + 1;
    int paridad = FParidadTX;
    if (paridad < 0 && (FParidad == 1 || FParidad == 2))
        paridad = FParidad == 1 ? 0 : 1;
    if (paridad >= 0 && k % 2 != paridad)
        ++k;
    return QDateTime::fromMSecsSinceEpoch(k * p, Qt::UTC);
}

void TForm59::TimerTXTimer()
{
    if (FTXLogPendiente && uint32_t(orv::TickMs() - FTXLogTick) >= 5000)
        VolcarTXPendiente(true);
    const QDateTime ahora = AhoraUTC();
    if (FEstadoTX == txEsperando && FInicioRanura.isValid() && ahora >= FInicioRanura) {
        const qint64 p = std::llround(PeriodoRanura() * 1000);
        FUltimoSlotTX = FInicioRanura.toMSecsSinceEpoch() / p;
        // The first transmission fixes our parity for the exchange.
        if (FParidadTX < 0)
            FParidadTX = int(FUltimoSlotTX % 2);
        FSlotFinTX = FInicioRanura.addMSecs(p);
        FEstadoTX = txTransmitiendo;
        FTXCompleto = false;
        FEnviados[size_t(FMensajeActivo)] = true;
        FRespuestaCQ = false;
        FTXManual = false;
        if (!FTransmisor->Empezar()) {
            FEstadoTX = txLibre;
            LabelEstadoTX->setText(QStringLiteral("Error al iniciar el audio de TX"));
            ActualizarEstadoTX();
            return;
        }
        AnotarRegistro(QStringLiteral("TX: ") + FTextoTX);
        AnotarTXEnQSO(QStringLiteral("TX < ") + FTextoTX, FInicioRanura);
        emit TransmisionEmpezada(FInicioRanura, FTextoTX);
        ActualizarEstadoTX();
        return;
    }
    if (FEstadoTX == txTransmitiendo) {
        if (FTransmisor->Terminado()) {
            FTXCompleto = true;
            FinalizarTX(false);
        } else if (ahora >= FSlotFinTX) {
            FinalizarTX(false);
        }
    }
}

void TForm59::FinalizarTX(bool forzado)
{
    if (FCerrandoTX)
        return;
    FCerrandoTX = true;
    if (FTransmisor)
        FTransmisor->Parar();
    const bool tune = FTuneActivo;
    FTuneActivo = false;
    FEstadoTX = txLibre;
    ActualizarEstadoTX();
    if (!tune)
        ReglasFinTX(forzado);
    FCerrandoTX = false;
}

void TForm59::ActualizarEstadoTX()
{
    PintarSecuencia();
    ActualizarIntentos();
}

void TForm59::ButtonHaltClick()
{
    FAutoTX = false;
    MarcarEnableTX(false);
    if (FEstadoTX == txTransmitiendo || FTuneActivo) {
        FinalizarTX(true);
    } else if (FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ActualizarEstadoTX();
    }
}
