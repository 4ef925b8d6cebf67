// The window's side of push-to-talk and rig control: the PTT way read and
// shown, the TX controls enabled only while the PTT may key, the band list,
// the radio tuned on a band or mode change, the dial watch that empties the
// decode list, the CAT auto-connect on show and the CAT state line.
#include "ft8window/ft8_tx.h"
#include "ft8window/ft8_window.h"

#include "logcore/band_plan.h"
#include "rig/rig_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace
{

// The rig panel's radio while its client exists (the link's connected flag
// is not looked at).
TRigX *RigDelEnlace()
{
    TEnlaceCAT *e = EnlaceCAT();
    TOmniRigX *o = e ? e->OmniRig() : nullptr;
    return o ? o->Rig1 : nullptr;
}

// The watch starts from the dial frequency the window knows, whoever set it
// last (a band, a reading, or the program at start).
void SeguirDialConocido(TVigiaDial &vigia, int conocida)
{
    if (vigia.Ultima() == conocida)
        return;
    vigia = TVigiaDial();
    if (conocida > 0)
        vigia.Lectura(conocida);
}

// Hz as MHz with the user's decimal separator.
QString MHzLocal(qint64 hz, int decimales)
{
    return QLocale().toString(hz / 1000000.0, 'f', decimales);
}

} // namespace

// ------------------------------------------------------------ push-to-talk

void TForm59::LeerConfigPTT()
{
    FConfigPTT = ::LeerConfigPTT();
    FPTTModo = FConfigPTT.modo;
    if (FCadenaTX)
        FCadenaTX->PTT().Configurar(FConfigPTT);
    const QString texto = TextoPTT(FConfigPTT);
    LabelPTT->setText(texto);
    if (texto != FUltimoPTT) {
        FUltimoPTT = texto;
        AnotarRegistro(QStringLiteral("PTT configurado: ") + texto);
    }
}

bool TForm59::CATConectado() const
{
    return ::CATConectado();
}

void TForm59::ActualizarEstadoCAT()
{
    LeerConfigPTT();
    const bool permitido = PTTDisponible();
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBoxEnableTX, ButtonTune, ButtonTx1, ButtonTx2,
                                                       ButtonTx3, ButtonTx4, ButtonTx5, ButtonTx6})
        w->setEnabled(permitido);
    ComboBoxBanda->setEnabled(true);
    if (!permitido) {
        if (FAutoTX || CheckBoxEnableTX->isChecked()) {
            FAutoTX = false;
            MarcarEnableTX(false);
        }
        LabelFreqInfo->setText(QStringLiteral("CAT desconectado: abre Configurar CAT y pulsa Conectar"));
        return;
    }
    // Where no CAT link tells the dial, the band cannot be checked before
    // keying: the line says so rather than that nothing goes out. With a
    // link set up, a dial that cannot be read keys nothing, and it says so.
    const QString sinComprobar = QStringLiteral("; la banda no se comprueba");
    const QString noSeTransmite = QStringLiteral("; no se transmite");
    const TVeredictoBanda guarda = GuardaBandaTX();
    if (CATConectado()) {
        QString texto = QStringLiteral("CAT OK");
        if (TRigX *rig = RigDelEnlace()) {
            try {
                const qint64 f = rig->Freq();
                // The warnings go before the dial: a narrow window elides
                // the end of the line, and they are what must be read.
                if (f >= 1)
                    texto =
                        QStringLiteral("CAT OK   ") +
                        (guarda.fueraDeBanda ? QStringLiteral("Fuera de la banda ") + NombreBandaElegida() +
                                                   QStringLiteral(": no se transmite   ")
                                             : QString()) +
                        (guarda.modoIncorrecto ? QStringLiteral("Modo ") + NombreModoRig(guarda.modoLeido) +
                                                     QStringLiteral(": FT8/FT4 sale en USB   ")
                                               : QString()) +
                        (FSintoniaRechazada.isEmpty() ? QString()
                                                      : FSintoniaRechazada + QStringLiteral("   ")) +
                        QStringLiteral("Dial: ") + MHzLocal(f, 6) + QStringLiteral(" MHz   Modo: ") +
                        NombreModoRig(rig->Mode());
                if (guarda.permiso == TPermisoTX::noPuede && !guarda.fueraDeBanda && !guarda.modoIncorrecto)
                    texto = QStringLiteral("CAT sin respuesta: ") + guarda.motivo + noSeTransmite;
            } catch (const std::exception &e) {
                // Linked but silent: the link is not OK, the dial last read
                // may no longer be the radio's, and nothing is keyed.
                texto =
                    QStringLiteral("CAT sin respuesta: ") + QString::fromStdString(e.what()) + noSeTransmite;
            }
        }
        LabelFreqInfo->setText(texto);
        return;
    }
    const int banda = ComboBoxBanda->currentIndex();
    if (guarda.permiso == TPermisoTX::noPuede) {
        // A rig client set up but not linked: its dial cannot be read.
        LabelFreqInfo->setText(QStringLiteral("CAT desconectado: ") + guarda.motivo + noSeTransmite);
        return;
    }
    if (banda >= 0)
        LabelFreqInfo->setText(QStringLiteral("Sin CAT: pon ") +
                               MHzLocal(::FrecuenciaDialBanda(banda, ComboBoxModo->currentIndex() == 0), 4) +
                               QStringLiteral(" MHz en el equipo") + sinComprobar);
    else
        LabelFreqInfo->setText(QStringLiteral("Sin CAT: cambia la banda en el equipo") + sinComprobar);
}

void TForm59::SeguirSintonia()
{
    if (!FSintoniaNumero)
        return;
    TRigX *rig = FRigBandaAplicada && CATConectado() && EnlaceCAT()->OmniRig() == FRigBandaAplicada
                     ? FRigBandaAplicada->Rig1
                     : nullptr;
    if (!rig) {
        // The link it went to is gone: the next band sent says the rest.
        FSintoniaNumero = 0;
        return;
    }
    if (!rig->EscrituraHecha(FSintoniaNumero))
        return;
    const QString error = rig->ErrorDeEscritura(FSintoniaNumero);
    const qint64 hz = FSintoniaHz;
    FSintoniaNumero = 0;
    if (error.isEmpty()) {
        // A dial moved off the band since keeps its warning on the line.
        if (!GuardaBandaTX().fueraDeBanda)
            LabelFreqInfo->setText(QStringLiteral("Frecuencia enviada: ") + MHzLocal(hz, 6) +
                                   QStringLiteral(" MHz"));
        return;
    }
    // Said until the next band change, which sends the band again.
    FSintoniaRechazada =
        QStringLiteral("el equipo rechaza la frecuencia ") + MHzLocal(hz, 6) + QStringLiteral(" MHz");
    LabelFreqInfo->setText(QStringLiteral("CAT: ") + FSintoniaRechazada + QStringLiteral(" (") + error +
                           QLatin1Char(')'));
    AnotarRegistro(QStringLiteral("CAT: el equipo rechaza la frecuencia %1 Hz: ").arg(hz) + error);
}

// ------------------------------------------------------------ dial watch

void TForm59::VigilarFrecuenciaCAT()
{
    TRigX *rig = RigDelEnlace();
    if (!rig || rig->Status() != ST_ONLINE)
        return;
    // A reading taken before the radio carried out our own tuning is the
    // dial it had before, not a move of the dial.
    if (!rig->LecturaAlDia())
        return;
    qint64 f = 0;
    try {
        f = rig->Freq();
    } catch (const std::exception &) {
        return;
    }
    SeguirDialConocido(FVigiaDial, FUltimaFrecuenciaCAT);
    const qint64 antes = FVigiaDial.Ultima();
    if (FVigiaDial.Lectura(f)) {
        VaciarListaRX();
        FItemSeleccionado = -1;
        AnotarRegistro(QStringLiteral("RX limpio por cambio de frecuencia: %1 -> %2 Hz").arg(antes).arg(f));
    }
    FUltimaFrecuenciaCAT = int(FVigiaDial.Ultima());
}

void TForm59::SeguirEnlaceCAT()
{
    TEnlaceCAT *e = EnlaceCAT();
    TOmniRigX *cliente = CATConectado() ? e->OmniRig() : nullptr;
    TRigX *rig = cliente ? cliente->Rig1 : nullptr;
    const int banda = ComboBoxBanda->currentIndex();
    if (!rig || rig->Reconectando() || banda < 0 || rig->Status() != ST_ONLINE)
        return;
    if (cliente != FRigBandaAplicada) {
        // Hamlib takes several answers to open a link: one that came up
        // after the window showed is tuned now, as on showing.
        AnotarRegistro(QStringLiteral("CAT: enlace en línea; se aplica la banda ") + NombreBandaElegida());
        AplicarBanda(banda);
        return;
    }
    // A link opened again (its rigctld restarted, say) is tuned back only
    // when its radio is found off the band: a dial moved within the band
    // is the operator's.
    if (rig->Aperturas() != FAperturasCAT && rig->LecturaAlDia()) {
        FAperturasCAT = rig->Aperturas();
        if (const TVeredictoBanda v = GuardaBandaTX(); v.fueraDeBanda) {
            AnotarRegistro(QStringLiteral("CAT: enlace abierto de nuevo y ") + v.motivo +
                           QStringLiteral("; se aplica la banda"));
            AplicarBanda(banda);
        }
    }
}

QString TForm59::NombreBandaElegida() const
{
    const int banda = ComboBoxBanda->currentIndex();
    return banda >= 0 && banda < kNumBandasFT8 ? QString::fromLatin1(BandasFT8()[size_t(banda)].nombre)
                                               : QString();
}

TVeredictoBanda TForm59::GuardaBandaTX() const
{
    const int banda = ComboBoxBanda->currentIndex();
    TSenalTX senal;
    if (banda >= 0 && banda < kNumBandasFT8) {
        // "11M-B" is a second FT8 spot in the same 11M band.
        const QString nombre = QString::fromLatin1(BandasFT8()[size_t(banda)].nombre);
        senal.banda = nombre == QLatin1String("11M-B") ? QStringLiteral("11M") : nombre;
    }
    // The whole signal counts, not the dial: the audio offset, with the
    // signal's width.
    senal.audioDesdeHz = AudioSenalTX();
    senal.audioHastaHz = senal.audioDesdeHz + AnchoSenalTX(ComboBoxModo->currentIndex() != 1, FTuneActivo);
    // FT8 and FT4 are read on upper sideband only: on lower sideband the
    // signal goes out mirrored below the dial, where no decoder reads it.
    senal.soloUSB = true;
    return GuardaBanda(FConfigPTT.modo, senal);
}

bool TForm59::PedirModoUSB(int leido)
{
    TRigX *rig = CATConectado() ? RigDelEnlace() : nullptr;
    if (!rig)
        return false;
    try {
        rig->SetMode(leido == PM_DIG_L || leido == PM_DIG_U ? PM_DIG_U : PM_SSB_U);
    } catch (const std::exception &e) {
        AnotarRegistro(QStringLiteral("CAT: no se pudo poner USB: ") + QString::fromStdString(e.what()));
        return false;
    }
    AnotarRegistro(QStringLiteral("CAT: el equipo está en ") + NombreModoRig(leido) +
                   QStringLiteral("; se pone USB para transmitir"));
    return true;
}

int TForm59::AudioSenalTX() const
{
    if (FTuneActivo)
        return kFrecuenciaTune;
    if (FEstadoTX != txLibre && FAudioTXBuf > 0)
        return FAudioTXBuf;
    return FrecuenciaTX();
}

void TForm59::BloquearPorBanda(const QString &motivo)
{
    const bool enAire = FEstadoTX == txTransmitiendo;
    FEsperaSintoniaTX = false;
    FModoUSBPedido = false;
    FEsperaGuarda->Olvidar();
    // Cut or never started, nothing goes out until the guard allows it
    // again: the label says so; the status log tells a cut from a block.
    FEstadoCadena = QStringLiteral("TX bloqueado: ") + motivo;
    FErrorTX = FEstadoCadena;
    FBloqueoBanda = true;
    AnotarRegistro((enAire ? QStringLiteral("TX cortado: ") : QStringLiteral("TX abortado: ")) + motivo);
    if (enAire) {
        const QString texto = FEstadoCadena;
        FAutoTX = false;
        MarcarEnableTX(false);
        // The chain's own end ("TUNE finalizado") says less than why.
        FinalizarTX(true);
        FEstadoCadena = texto;
        FErrorTX = texto;
        AnadirLineaQSO(QStringLiteral("TX cortado: ") + motivo);
        LabelEstadoTX->setText(texto);
        return;
    }
    if (FCadenaTX)
        FCadenaTX->Desarmar();
    AbortarInicioTX(true);
}

void TForm59::VigilarBandaTX()
{
    const TVeredictoBanda v = GuardaBandaTX();
    // On the air (TUNE's carrier too) the dial must stay known, on the band
    // and on upper sideband: a tuning of ours under way leaves it unknown
    // as well.
    const bool llaveEnEspera = FCadenaTX && FCadenaTX->PTT().EsperaLlave();
    if (FEstadoTX == txTransmitiendo && TEsperaGuarda::HayQueCortar(v, llaveEnEspera)) {
        BloquearPorBanda(v.motivo);
        return;
    }
    if (FBloqueoBanda && v.permiso == TPermisoTX::puede) {
        FBloqueoBanda = false;
        AnotarRegistro(QStringLiteral("TX permitido: el equipo está en la banda ") + NombreBandaElegida());
        if (LabelEstadoTX->text().startsWith(QLatin1String("TX bloqueado: ")) && FEstadoTX == txLibre) {
            FEstadoCadena.clear();
            ActualizarEstadoTX();
        }
    }
}

// ------------------------------------------------------------------ bands

void TForm59::CargarBandas()
{
    if (!ComboBoxBanda)
        return;
    const bool ft8 = ComboBoxModo->currentIndex() != 1;
    const int idx = IndiceBandaValido(ft8 ? FBandaFT8 : FBandaFT4);
    FCargandoBandas = true;
    ComboBoxBanda->setUpdatesEnabled(false);
    ComboBoxBanda->clear();
    ComboBoxBanda->addItems(ElementosBandas(ft8));
    ComboBoxBanda->setCurrentIndex(idx);
    ComboBoxBanda->setUpdatesEnabled(true);
    FCargandoBandas = false;
}

void TForm59::AplicarBanda(int indice)
{
    if (indice < 0 || indice >= kNumBandasFT8)
        return;
    const bool ft8 = ComboBoxModo->currentIndex() != 1;
    const qint64 f = ::FrecuenciaDialBanda(indice, ft8);
    SeguirDialConocido(FVigiaDial, FUltimaFrecuenciaCAT);
    if (FVigiaDial.CambioBanda(f)) {
        VaciarListaRX();
        FItemSeleccionado = -1;
        AnotarRegistro(QStringLiteral("RX limpio por cambio de banda: %1 Hz").arg(f));
    }
    FUltimaFrecuenciaCAT = int(f);
    if (ft8)
        FBandaFT8 = indice;
    else
        FBandaFT4 = indice;
    GuardarAjuste(QStringLiteral("FT8BandaFT8"), QString::number(FBandaFT8));
    GuardarAjuste(QStringLiteral("FT8BandaFT4"), QString::number(FBandaFT4));

    TRigX *rig = CATConectado() ? RigDelEnlace() : nullptr;
    if (!rig) {
        LabelFreqInfo->setText(QStringLiteral("Sin CAT: pon ") + MHzLocal(f, 6) +
                               QStringLiteral(" MHz en el equipo"));
        return;
    }
    QString error;
    quint64 numero = 0;
    FSintoniaRechazada.clear();
    if (SintonizarBandaCAT(*rig, f, &error, &numero)) {
        FRigBandaAplicada = EnlaceCAT()->OmniRig();
        FAperturasCAT = rig->Aperturas();
        // Sent, not yet carried out: "Frecuencia enviada" once the radio
        // has (SeguirSintonia), never for a frequency it refuses.
        FSintoniaNumero = numero;
        FSintoniaHz = f;
        LabelFreqInfo->setText(QStringLiteral("Sintonizando el equipo: ") + MHzLocal(f, 6) +
                               QStringLiteral(" MHz"));
        AnotarRegistro(QStringLiteral("CAT: frecuencia -> %1 Hz").arg(f));
    } else {
        LabelFreqInfo->setText(QStringLiteral("No se pudo cambiar la frecuencia: ") + error);
        AnotarRegistro(QStringLiteral("CAT: error de frecuencia: ") + error);
    }
}

void TForm59::ComboBoxBandaChange()
{
    if (FCargandoBandas)
        return;
    CancelarQSOPorBanda();
    if (ComboBoxBanda->currentIndex() >= 0)
        AplicarBanda(ComboBoxBanda->currentIndex());
}

void TForm59::ComboBoxModoChange()
{
    if (FInicializando || FCargandoBandas)
        return;
    const int i = ComboBoxBanda->currentIndex();
    const bool capturando = CapturaAbierta();
    if (capturando)
        PararCaptura();
    if (i >= 0) {
        if (ComboBoxModo->currentIndex() == 1)
            FBandaFT4 = i;
        else
            FBandaFT8 = i;
    }
    CargarBandas();
    VigilarFrecuenciaCAT();
    if (CATConectado() && ComboBoxBanda->currentIndex() >= 0)
        AplicarBanda(ComboBoxBanda->currentIndex());
    if (capturando)
        IniciarCaptura();
    CalcularSaltoMuro();
    // Like a change of message, a change of mode prepares the pending
    // transmission again, in the new mode and its slots; one already on the
    // air carries the old mode's waveform and ends here.
    if (FEstadoTX == txEsperando && !FTuneActivo) {
        FEstadoTX = txLibre;
        if (FCadenaTX)
            FCadenaTX->Desarmar();
        ProgramarTX();
        if (FEstadoTX != txEsperando)
            ActualizarEstadoTX();
    } else if (FEstadoTX == txTransmitiendo && !FTuneActivo) {
        AnotarRegistro(QStringLiteral("TX cortado por cambio de modo"));
        FinalizarTX(false);
    }
}

void TForm59::CancelarQSOPorBanda()
{
    if (EditDX->text().trimmed().isEmpty() && FMensajeActivo == 0 && FEstadoTX == txLibre)
        return;
    FAutoTX = false;
    MarcarEnableTX(false);
    if (FEstadoTX == txTransmitiendo || FTuneActivo)
        FinalizarTX(false);
    OlvidarQSO();
    LabelDXSNR->setText(QStringLiteral("--"));
    LabelDXGrid->setText(QStringLiteral("--"));
    FBestPend = false;
    FEstadoTX = txLibre;
    ActivarMensaje(0, true);
    ActualizarEstadoTX();
    AnadirLineaQSO(QStringLiteral("QSO cancelado por cambio de banda"));
    LabelEstadoTX->setText(QStringLiteral("Cambio de banda: QSO cancelado"));
}

// --------------------------------------------------------- CAT auto-connect

bool TForm59::PanelRigPresente() const
{
    return Form13 != nullptr;
}

void TForm59::PanelRigEncima()
{
    if (!FPanelRigSinEncima || !Form13)
        return;
    FPanelRigSinEncima = false;
    const bool visible = Form13->isVisible();
    Form13->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (visible)
        Form13->show();
}

void TForm59::TimerCATTimer()
{
    FTimerCAT->stop();
    if (FPTTModo != pttCat || !Form13)
        return;
    try {
        if (Form13->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            Form13->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            FPanelRigSinEncima = true;
        }
        Form13->show();
        if (Form13->conecta) {
            Form13->conecta->setChecked(true);
            Form13->conectaClick();
        }
        raise();
        activateWindow();
        if (CATConectado() && ComboBoxBanda->currentIndex() >= 0)
            AplicarBanda(ComboBoxBanda->currentIndex());
        AnotarRegistro(QStringLiteral("CAT: conexión automática lanzada"));
    } catch (const std::exception &e) {
        AnotarRegistro(QStringLiteral("CAT: no se pudo conectar automáticamente: ") +
                       QString::fromStdString(e.what()));
    }
}
