// The window's side of the transmit chain: the active message encoded at
// the TX frequency, the start in the right slot, the chain (output,
// push-to-talk, watchdog) run from the 20 ms timer, the end rules handed to
// the QSO sequencer, TUNE, "Enable TX" and "STOP TX", the level meter, the
// TX state labels and the TX audio frequency with its advice.
#include "ft8window/ft8_rutinas.h"
#include "ft8window/ft8_tx.h"
#include "ft8window/ft8_window.h"

#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace
{

// A frequency rounded to 10 Hz (halves to the even neighbour).
int Redondear10(double hz)
{
    return int(std::nearbyint(hz / 10.0)) * 10;
}

} // namespace

// ---------------------------------------------------------------- wiring

void TForm59::ConectarControlesTX()
{
    TCadenaTX::TEventos ev;
    ev.registro = [this](const QString &l) { AnotarRegistro(l); };
    ev.estado = [this](const QString &t) {
        FEstadoCadena = t;
        LabelEstadoTX->setText(t);
    };
    ev.fin = [this](bool forzado, bool completo, bool tune) { AlFinCadenaTX(forzado, completo, tune); };
    ev.ptt = [this](bool on, const QString &como) {
        AnotarRegistro(QStringLiteral("PTT ") + (on ? QStringLiteral("ON") : QStringLiteral("OFF")) +
                       QStringLiteral(" (") + como + QLatin1Char(')'));
        emit PTTCambiado(on, como);
    };
    ev.falloPTT = [this] {
        FAutoTX = false;
        MarcarEnableTX(false);
    };
    ev.enAire = [this] {
        if (FEstadoTX == txTransmitiendo)
            AnotarEnAire();
    };
    // The radio may still be transmitting, or is too slow for the slot: said
    // whole in the pane too (the status label may be too narrow for it), and
    // nothing more goes out by itself until the operator has looked.
    auto pararAutomatico = [this](const QString &texto) {
        AnadirLineaQSO(texto);
        FAutoTX = false;
        MarcarEnableTX(false);
        if (FEstadoTX == txEsperando) {
            FEstadoTX = txLibre;
            FCadenaTX->Desarmar();
            ActualizarEstadoTX();
        }
    };
    ev.sueltaSinConfirmar = [pararAutomatico](const QString &motivo, bool abandonada) {
        pararAutomatico(TextoSueltaSinConfirmar(motivo, abandonada));
    };
    ev.lento = [this, pararAutomatico](const QString &texto) {
        FSeguirDX = EditDX->text().trimmed().toUpper();
        pararAutomatico(texto);
    };
    FCadenaTX = std::make_unique<TCadenaTX>(std::move(ev));

    PaintBoxNivel->OnPaint = [this](QPainter &p) { PaintBoxNivelPaint(p); };
    connect(TrackBarTX, &QSlider::valueChanged, this, [this] { TrackBarTXChange(); });
    connect(TrackBarRX, &QSlider::valueChanged, this, [this] { TrackBarRXChange(); });
    connect(ComboBoxParidad, &QComboBox::activated, this, [this] { ComboBoxParidadChange(); });
    connect(EditFreq, &QLineEdit::editingFinished, this, [this] { ConfirmarFrecuenciaTX(); });
    connect(CheckBoxFijarTX, &QCheckBox::clicked, this, [this] { CheckBoxFijarTXClick(); });
    connect(ComboBoxBanda, &QComboBox::activated, this, [this] { ComboBoxBandaChange(); });
    connect(ComboBoxModo, &QComboBox::activated, this, [this] { ComboBoxModoChange(); });
}

void TForm59::ConfigurarCadenaTX()
{
    FCadenaTX->periodoMs = int(std::llround(PeriodoRanura() * 1000));
    FCadenaTX->dispositivo = ComboBoxSalida->currentIndex() > 0 ? ComboBoxSalida->currentIndex() - 1 : -1;
    FCadenaTX->FijarNivel(FTxGanancia);
    FCadenaTX->PTT().Configurar(FConfigPTT);
}

// ------------------------------------------------------- arming helpers

bool TForm59::PTTDisponible() const
{
    if (!FCadenaTX)
        return false;
    FCadenaTX->PTT().Configurar(FConfigPTT);
    return FCadenaTX->PTT().Disponible();
}

bool TForm59::CodificarMensajeTX()
{
    TCodificadoresTX c;
    c.encode = FEncode;
    c.encodeFree = FEncodeFree;
    c.encodeNonStd = FEncodeNonStd;
    TPeticionTX p;
    p.mensaje = MensajeActivoTexto();
    p.slot = FMensajeActivo;
    p.utilizable = MensajeUtilizable(FMensajeActivo);
    p.intercambioCB = AmbosIndicativosCB();
    p.miCallCB = EsIndicativoCB(EditMiCall->text().trimmed());
    p.miCall = EditMiCall->text();
    p.dx = EditDX->text();
    p.ft8 = ComboBoxModo->currentIndex() == 0;
    p.frecuencia = FrecuenciaTX();
    TResultadoTX r = ::CodificarMensajeTX(c, p);
    if (!r.registro.isEmpty())
        AnotarRegistro(r.registro);
    if (!r.ok) {
        LabelEstadoTX->setText(r.estado);
        return false;
    }
    FTXBuf = std::move(r.buf);
    FProtocoloTXBuf = p.ft8 ? 1 : 0;
    FAudioTXBuf = p.frecuencia;
    FSlotTX = p.slot;
    FTextoTX = p.mensaje.trimmed();
    return true;
}

QDateTime TForm59::CalcularInicioTX(const QDateTime &ahora) const
{
    TEstadoInicioTX e;
    e.paridad = FParidad;
    e.paridadTX = FParidadTX;
    e.ultimoSlotTX = FUltimoSlotTX;
    e.respuestaCQ = FRespuestaCQ;
    e.txManual = FTXManual;
    e.txInmediato = FTXInmediato;
    const QDateTime inicio = ::CalcularInicioTX(ahora, int(std::llround(PeriodoRanura() * 1000)), e);
    // The rule fixes the exchange's parity as it goes.
    const_cast<TForm59 *>(this)->FParidadTX = e.paridadTX;
    return inicio;
}

// ------------------------------------------------------ start and end

void TForm59::AbortarInicioTX(bool autoOff)
{
    if (FTuneActivo) {
        FTuneActivo = false;
        ButtonTune->setText(QStringLiteral("TUNE"));
    }
    FEstadoTX = txLibre;
    if (autoOff) {
        FAutoTX = false;
        MarcarEnableTX(false);
    }
    ActualizarEstadoTX();
    if (!FEstadoCadena.isEmpty())
        LabelEstadoTX->setText(FEstadoCadena);
}

void TForm59::IniciarTX()
{
    if (FEstadoTX != txEsperando || !FCadenaTX)
        return;
    FRespuestaCQ = false;
    FTXManual = false;
    ConfigurarCadenaTX();
    FEstadoCadena.clear();
    // Nothing is keyed, whatever keys the rig (CAT, a serial line, VOX on
    // our audio), unless the band guard allows it: with a CAT link set up
    // the dial must be read now and put the whole signal inside the band
    // the window shows.
    SeguirEnlaceCAT();
    TVeredictoBanda guarda = FEsperaGuarda->Mirar();
    if (guarda.modoIncorrecto && !FModoUSBPedido && PedirModoUSB(guarda.modoLeido)) {
        // Our tuning sets upper sideband: a rig read in another mode (turned
        // by hand since) is set to it once more, and the keying waits for
        // the mode read back; still another mode then, nothing is keyed.
        FModoUSBPedido = true;
        guarda = FEsperaGuarda->Mirar();
    }
    const QDateTime ahora = AhoraUTC();
    if (guarda.permiso == TPermisoTX::espera) {
        // Our tuning is on its way: the keying waits for the radio to carry
        // it out and for its dial read back; a message that would start too
        // late for its slot meanwhile takes its next slot.
        if (!FEsperaSintoniaTX || FEsperaGuarda->EsperaEmpezada()) {
            FEsperaSintoniaTX = true;
            AnotarRegistro(QStringLiteral("TX en espera: ") + guarda.motivo);
        }
        LabelEstadoTX->setText(QStringLiteral("TX en espera: ") + guarda.motivo);
        const qint64 tolerancia = PeriodoRanura() >= 15 ? 500 : 300;
        if (!FTuneActivo && FInicioRanura.msecsTo(ahora) > tolerancia)
            FInicioRanura = CalcularInicioTX(ahora);
        return;
    }
    FEsperaSintoniaTX = false;
    FModoUSBPedido = false;
    if (!guarda.PuedeLlave()) {
        BloquearPorBanda(guarda.motivo);
        return;
    }
    TInicioTX r = TInicioTX::noArmada;
    if (FTuneActivo) {
        FCadenaTX->Tune(ahora);
        r = FCadenaTX->Fase() == TFaseTX::transmitiendo ? TInicioTX::enAire : TInicioTX::sinPTT;
    } else {
        // Only the current mode's waveform ever goes out: a message
        // prepared in the other mode is encoded again first.
        if (FProtocoloTXBuf != (ComboBoxModo->currentIndex() == 0 ? 1 : 0) && !CodificarMensajeTX()) {
            FCadenaTX->Desarmar();
            FEstadoCadena = LabelEstadoTX->text(); // the encoder's reason
            AbortarInicioTX(true);
            return;
        }
        FCadenaTX->mensaje = FTextoTX;
        FCadenaTX->Desarmar();
        if (FCadenaTX->Armar(FTXBuf, FInicioRanura))
            r = FCadenaTX->Iniciar(ahora);
    }
    switch (r) {
    case TInicioTX::enAire:
        break;
    case TInicioTX::nadaQueEnviar:
        AbortarInicioTX(false);
        return;
    case TInicioTX::errorReproducir: {
        // The chain has already closed the output and released the PTT;
        // the end is the window's as after any end.
        const QString texto = FEstadoCadena;
        if (FEstadoTX == txEsperando) {
            FEstadoTX = txTransmitiendo;
            FinalizarTX(false);
        }
        LabelEstadoTX->setText(texto);
        return;
    }
    default:
        FErrorTX = FCadenaTX->ErrorTX();
        AbortarInicioTX(true);
        return;
    }
    FEstadoTX = txTransmitiendo;
    FTXCompleto = false;
    FErrorTX.clear();
    FSlotFinTX = FCadenaTX->FinRanura();
    FUltimoSlotTX = FCadenaTX->UltimoSlotTX();
    MostrarNivel(FTxGanancia, true);
    ActualizarEstadoTX();
    // With a CAT keying the radio has yet to confirm, the message is on the
    // air, sent and in the pane only once it does.
    if (FCadenaTX->EnAire())
        AnotarEnAire();
}

void TForm59::AnotarEnAire()
{
    if (FTuneActivo) {
        AnadirLineaQSO(QStringLiteral("TX < TUNE"), QString(), QColor(), FInicioRanura);
        return;
    }
    // The slot on the air is marked sent, not the one the DX's answer may
    // have made active while the keying was being confirmed.
    FEnviados[size_t(FSlotTX >= 0 ? FSlotTX : FMensajeActivo)] = true;
    FFrecuenciaUltimaTX = 0;
    if (const TVeredictoBanda v = GuardaBandaTX(); v.permiso == TPermisoTX::puede)
        FFrecuenciaUltimaTX = v.dialHz + AudioSenalTX();
    PintarSecuencia();
    AnotarTXEnQSO(QStringLiteral("TX < ") + FTextoTX, FInicioRanura);
    emit TransmisionEmpezada(FInicioRanura, FTextoTX);
}

void TForm59::SoltarPTTAlCerrar()
{
    if (!FCadenaTX || FCadenaTX->CerrarPTT())
        return;
    // The window goes: its label and pane are no longer seen.
    orv::ShowError(FCadenaTX->ErrorTX(), this);
}

void TForm59::FinalizarTX(bool forzado)
{
    if (FCerrandoTX)
        return;
    FCerrandoTX = true;
    // Output closed and PTT released the way it was keyed; the chain's own
    // end notice is not wanted here.
    if (FCadenaTX)
        FCadenaTX->Finalizar(forzado);
    const bool eraTune = FTuneActivo;
    FTuneActivo = false;
    FEstadoTX = txLibre;
    MostrarNivel(0, false);
    if (eraTune) {
        ButtonTune->setText(QStringLiteral("TUNE"));
        ActualizarEstadoTX();
        LabelEstadoTX->setText(QStringLiteral("TUNE finalizado"));
    } else {
        ActualizarEstadoTX();
        AvisarTXCortado(forzado);
        ReglasFinTX(forzado);
    }
    FCerrandoTX = false;
}

void TForm59::AvisarTXCortado(bool forzado)
{
    if (!FCadenaTX)
        return;
    const TCadenaTX::TComoSalio c = FCadenaTX->ComoSalio();
    if (!c.enAire)
        return;
    // The slot end came before the output said the audio was done: a late
    // start, or audio that went out in pieces and so took longer.
    const bool cortado = !forzado && !FTXCompleto && FSlotFinTX.isValid() && AhoraUTC() >= FSlotFinTX;
    if (!cortado && c.huecos == 0)
        return;
    QStringList causas;
    if (c.retrasoMs >= 100)
        causas << QStringLiteral("empezó %1 s tarde").arg(c.retrasoMs / 1000.0, 0, 'f', 1);
    if (c.huecos > 0)
        causas << QStringLiteral("%1 huecos en el audio").arg(c.huecos);
    const QString detalle = causas.isEmpty()
                                ? QString()
                                : QStringLiteral(" (") + causas.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (cortado) {
        AnotarRegistro(QStringLiteral("TX cortado al final de la ranura: ") + FTextoTX + detalle);
        AnadirLineaQSO(QStringLiteral("TX cortado: ") + FTextoTX + QStringLiteral(" no salió entero") +
                       detalle);
    } else {
        AnotarRegistro(QStringLiteral("TX entrecortado: ") + FTextoTX + detalle);
        AnadirLineaQSO(QStringLiteral("TX entrecortado: ") + FTextoTX + QStringLiteral(" salió con cortes") +
                       detalle);
    }
}

void TForm59::AlFinCadenaTX(bool forzado, bool completo, bool)
{
    // An end while a start is under way is the start's to handle.
    if (FCerrandoTX || (FEstadoTX != txTransmitiendo && !FTuneActivo))
        return;
    FTXCompleto = completo;
    FinalizarTX(forzado);
}

void TForm59::TimerTXTimer()
{
    if (FTXLogPendiente && uint32_t(orv::TickMs() - FTXLogTick) > 5000)
        VolcarTXPendiente(true);
    const QDateTime ahora = AhoraUTC();
    if (FCadenaTX && FEstadoTX != txTransmitiendo)
        FCadenaTX->VigilarPTT();
    if (FEstadoTX == txTransmitiendo) {
        if (FSlotFinTX.isValid() && ahora >= FSlotFinTX)
            FinalizarTX(false);
        else if (FCadenaTX)
            FCadenaTX->Tick(ahora);
        return;
    }
    if (FEstadoTX == txEsperando && FInicioRanura.isValid()) {
        if (ahora >= FInicioRanura) {
            IniciarTX();
        } else {
            LabelEstadoGlobal->setText(QStringLiteral("TX en ") +
                                       QString::number(std::lrint(ahora.msecsTo(FInicioRanura) / 1000.0)) +
                                       QStringLiteral(" s"));
        }
    }
}

// ------------------------------------------------------- the controls

void TForm59::ButtonTuneClick()
{
    if (FTuneActivo) {
        FinalizarTX(false);
        return;
    }
    LeerConfigPTT();
    if (!PTTDisponible()) {
        LabelEstadoTX->setText(QStringLiteral("TUNE necesita CAT conectado (PTT=CAT)"));
        return;
    }
    if (FEstadoTX != txLibre)
        return;
    FTuneActivo = true;
    ButtonTune->setText(QStringLiteral("STOP TUNE"));
    FEstadoTX = txEsperando;
    FInicioRanura = AhoraUTC();
    IniciarTX();
}

void TForm59::ButtonHaltClick()
{
    DetenerTX();
}

void TForm59::DetenerTX()
{
    FAutoTX = false;
    MarcarEnableTX(false);
    if (FEstadoTX == txTransmitiendo || FTuneActivo) {
        FinalizarTX(true);
    } else {
        FEstadoTX = txLibre;
        ActualizarEstadoTX();
    }
}

void TForm59::ComboBoxParidadChange()
{
    FParidad = std::max(0, ComboBoxParidad->currentIndex());
}

void TForm59::TrackBarTXChange()
{
    FTxGanancia = TrackBarTX->value();
    if (FCadenaTX)
        FCadenaTX->FijarNivel(FTxGanancia);
    if (FEstadoTX == txTransmitiendo)
        MostrarNivel(FTxGanancia, true);
}

void TForm59::TrackBarRXChange()
{
    FRxGanancia = 2 * TrackBarRX->value();
}

// ------------------------------------------------------------- labels

void TForm59::ActualizarEstadoTX()
{
    PintarSecuencia();
    switch (FEstadoTX) {
    case txEsperando:
        LabelEstadoTX->setText(QStringLiteral("En espera"));
        PonerEstadoGlobal(QStringLiteral("TX en espera"), QColor(128, 128, 0));
        break;
    case txTransmitiendo:
        if (FTuneActivo) {
            LabelEstadoTX->setText(QStringLiteral("TUNE: portadora %1 s").arg(kSegundosTune));
            PonerEstadoGlobal(QStringLiteral("TUNE"), QColor(255, 0, 0));
        } else {
            LabelEstadoTX->setText(QStringLiteral("TRANSMITIENDO"));
            PonerEstadoGlobal(QStringLiteral("TRANSMITIENDO"), QColor(255, 0, 0));
        }
        break;
    case txLibre:
        LabelEstadoTX->setText(QStringLiteral("TX listo"));
        if (CapturaAbierta())
            PonerEstadoGlobal(QStringLiteral("RX"), QColor(0, 128, 0));
        else
            PonerEstadoGlobal(QStringLiteral("--"), QColor(128, 128, 128));
        break;
    }
    ActualizarIntentos();
}

void TForm59::MostrarNivel(int nivel, bool transmitiendo)
{
    nivel = std::clamp(nivel, 0, 100);
    LabelNivel->setText(transmitiendo ? QStringLiteral("NIVEL TX") : QStringLiteral("NIVEL RX"));
    QColor color;
    if (nivel == 0)
        color = QColor(128, 128, 128);
    else if (transmitiendo)
        color = nivel < 20 ? QColor(255, 255, 0) : nivel > 60 ? QColor(255, 0, 0) : QColor(0, 255, 0);
    else
        color = nivel <= 14 ? QColor(255, 255, 0) : nivel > 85 ? QColor(255, 0, 0) : QColor(0, 255, 0);
    if (nivel == FNivelValor && transmitiendo == FNivelEsTX && color == FNivelColor)
        return;
    FNivelValor = nivel;
    FNivelEsTX = transmitiendo;
    FNivelColor = color;
    PaintBoxNivel->update();
}

void TForm59::PaintBoxNivelPaint(QPainter &p)
{
    const int w = PaintBoxNivel->width() - 2;
    const int h = PaintBoxNivel->height();
    if (w <= 0)
        return;
    p.fillRect(0, 0, PaintBoxNivel->width(), h, QColor(24, 24, 24));
    const int z1 = FNivelEsTX ? 20 : 15;
    const int z2 = FNivelEsTX ? 60 : 85;
    p.fillRect(QRect(QPoint(w * z1 / 100 + 1, 1), QPoint(w * z2 / 100 + 1, h - 2)), QColor(28, 72, 36));
    const int barra = w * FNivelValor / 100;
    if (barra > 0)
        p.fillRect(QRect(QPoint(1, 1), QPoint(barra + 1, h - 2)), FNivelColor);
    p.setPen(QColor(110, 110, 110));
    p.drawRect(0, 0, PaintBoxNivel->width() - 1, h - 1);
}

// ------------------------------------------------------ TX frequency

int TForm59::FrecuenciaTX() const
{
    return EditFreq ? LimitarFrecuenciaTX(FrecuenciaTXDeTexto(EditFreq->text()), int(TMuroAgua::kMin),
                                          int(TMuroAgua::kMax))
                    : 1000;
}

void TForm59::SeguirFrecuenciaDX()
{
    if (CheckBoxFijarTX->isChecked() || FDXFreq < 200)
        return;
    EditFreq->setText(QString::number(
        LimitarFrecuenciaTX(Redondear10(FDXFreq), int(TMuroAgua::kMin), int(TMuroAgua::kMax))));
    ActualizarFrecuenciaTX();
    PaintWaterfall->update();
    AvisarFrecuenciaTX();
}

void TForm59::ConfirmarFrecuenciaTX()
{
    if (FActualizandoFreqTX)
        return;
    FActualizandoFreqTX = true;
    bool ok = false;
    const int tecleada = EditFreq->text().trimmed().toInt(&ok);
    int f = LimitarFrecuenciaTX(ok ? tecleada : FrecuenciaTX(), int(TMuroAgua::kMin), int(TMuroAgua::kMax));
    if (FEstadoTX == txTransmitiendo && !CheckBoxFijarTX->isChecked() && FDXFreq >= 200)
        f = LimitarFrecuenciaTX(Redondear10(FDXFreq), int(TMuroAgua::kMin), int(TMuroAgua::kMax));
    EditFreq->setText(QString::number(f));
    ActualizarFrecuenciaTX();
    PaintWaterfall->update();
    if (FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ProgramarTX();
    }
    AvisarFrecuenciaTX();
    FActualizandoFreqTX = false;
}

void TForm59::AvisarFrecuenciaTX()
{
    const int f = FrecuenciaTX();
    const bool fuera = FrecuenciaTXFuera(f);
    if (fuera != FTXFreqFuera) {
        FTXFreqFuera = fuera;
        PaintWaterfall->update();
    }
    QPalette pal = EditFreq->palette();
    pal.setColor(QPalette::Text, fuera ? QColor(255, 0, 0) : palette().color(QPalette::Text));
    EditFreq->setPalette(pal);
    if (fuera) {
        LabelEstadoTX->setText(AvisoFrecuenciaTX(f));
        FAvisoTXFreq = true;
    } else if (FAvisoTXFreq) {
        FAvisoTXFreq = false;
        ActualizarEstadoTX();
    }
}

void TForm59::ActualizarFrecuenciaTX()
{
    const QString f = QStringLiteral("TX: ") + QString::number(FrecuenciaTX()) + QStringLiteral(" Hz");
    if (CheckBoxFijarTX->isChecked())
        LabelAguaFreq->setText(f + QStringLiteral(" (fijada)"));
    else if (FDXFreq >= 200)
        LabelAguaFreq->setText(f + QStringLiteral(" (sigue al DX)"));
    else
        LabelAguaFreq->setText(f);
}

void TForm59::CheckBoxFijarTXClick()
{
    ActualizarFrecuenciaTX();
    PaintWaterfall->update();
}

void TForm59::FijarFrecuenciaDXDesdeMuro(int x)
{
    FDXFreq = LimitarFrecuenciaTX(Redondear10(FMuro.FrecuenciaDeColumna(x)), int(TMuroAgua::kMin),
                                  int(TMuroAgua::kMax));
    ActualizarFrecuenciaTX();
    if (!CheckBoxFijarTX->isChecked()) {
        EditFreq->setText(QString::number(FDXFreq));
        ActualizarFrecuenciaTX();
    }
    PaintWaterfall->update();
}

void TForm59::FijarFrecuenciaTXDesdeMuro(int x, bool rearmar)
{
    if (FEstadoTX == txTransmitiendo && !CheckBoxFijarTX->isChecked()) {
        if (FDXFreq >= 200)
            EditFreq->setText(QString::number(FDXFreq));
        ActualizarFrecuenciaTX();
        PaintWaterfall->update();
        AvisarFrecuenciaTX();
        return;
    }
    EditFreq->setText(QString::number(LimitarFrecuenciaTX(Redondear10(FMuro.FrecuenciaDeColumna(x)),
                                                          int(TMuroAgua::kMin), int(TMuroAgua::kMax))));
    ActualizarFrecuenciaTX();
    PaintWaterfall->update();
    AvisarFrecuenciaTX();
    if (rearmar && FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ProgramarTX();
    }
}
