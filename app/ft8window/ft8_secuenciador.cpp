// The QSO sequencer of the FT8/FT4 window: which slot goes out next, how
// each decoded reply of the DX moves the exchange along (standard, quick
// and CB sets), the limit of unanswered transmissions, the automatic reply
// to a caller of our CQ, the stop when the DX works another station, what
// the end of a transmission means, the RR73 wait, the "Tx" buttons and
// their boxes, and "Limpiar QSO".
//
// Qt's setChecked does not run a click handler: wherever the sequencer
// ticks or unticks a box whose click handler must run, it calls the
// handler itself (MarcarEnableTX).
#include "ft8window/ft8_window.h"

#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace
{

// Calls are compared in this form, so case and outer blanks do not make two calls differ.
QString Clave(const QString &t)
{
    return t.trimmed().toUpper();
}

// A whole number outside -30..+99, or a text that is no number.
bool ValorFueraDeRango(const QString &t)
{
    // Only whole numbers parse: "-12 dB" gives -12 and is in range, while "-12.5" fails and counts
    // as out of range.
    bool ok = false;
    const int v = QString(t).remove(QLatin1String(" dB")).trimmed().toInt(&ok);
    return !ok || v < -30 || v > 99;
}

} // namespace

// ------------------------------------------------------------ the slots

void TForm59::ActivarMensaje(int slot, bool reprogramar)
{
    // A slot whose box is unticked is refused silently, so a caller cannot take for granted that
    // the active slot has changed.
    if (slot < 0 || slot > 6 || !MensajeHabilitado(slot))
        return;
    // The unanswered count belongs to one message. Activating the same slot again keeps it, so
    // repeats still run into the limit.
    if (slot != FMensajeActivo)
        FSinRespuesta = 0;
    FMensajeActivo = slot;
    ConstruirMensajes();
    // ProgramarTX acts only from txLibre, so a waiting transmission is first put back to idle and
    // then prepared again with the new text. One already on the air is left alone; ReglasFinTX
    // notices afterwards that the slot has moved.
    if (reprogramar && FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ProgramarTX();
    }
}

// Moves forward only. With our RR73 active (rank 3), a repeated plain report asks for the R report
// (rank 2) and changes nothing.
void TForm59::AvanzarMensaje(int slot)
{
    if (OrdenEnSecuencia(slot) > OrdenEnSecuencia(FMensajeActivo))
        ActivarMensaje(slot, true);
}

// The handler does not run when the box already has the wanted state. Callers that need FAutoTX to
// hold a given value therefore set it themselves as well.
void TForm59::MarcarEnableTX(bool on)
{
    if (CheckBoxEnableTX->isChecked() == on)
        return;
    CheckBoxEnableTX->setChecked(on);
    CheckBoxEnableTXClick();
}

void TForm59::CheckBoxEnableTXClick()
{
    if (CheckBoxEnableTX->isChecked() && !PTTDisponible()) {
        // The box is cleared directly, not through MarcarEnableTX, so this handler does not enter
        // itself again.
        CheckBoxEnableTX->setChecked(false);
        FAutoTX = false;
        LabelEstadoTX->setText(QStringLiteral("TX bloqueado: conecta el CAT (o usa VOX/COM)"));
        return;
    }
    FAutoTX = CheckBoxEnableTX->isChecked();
    if (!FAutoTX) {
        // Unticking cancels a transmission that is still waiting; one on the air is not cut here.
        if (FEstadoTX == txEsperando) {
            FEstadoTX = txLibre;
            ActualizarEstadoTX();
        }
        return;
    }
    // A CQ answers no one's slot, so the parity left from an earlier DX is dropped and the count
    // starts afresh.
    if (FMensajeActivo == 0) {
        FParidadTX = -1;
        FSinRespuesta = 0;
    }
    if (FEstadoTX == txLibre)
        ProgramarTX();
}

void TForm59::ActualizarIntentos()
{
    // Only while automatic TX runs a message the limit counts for.
    const int slot = FMensajeActivo;
    // Slot 5 is left out because ProgramarTX does not apply the limit to it.
    if (!FAutoTX || slot < 0 || slot == 5 || slot > 6) {
        LabelIntentos->clear();
        return;
    }
    // After four unanswered transmissions this shows 2, in red. The count can pass 6, as it also
    // rises while automatic transmission is off, hence the floor at 0.
    const int quedan = std::max(0, 6 - FSinRespuesta);
    LabelIntentos->setText(QStringLiteral("Quedan ") + QString::number(quedan));
    QPalette p = LabelIntentos->palette();
    p.setColor(QPalette::WindowText, quedan <= 2 ? QColor(255, 0, 0) : QColor(128, 128, 128));
    LabelIntentos->setPalette(p);
}

// Prepares the active message for its slot. The limit, the PTT and the encoding are checked in
// turn, and a failure in one of them switches automatic transmission off and leaves the state
// idle. Only when all pass does the state become txEsperando.
void TForm59::ProgramarTX()
{
    if (FEstadoTX != txLibre)
        return;
    FErrorTX.clear();
    LeerConfigPTT();
    const int slot = FMensajeActivo;
    // ReglasFinTX counts each finished transmission, so six go out and the attempt to schedule a
    // seventh stops here.
    if (FAutoTX && slot != 5 && FSinRespuesta >= 6) {
        const QString n = QString::number(FSinRespuesta);
        FAutoTX = false;
        MarcarEnableTX(false);
        FEstadoTX = txLibre;
        ActualizarEstadoTX();
        if (slot == 0) {
            LabelEstadoTX->setText(QStringLiteral("CQ sin respuesta: transmisión detenida"));
            AnadirLineaQSO(QStringLiteral("CQ sin respuesta tras ") + n + QStringLiteral(" llamadas"));
            AnotarRegistro(QStringLiteral("CQ: sin respuesta tras ") + n + QStringLiteral(" llamadas"));
        } else {
            const QString dx = Clave(EditDX->text());
            LabelEstadoTX->setText(QStringLiteral("Sin respuesta de ") + dx +
                                   QStringLiteral(": transmisión detenida"));
            AnadirLineaQSO(QStringLiteral("Sin respuesta de ") + dx + QStringLiteral(" tras ") + n +
                           QStringLiteral(" intentos"));
            AnotarRegistro(QStringLiteral("TX: sin respuesta tras ") + n + QStringLiteral(" intentos"));
        }
        return;
    }
    if (!PTTDisponible()) {
        FAutoTX = false;
        MarcarEnableTX(false);
        LabelEstadoTX->setText(QStringLiteral("TX bloqueado: conecta el CAT (o usa VOX/COM)"));
        AnotarRegistro(QStringLiteral("TX bloqueado: CAT no conectado con PTT=CAT"));
        return;
    }
    SeguirFrecuenciaDX();
    if (!CodificarMensajeTX()) {
        FAutoTX = false;
        MarcarEnableTX(false);
        return;
    }
    // The start is worked out from the clock after encoding, so the time that encoding took is
    // already counted.
    FInicioRanura = CalcularInicioTX(AhoraUTC());
    FEstadoTX = txEsperando;
    ActualizarEstadoTX();
}

// ------------------------------------------------------- station and DX

void TForm59::EditEstacionChange()
{
    const QString dx = Clave(EditDX->text());
    // The exchange is reset only when the normalized call really differs; editing the report or
    // the case of the call keeps the sent marks and counters.
    if (dx != FUltimoDX) {
        FUltimoDX = dx;
        FRespuestaCQ = false;
        FTXManual = false;
        FEnviados = {};
        FReintentosRR73 = 0;
        FRR73Pendiente = false;
        FRR73Tick = 0;
        FSinRespuesta = 0;
        FPreguntaPendiente = false;
        // A start time that is already set survives a change of call; only an empty DX clears it.
        if (dx.isEmpty())
            FQSOInicio = QDateTime();
        else if (!FQSOInicio.isValid())
            FQSOInicio = AhoraUTC();
    }
    LabelDXPais->setText(PaisCacheado(dx));
    // A report out of what the protocol carries goes out clamped.
    const QString informe = EditReporte->text().trimmed();
    // An empty box stands for "-10" and "120" becomes "+20", while a number inside the accepted
    // range is kept as typed.
    if (informe.isEmpty())
        FReporte = QStringLiteral("-10");
    else if (ValorFueraDeRango(informe))
        FReporte = FormatearInforme(informe);
    else
        FReporte = informe;
    ConstruirMensajes();
}

// Starts a fresh exchange with this call: old flags go first, then the boxes, the slot parity and
// the message that fits what was received. It only prepares; ContestarDX is what arms automatic
// transmission.
void TForm59::SeleccionarDX(const QString &indicativo, const QString &mensaje, const QString &snr,
                            const QString &hora, qint64 ranura)
{
    const QString call = Clave(indicativo);
    const QString mi = Clave(EditMiCall->text());
    // An unresolved or hidden call never becomes the DX.
    if (EsIndicativoOculto(call) || (!mi.isEmpty() && call == mi))
        return;
    FEnviados = {};
    FReintentosRR73 = 0;
    FRR73Pendiente = false;
    FRR73Tick = 0;
    FBestPend = false;
    FPreguntaPendiente = false;
    FQSOEnEspera = false;
    FTXManual = false;
    FAltaPendiente = false;
    EditDX->setText(call);
    LabelDXSNR->setText(TextoSNR(snr) + QStringLiteral(" dB"));
    LabelDXPais->setText(PaisCacheado(call));
    const QString grid = LocatorDeMensaje(mensaje);
    LabelDXGrid->setText(grid.isEmpty() ? QStringLiteral("--") : grid);
    FReporte = FormatearInforme(snr);
    EditReporte->setText(FReporte);
    FReporteRec = InformeDeMensaje(mensaje);
    FRespuestaCQ = EsCQ(mensaje);
    FQSOInicio = AhoraUTC();
    // A known slot index is preferred to the shown time. With neither, -1 marks the slot as
    // unknown and the parity stays as it was.
    if (ranura >= 0)
        FRanuraRecibida = ranura;
    else if (!hora.trimmed().isEmpty())
        FRanuraRecibida = RanuraDeHora(hora, PeriodoRanura());
    else
        FRanuraRecibida = -1;
    // We send in the slots the DX leaves free: heard in slot 7 gives parity 0, heard in slot 8
    // gives parity 1.
    if (FRanuraRecibida >= 0)
        FParidadTX = int(1 - FRanuraRecibida % 2);

    // A message that does not name us gets our first call. Otherwise the tests go from the latest
    // stage back: a final gets our 73, an R report our RR73, a plain report our R report, and a
    // bare call our report.
    int slot;
    if (mi.isEmpty() || !ContieneIndicativo(mensaje, mi))
        slot = MensajeLlamada();
    else if (EsFinalDeQSO(mensaje))
        slot = Mensaje73();
    else if (TieneRInforme(mensaje))
        slot = MensajeRR73();
    else if (!InformeDeMensaje(mensaje).isEmpty())
        slot = MensajeRInforme();
    else
        slot = MensajeInforme();
    ActivarMensaje(slot, false);
    // Repeated because ActivarMensaje returns before building the texts when the slot's box is
    // unticked, and they must still name the new DX.
    ConstruirMensajes();
    AnotarRegistro(QStringLiteral("DX ") + call + QStringLiteral(" (") + snr + QStringLiteral(" dB)"));
}

void TForm59::SeleccionarDXDeLista(int fila)
{
    const TFilaRX *f = ModeloLista->Fila(fila);
    if (!f)
        return;
    const QString mensaje = f->Mensaje();
    const QString emisor = IndicativoEmisor(mensaje);
    const QString mi = Clave(EditMiCall->text());
    // An empty sender counts as hidden, so rows whose message gives no sender stop here too.
    if (EsIndicativoOculto(emisor) || emisor == mi)
        return;
    FDXFreq = int(LeerNumero(f->sub[2], 0));
    ActualizarFrecuenciaTX();
    if (PaintWaterfall)
        PaintWaterfall->update();
    // The list row has no slot index to give, so -1 makes SeleccionarDX derive it from the row's
    // time.
    SeleccionarDX(emisor, mensaje, f->sub[0], f->hora, -1);
}

void TForm59::ContestarDX()
{
    const QString dx = Clave(EditDX->text());
    if (dx.isEmpty())
        return;
    if (!PTTDisponible()) {
        LabelEstadoTX->setText(QStringLiteral("CAT no conectado: no se puede transmitir"));
        return;
    }
    if (FTuneActivo) {
        LabelEstadoTX->setText(QStringLiteral("TUNE activo: detén el TUNE para contestar"));
        return;
    }
    // Automatic transmission is armed before the state is looked at, so ReglasFinTX finds it on if
    // the current transmission has to finish first.
    FSinRespuesta = 0;
    FAutoTX = true;
    MarcarEnableTX(true);
    if (FEstadoTX == txTransmitiendo) {
        // Swapping the audio helps only when we are sending in the slots where the DX listens.
        // Heard in slot 7 and sending in 8, the message is changed at once; sending in 9, the DX
        // is transmitting as well, so the new message waits.
        if (FRanuraRecibida >= 0 && FUltimoSlotTX >= 0 && FUltimoSlotTX % 2 != FRanuraRecibida % 2 &&
            CambiarTXEnElAire()) {
            AnotarRegistro(QStringLiteral("QSO con ") + dx + QStringLiteral(": cambio en el aire (") +
                           MensajeActivoTexto() + QLatin1Char(')'));
        } else if (FEstadoTX == txTransmitiendo) {
            // The state is tested again because a failed change may have left it idle. The flag is
            // used up by ReglasFinTX when the current transmission ends.
            FQSOEnEspera = true;
            AnotarRegistro(QStringLiteral("QSO con ") + dx +
                           QStringLiteral(": el TX actual termina; el nuevo saldrá en la próxima ranura"));
        }
        return;
    }
    // MarcarEnableTX may already have scheduled the message through the click handler; going back
    // to idle lets ProgramarTX do it again with the present data.
    if (FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ActualizarEstadoTX();
    }
    ProgramarTX();
    AnotarRegistro(QStringLiteral("QSO con ") + dx + QStringLiteral(": ") + MensajeActivoTexto() +
                   QStringLiteral("  estadoTX=") + QString::number(int(FEstadoTX)) +
                   QStringLiteral("  programa=") + FInicioRanura.toString(QStringLiteral("HH:mm:ss.zzz")));
}

bool TForm59::CambiarTXEnElAire()
{
    // The chain must be in its transmitting phase, not merely our state.
    if (FEstadoTX != txTransmitiendo || FTuneActivo || !FCadenaTX ||
        FCadenaTX->Fase() != TFaseTX::transmitiendo || !PTTDisponible())
        return false;
    SeguirFrecuenciaDX();
    if (!CodificarMensajeTX())
        return false;
    if (!FCadenaTX->Cambiar(FTXBuf)) {
        // The chain has stopped the audio and released the PTT.
        FEstadoTX = txLibre;
        MostrarNivel(0, false);
        ActualizarEstadoTX();
        LabelEstadoTX->setText(QStringLiteral("Error al cambiar el audio de TX"));
        AnotarRegistro(QStringLiteral("TX cambio: error en waveOutWrite"));
        return false;
    }
    // The new text has not played through yet, so an earlier completed mark must not count for it.
    FTXCompleto = false;
    FEnviados[size_t(FMensajeActivo)] = true;
    FRespuestaCQ = false;
    FTXManual = false;
    ActualizarEstadoTX();
    PintarSecuencia();
    // Slot index times period gives the slot start: with 15 s, index 4 is 60000 ms after the
    // epoch.
    const qint64 p = std::llround(PeriodoRanura() * 1000);
    const QDateTime inicio = QDateTime::fromMSecsSinceEpoch(FUltimoSlotTX * p, Qt::UTC);
    AnotarTXEnQSO(QStringLiteral("TX < ") + MensajeActivoTexto(), inicio);
    emit TransmisionEmpezada(inicio, MensajeActivoTexto());
    AnotarRegistro(QStringLiteral("TX cambiado en el aire: ") + MensajeActivoTexto());
    return true;
}

// --------------------------------------------------------- the replies

void TForm59::ProcesarRespuesta(const QString &emisor0, const QString &mensaje, const QString &snr,
                                int frecuencia)
{
    // While our RR73 waits automatic transmission is off, yet the DX's
    // answer to it still counts: its 73 ends the wait and the QSO then, and
    // an R plus report brings the single resend. So do the replies of a
    // QSO whose automatic transmission a rig too slow for the slot stopped,
    // though they arm nothing.
    const bool seguir = !FSeguirDX.isEmpty() && FSeguirDX == Clave(EditDX->text());
    if (!FAutoTX && !FRR73Pendiente && !seguir)
        return;
    if (AmbosIndicativosCB()) {
        SecuenciarCB(emisor0, mensaje);
        return;
    }
    const QString emisor = Clave(emisor0);
    const QString mi = Clave(EditMiCall->text());
    const QString dx = Clave(EditDX->text());
    const QString msg = Clave(mensaje);
    const QString repin = InformeDeMensaje(msg);
    const bool rplus = TieneRInforme(msg);
    const bool tome = !mi.isEmpty() && PrimeraPalabra(mensaje) == mi;

    // A message that names us without giving a sender can still move the exchange, as SecuenciarCB
    // accepts an empty sender. Our own decoded transmissions are ignored.
    if (emisor.isEmpty() || emisor == mi) {
        if (emisor.isEmpty() && ContieneIndicativo(msg, mi))
            SecuenciarCB(QString(), mensaje);
        return;
    }
    // Reset before the addressee is checked: a DX heard calling someone else also restarts the
    // count.
    if (!dx.isEmpty() && emisor == dx)
        FSinRespuesta = 0;

    if (FMensajeActivo != 0) {
        if (dx.isEmpty() || emisor != dx || !tome)
            return;
        if (!repin.isEmpty())
            FReporteRec = repin;
        // Our report follows the latest signal only until it has been sent once; after that,
        // repeats carry the same figure.
        if (!snr.trimmed().isEmpty() && !FEnviados[size_t(MensajeInforme())] &&
            !FEnviados[size_t(MensajeRInforme())]) {
            FReporte = FormatearInforme(snr);
            EditReporte->setText(FReporte);
        }
        // After our 73 or a free text no reply moves the exchange further.
        if (FMensajeActivo == Mensaje73() || FMensajeActivo == 5)
            return;
        const int rr73 = MensajeRR73();
        if (EsFinalDeQSO(msg)) {
            if (!FEnviados[size_t(rr73)]) {
                // The DX's final answers the report we sent, and we have
                // theirs: the QSO is complete for both sides, whether or not
                // our 73 then gets on the air (TimerQSO).
                if ((FEnviados[size_t(MensajeInforme())] || FEnviados[size_t(MensajeRInforme())]) &&
                    !FReporteRec.isEmpty())
                    FQSOHechoDX = dx;
                AvanzarMensaje(Mensaje73());
            } else if (FRR73Pendiente) {
                // Our RR73 was waiting for exactly this, so the QSO closes now instead of when
                // VigilarRR73 times out. The flag goes first so it cannot close twice.
                FRR73Pendiente = false;
                FinalizarQSO(false);
            }
        } else if (rplus) {
            // An R report after our RR73 means the DX did not copy it. One resend is allowed, and
            // automatic transmission has to be armed again because ReglasFinTX switched it off for
            // the wait.
            if (FEnviados[size_t(rr73)] && FReintentosRR73 < 1 && !seguir) {
                ++FReintentosRR73;
                FRR73Pendiente = false;
                ActivarMensaje(rr73, false);
                FAutoTX = true;
                MarcarEnableTX(true);
                // MarcarEnableTX may have scheduled the resend already, hence the test.
                if (FEstadoTX == txLibre)
                    ProgramarTX();
                AnotarRegistro(QStringLiteral("RR73 reenviado: el corresponsal no lo copió (") +
                               QString::number(FReintentosRR73) + QStringLiteral("/1)"));
            } else {
                AvanzarMensaje(rr73);
            }
        } else if (!repin.isEmpty()) {
            AvanzarMensaje(MensajeRInforme());
        } else if (EsSoloLocator(msg)) {
            AvanzarMensaje(MensajeInforme());
        }
        return;
    }

    // From here on our CQ is the active message, and only stations addressing us matter.
    if (!tome)
        return;
    // A station answers our CQ.
    FSinRespuesta = 0;
    ActualizarIntentos();
    const int S = ValorSNR(snr);
    const bool conInforme = !repin.isEmpty();
    // With the automatic reply off, a caller who already sends a report is announced for the
    // operator to answer by hand; a caller without one is passed over silently.
    if (conInforme && !FAutoRespuesta) {
        LabelEstadoTX->setText(QStringLiteral("Respuesta de ") + emisor +
                               QStringLiteral(": doble clic en el registro para contestar"));
        return;
    }
    if (!FAutoRespuesta)
        return;
    // The strongest caller of the batch; a tie keeps the first.
    if (!FBestPend || S > FBestSNR) {
        // The caller is only noted here, not selected. Callers at -12, -7 and -7 leave the second
        // one noted.
        FBestPend = true;
        FBestCall = emisor;
        FBestMsg = mensaje;
        FBestSNR = S;
        FBestFreq = frecuencia;
    }
}

void TForm59::SecuenciarCB(const QString &emisor0, const QString &mensaje)
{
    // Works out the next slot from the stage we are in and the kind of message received. The
    // sender may be empty; the message must at least name us.
    const QString mi = Clave(EditMiCall->text());
    const QString msg = Clave(mensaje);
    if (mi.isEmpty() || !ContieneIndicativo(msg, mi))
        return;
    const QString emisor = Clave(emisor0);
    const QString dx = Clave(EditDX->text());
    const QString repin = InformeDeMensaje(msg);
    const bool rplus = TieneRInforme(msg);
    const bool fin = EsFinalDeQSO(msg);
    FSinRespuesta = 0;
    // Only a report known to come from the DX is stored as the received one.
    if (!repin.isEmpty() && !emisor.isEmpty() && emisor == dx)
        FReporteRec = repin;
    if (FMensajeActivo != 0) {
        const int activo = FMensajeActivo;
        int nuevo = -1;
        // After our call, an R report leads to RR73, a plain report to our R report and a final to
        // 73. After our report a plain report changes nothing, and after the R report or RR73 only
        // a pure final counts. Each choice lies ahead of the active slot, so no rank check is
        // needed.
        if (activo == MensajeLlamada())
            nuevo = rplus ? MensajeRR73() : (!repin.isEmpty() ? MensajeRInforme() : (fin ? Mensaje73() : -1));
        else if (activo == MensajeInforme())
            nuevo = rplus ? MensajeRR73() : (!repin.isEmpty() ? -1 : (fin ? Mensaje73() : -1));
        else if (activo == MensajeRInforme() || activo == MensajeRR73())
            nuevo = (!rplus && repin.isEmpty() && fin) ? Mensaje73() : -1;
        if (nuevo >= 0)
            ActivarMensaje(nuevo, true);
        return;
    }
    if (!repin.isEmpty()) {
        // The box is filled before the slot is chosen, because both the slot numbers and the texts
        // depend on the DX call.
        if (!emisor.isEmpty())
            EditDX->setText(emisor);
        FReporteRec = repin;
        ActivarMensaje(rplus ? MensajeRR73() : MensajeRInforme(), true);
    } else if (!emisor.isEmpty()) {
        EditDX->setText(emisor);
        ActivarMensaje(MensajeInforme(), true);
    }
}

void TForm59::DetenerPorDXOcupado()
{
    // The operator's box can forbid this stop, and a CQ has no DX that could be busy.
    if (CheckBoxNoDetenerDX->isChecked() || FMensajeActivo == 0)
        return;
    // With nothing armed, waiting or on the air there is nothing to stop, so no message is shown.
    if (!FAutoTX && !CheckBoxEnableTX->isChecked() && FEstadoTX == txLibre)
        return;
    const QString dx = Clave(EditDX->text());
    DetenerTX();
    LabelEstadoTX->setText(QStringLiteral("TX detenido: ") + dx + QStringLiteral(" trabaja a otra estación"));
    AnadirLineaQSO(QStringLiteral("TX detenido: ") + dx +
                   QStringLiteral(" ha empezado un QSO con otra estación"));
    AnotarRegistro(QStringLiteral("TX detenido: ") + dx + QStringLiteral(" ocupa otra estación"));
}

// ------------------------------------------------- end of a transmission

void TForm59::ReglasFinTX(bool forzado)
{
    // A QSO picked during this transmission takes over now, and the ended transmission is not
    // counted against it. After a forced end, or with automatic transmission off, it is dropped
    // instead of started.
    if (FQSOEnEspera) {
        FQSOEnEspera = false;
        if (forzado || !FAutoTX) {
            ActualizarEstadoTX();
            return;
        }
        FSinRespuesta = 0;
        MarcarEnableTX(true);
        ProgramarTX();
        return;
    }
    ++FSinRespuesta;
    ActualizarIntentos();
    const bool cb = AmbosIndicativosCB();
    // What went out, which the DX's answer decoded while it was on the air
    // may have moved the active slot past: the next message then goes in
    // our next slot (a late RR73 during our repeated report: our 73 still
    // goes out), and only our own 73 on the air ends the QSO.
    const int enviado = FSlotTX >= 0 ? FSlotTX : FMensajeActivo;
    const bool adelantado = enviado != FMensajeActivo;
    if (FAutoTX) {
        if (adelantado) {
            ProgramarTX();
        } else if (!cb && FMensajeActivo == MensajeRR73()) {
            // An RR73 is not repeated blindly: transmission pauses and the tick starts the wait
            // that VigilarRR73 watches. The CB set does not wait; its RR73 goes out again until an
            // answer or the limit.
            FAutoTX = false;
            MarcarEnableTX(false);
            FRR73Pendiente = true;
            FRR73Tick = orv::TickMs();
            LabelEstadoTX->setText(QStringLiteral("RR73 enviado: esperando confirmación"));
        } else if (FMensajeActivo == Mensaje73()) {
            // The 73 goes out once.
            FAutoTX = false;
            MarcarEnableTX(false);
        } else {
            // The other messages repeat, and ProgramarTX stops them at the limit.
            ProgramarTX();
        }
    }
    // Our 73 on the air ends the QSO whatever became of its audio (played
    // out, stopped, or cut at the slot end on a loaded machine): the
    // reports were exchanged before it.
    if (!adelantado && FMensajeActivo == Mensaje73() &&
        (FTXCompleto || forzado || FEnviados[size_t(Mensaje73())])) {
        // The call is kept apart from the box, which may change before the pending question is
        // dealt with.
        FQSOCompletadoDX = Clave(EditDX->text());
        if (!FQSOCompletadoDX.isEmpty())
            FPreguntaPendiente = true;
    }
}

void TForm59::VigilarRR73()
{
    if (!FRR73Pendiente)
        return;
    // One slot for the answer plus 3 s for decoding it: 18000 ms with a 15 s period, 10500 ms with
    // 7.5 s.
    const uint32_t espera = uint32_t(std::lround((PeriodoRanura() + 3) * 1000));
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms.
    if (uint32_t(orv::TickMs() - FRR73Tick) <= espera)
        return;
    FRR73Pendiente = false;
    AnotarRegistro(QStringLiteral("Sin 73 tras RR73: QSO cerrado"));
    FinalizarQSO(false);
}

// ------------------------------------------------- buttons and boxes

void TForm59::ButtonTxClick(int tag)
{
    // The first row's button means the call with the grid while the standard sequence is active,
    // and the CQ otherwise.
    int slot = tag;
    if (tag == 0 && SecuenciaEstandarActiva())
        slot = 6;
    if (!PTTDisponible()) {
        LabelEstadoTX->setText(QStringLiteral("TX bloqueado: conecta el CAT (o usa VOX/COM)"));
        return;
    }
    ActivarMensaje(slot, true);
    // Pressing the button of the slot already active does not reset the count in ActivarMensaje,
    // so it is done here: a press grants six new attempts.
    FSinRespuesta = 0;
    if (slot == 0) {
        FEnviados = {};
        FReintentosRR73 = 0;
        FRR73Pendiente = false;
        FRR73Tick = 0;
        // Forgetting the last DX makes EditEstacionChange treat even the same call as a new one.
        FUltimoDX.clear();
        FBestPend = false;
        FParidadTX = -1;
        PintarSecuencia();
    }
    // Whatever is on the air or waiting gives way to the pressed message. A waiting one is
    // scheduled again because the parity and the count may have changed since ActivarMensaje.
    if (FEstadoTX == txTransmitiendo) {
        FinalizarTX(false);
    } else if (FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ActualizarEstadoTX();
    }
    if (FEstadoTX == txLibre)
        ProgramarTX();
}

void TForm59::CheckTxClick(int tag)
{
    QCheckBox *casillas[] = {CheckTx1, CheckTx2, CheckTx3, CheckTx4, CheckTx5, CheckTx6};
    // Only unticking has an effect; ticking a box just makes its slot available.
    if (tag < 0 || tag > 5 || casillas[tag]->isChecked())
        return;
    // Slot 6 shares the first row's box, so unticking that one stops it too.
    const int fila = FMensajeActivo == 6 ? 0 : FMensajeActivo;
    if (fila == tag)
        MarcarEnableTX(false);
}

void TForm59::OlvidarQSO()
{
    // Clears the exchange but leaves the active slot, the parity and automatic transmission to the
    // caller. The box goes first, and the last DX is cleared after it so no trace of the old call
    // remains.
    EditDX->clear();
    FDXFreq = 0;
    FQSOInicio = QDateTime();
    FReporteRec.clear();
    FUltimoDX.clear();
    FEnviados = {};
    FReintentosRR73 = 0;
    FRR73Pendiente = false;
    FRR73Tick = 0;
    FSinRespuesta = 0;
    FQSOEnEspera = false;
    FPreguntaPendiente = false;
}

void TForm59::ButtonLimpiarQSOClick()
{
    OlvidarQSO();
    FAltaPendiente = false;
    // The CQ is made active before the current transmission is ended, so the end rules no longer
    // see the old exchange's message as the active one.
    ActivarMensaje(0, true);
    if (FEstadoTX == txTransmitiendo)
        FinalizarTX(false);
    // Forced to idle, since ProgramarTX does nothing from another state; automatic transmission
    // then follows the box again.
    FEstadoTX = txLibre;
    FAutoTX = CheckBoxEnableTX->isChecked();
    if (FAutoTX) {
        const qint64 p = std::llround(PeriodoRanura() * 1000);
        // Takes the parity of the very next slot: 100000 ms with a 15 s period is slot 6, the next
        // is 7, so parity 1.
        FParidadTX = int((AhoraUTC().toMSecsSinceEpoch() / p + 1) % 2);
        ProgramarTX();
    }
    ActualizarEstadoTX();
    AnadirLineaQSO(QStringLiteral("QSO en curso cancelado"));
    LabelEstadoTX->setText(QStringLiteral("QSO cancelado: secuencia en CQ"));
}

void TForm59::ReiniciarEstadoQSO()
{
    // Goes further than OlvidarQSO by also dropping the last transmit slot, the noted caller and
    // the SNR and time memories, yet it touches no box and schedules nothing. The value -1 means
    // no slot yet, which ContestarDX tests before comparing parities.
    FUltimoSlotTX = -1;
    FBestPend = false;
    FSinRespuesta = 0;
    FQSOInicio = QDateTime();
    FReporteRec.clear();
    FUltimoDX.clear();
    FDXFreq = 0;
    FEnviados = {};
    FReintentosRR73 = 0;
    FRR73Pendiente = false;
    FRR73Tick = 0;
    FQSOEnEspera = false;
    FPreguntaPendiente = false;
    FAltaPendiente = false;
    FTXLogPendiente = false;
    FMemoSNR.clear();
    FMemoHora.clear();
}
