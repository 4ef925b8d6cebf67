// The QSO pane "Mi TX y respuestas" and the end of a QSO: lines kept in
// time order with their SNR and time stamp, the parked "TX <" line, when a
// QSO counts as complete, the question before saving, the hand-over of the
// ten texts to the open log book, and the return to CQ.
//
// Over-the-air text goes into the pane as plain text only; colour is set
// on the trailing bullets alone. A QSO the log refuses is said to be not
// saved, and stays ready for "Guardar QSO".
#include "ft8window/ft8_host.h"
#include "ft8window/ft8_window.h"

#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace
{

constexpr int kLineasPanel = 400;
const QChar kVineta(0x2022);

QString Clave(const QString &t)
{
    return t.trimmed().toUpper();
}

// Optional sign and digits.
bool EsEntero(const QString &t)
{
    const QString s = t.trimmed();
    int i = (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); ++i)
        if (!s[i].isDigit())
            return false;
    return true;
}

QString SinDB(const QString &t)
{
    return QString(t).remove(QLatin1String(" dB")).trimmed();
}

} // namespace

// -------------------------------------------------------------- the pane

void TForm59::AnadirLineaQSO(const QString &texto, const QString &snr, const QColor &color1,
                             const QDateTime &hora, const QColor &color2)
{
    if (!MemoQSO)
        return;
    const QDateTime cuando = hora.isValid() ? hora : AhoraUTC();
    const qint64 sello = cuando.toMSecsSinceEpoch();
    QString linea = cuando.toString(QStringLiteral("HH:mm:ss"));
    if (texto.startsWith(QLatin1String("TX <")) || texto.startsWith(QLatin1String("RX >"))) {
        const double s = cuando.time().msecsSinceStartOfDay() / 1000.0;
        const qint64 k = qint64(std::floor((s + 0.0005) / PeriodoRanura()));
        linea += (k % 2 != 0 ? QStringLiteral(" I ") : QStringLiteral(" P ")) + texto;
    } else {
        linea += QStringLiteral(" - ") + texto;
    }

    // After the last line, stepping back over every later one: equal
    // stamps keep their arrival order.
    int idx = int(FMemoHora.size());
    while (idx > 0 && FMemoHora[idx - 1].toLongLong() > sello)
        --idx;

    QTextDocument *doc = MemoQSO->document();
    QTextCharFormat normal;
    normal.setForeground(FColorTextoMemo.isValid() ? FColorTextoMemo : palette().color(QPalette::Text));
    QTextCursor c(doc);
    if (FMemoHora.isEmpty()) {
        doc->clear();
        c = QTextCursor(doc);
        c.insertText(linea, normal);
    } else if (idx == int(FMemoHora.size())) {
        c.movePosition(QTextCursor::End);
        c.insertBlock(QTextBlockFormat(), normal);
        c.insertText(linea, normal);
    } else {
        c.setPosition(doc->findBlockByNumber(idx).position());
        c.insertText(linea, normal);
        c.insertBlock(QTextBlockFormat(), normal);
    }
    auto colorear = [&](int desdeFinal, const QColor &color) {
        const QTextBlock b = doc->findBlockByNumber(idx);
        QTextCursor s(doc);
        s.setPosition(b.position() + b.length() - 1 - desdeFinal);
        s.setPosition(b.position() + b.length() - desdeFinal, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setForeground(color);
        s.mergeCharFormat(f);
    };
    if (color1.isValid() && linea.endsWith(kVineta))
        colorear(1, color1);
    if (color2.isValid() && linea.size() >= 2 && linea.endsWith(kVineta) &&
        linea[linea.size() - 2] == kVineta)
        colorear(2, color2);
    FMemoSNR.insert(idx, snr);
    FMemoHora.insert(idx, QString::number(sello));

    while (FMemoHora.size() > kLineasPanel) {
        QTextCursor p(doc);
        p.movePosition(QTextCursor::Start);
        p.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        p.removeSelectedText();
        FMemoSNR.removeFirst();
        FMemoHora.removeFirst();
    }
    QTextCursor fin(doc);
    fin.movePosition(QTextCursor::End);
    MemoQSO->setTextCursor(fin);
    MemoQSO->verticalScrollBar()->setValue(MemoQSO->verticalScrollBar()->maximum());
}

void TForm59::AnotarTXEnQSO(const QString &texto, const QDateTime &hora)
{
    VolcarTXPendiente(true);
    const qint64 p = std::llround(PeriodoRanura() * 1000);
    const qint64 ranura = hora.toMSecsSinceEpoch() / p;
    const qint64 actual = AhoraUTC().toMSecsSinceEpoch() / p;
    // While a decode may still bring the received lines of the slot
    // before, our line waits, so it lands after them.
    if (FDecodePendiente || FDecodeThread || FExtraThread || ranura > actual) {
        FTXLogPendiente = true;
        FTXLogTexto = texto;
        FTXLogHora = hora;
        FTXLogTick = orv::TickMs();
        return;
    }
    AnadirLineaQSO(texto, QString(), QColor(), hora);
}

void TForm59::VolcarTXPendiente(bool forzar)
{
    if (!FTXLogPendiente)
        return;
    if (!forzar && (FDecodePendiente || FDecodeThread || FExtraThread))
        return;
    FTXLogPendiente = false;
    AnadirLineaQSO(FTXLogTexto, QString(), QColor(), FTXLogHora);
}

void TForm59::ButtonLimpiarTXClick()
{
    MemoQSO->clear();
    FMemoSNR.clear();
    FMemoHora.clear();
}

void TForm59::ButtonCopiarTXClick()
{
    QClipboard *portapapeles = QGuiApplication::clipboard();
    if (!portapapeles) {
        LabelEstadoTX->setText(QStringLiteral("No se pudo copiar el TX"));
        return;
    }
    portapapeles->setText(MemoQSO->toPlainText());
    LabelEstadoTX->setText(QStringLiteral("TX copiado al portapapeles"));
}

void TForm59::MemoQSODblClick()
{
    const QTextBlock b = MemoQSO->textCursor().block();
    if (!b.isValid() || FMemoHora.isEmpty())
        return;
    const QString linea = b.text();
    const int rx = linea.indexOf(QLatin1String("RX > "));
    if (rx < 0)
        return;
    const QString hora = linea.left(8);
    QString mensaje = linea.mid(rx + 5);
    while (mensaje.endsWith(kVineta))
        mensaje.chop(1);
    mensaje = mensaje.trimmed();
    const int n = b.blockNumber();
    const QString snr = n < FMemoSNR.size() ? FMemoSNR[n] : QString();
    const QString emisor = IndicativoEmisor(mensaje);
    if (EsIndicativoOculto(emisor) || emisor == Clave(EditMiCall->text()))
        return;
    for (const TFilaRX &f : ModeloLista->Filas()) {
        if (IndicativoEmisor(f.Mensaje()).compare(emisor, Qt::CaseInsensitive) != 0)
            continue;
        const double frecuencia = LeerNumero(f.sub[2], 0);
        if (frecuencia >= 200) {
            FDXFreq = int(frecuencia);
            ActualizarFrecuenciaTX();
            if (PaintWaterfall)
                PaintWaterfall->update();
        }
        break;
    }
    SeleccionarDX(emisor, mensaje, snr, QString(), RanuraDeHora(hora, PeriodoRanura()));
    FTXManual = true;
    ContestarDX();
}

// --------------------------------------------------------- completion

void TForm59::FinalizarQSO(bool guardarYa)
{
    FAutoTX = false;
    MarcarEnableTX(false);
    if (FEstadoTX == txTransmitiendo) {
        FinalizarTX(false);
    } else if (FEstadoTX == txEsperando) {
        FEstadoTX = txLibre;
        ActualizarEstadoTX();
    }
    const QString dx = Clave(EditDX->text());
    FQSOCompletadoDX = dx;
    if (dx.isEmpty()) {
        LabelEstadoTX->setText(QStringLiteral("No hay corresponsal seleccionado"));
        return;
    }
    AnadirLineaQSO(QStringLiteral("QSO con ") + dx + QStringLiteral(" finalizado"));
    AnotarRegistro(QStringLiteral("Fin de QSO: ") + dx);
    if (guardarYa) {
        GuardarQSOEnLog();
        VolverACQ();
    } else {
        FPreguntaPendiente = true;
    }
}

void TForm59::CompletarSin73()
{
    if (FQSOHechoDX.isEmpty())
        return;
    const QString dx = Clave(EditDX->text());
    const int s73 = Mensaje73();
    if (dx != FQSOHechoDX || FMensajeActivo != s73 || FEnviados[size_t(s73)]) {
        // Another QSO, or our 73 went out and its end completes the QSO.
        if (dx != FQSOHechoDX || FEnviados[size_t(s73)])
            FQSOHechoDX.clear();
        return;
    }
    // Our 73 is still to go out by itself: not complete yet.
    if (FAutoTX || FEstadoTX != txLibre || FPreguntaPendiente)
        return;
    // It will not go out (the rig failed, the arming was refused...): the
    // other station has logged us, so the QSO is logged as the complete
    // contact it is; the failure stays told on its own.
    FQSOHechoDX.clear();
    const QString fallo = LabelEstadoTX->text();
    AnadirLineaQSO(
        QStringLiteral("QSO con ") + dx +
        QStringLiteral(" completo (informes intercambiados y su final recibido); nuestro 73 no salió"));
    AnotarRegistro(QStringLiteral("QSO con ") + dx + QStringLiteral(" completo sin nuestro 73: ") + fallo);
    FQSOCompletadoDX = dx;
    FPreguntaPendiente = true;
}

void TForm59::TimerQSO()
{
    VigilarRR73();
    CompletarSin73();
    if (FPreguntaPendiente && FEstadoTX != txEsperando && isVisible()) {
        FPreguntaPendiente = false;
        // Asked from the event loop, not from inside this timer: while the
        // question is up the slot clock, the CAT watch and the QSO timers
        // go on (a timer whose own handler is still running does not fire).
        QMetaObject::invokeMethod(
            this, [this] { QSOCompletado(); }, Qt::QueuedConnection);
    }
    // A QSO refused only because it came within 1.5 s of another add is
    // tried once more after that.
    if (FAltaPendiente && FAltaReintentoTick != 0 && uint32_t(orv::TickMs() - FAltaReintentoTick) >= 1600) {
        FAltaReintentoTick = 0;
        if (EditDX->text().trimmed().isEmpty() && GuardarQSOEnLog(true))
            AnadirLineaQSO(QStringLiteral("QSO ") + FQSORechazado.indicativo +
                           QStringLiteral(": guardado en el log"));
    }
}

void TForm59::QSOCompletado()
{
    const QString call = FQSOCompletadoDX;
    if (call.isEmpty())
        return;
    if (FPreguntarQSO) {
        orv::DialogRequest r;
        r.kind = orv::DialogKind::Question;
        r.text = QStringLiteral("QSO completado con ") + call +
                 QStringLiteral(".\r\n\r\n¿Introducirlo en el log?");
        r.buttons = orv::BtnYes | orv::BtnNo;
        r.defaultButton = orv::BtnYes;
        const bool si = orv::AskDialog(r, this) == orv::BtnYes;
        if (si) {
            if (GuardarQSOEnLog())
                AnadirLineaQSO(QStringLiteral("QSO ") + call + QStringLiteral(": guardado en el log"));
        } else {
            AnadirLineaQSO(QStringLiteral("QSO ") + call + QStringLiteral(": NO se registra"));
        }
        AnotarRegistro(QStringLiteral("QSO con ") + call + QStringLiteral(": pregunta respondida ") +
                       (si ? QStringLiteral("SÍ") : QStringLiteral("NO")));
    } else {
        if (GuardarQSOEnLog())
            AnadirLineaQSO(QStringLiteral("QSO ") + call + QStringLiteral(": guardado automáticamente"));
        AnotarRegistro(QStringLiteral("QSO con ") + call + QStringLiteral(": guardado sin preguntar"));
    }
    FAutoTX = false;
    MarcarEnableTX(false);
    VolverACQ();
}

// ------------------------------------------------------------- the log

namespace
{

// A report outside what the protocol carries (-30..+99) is logged as the
// report we would send for it.
QString InformeParaLog(const QString &t)
{
    if (!EsEntero(t))
        return t;
    const int v = t.trimmed().toInt();
    return v < -30 || v > 99 ? FormatearInforme(t) : t.trimmed();
}

} // namespace

int TForm59::FrecuenciaDialBanda(int indice, bool ft8)
{
    return int(::FrecuenciaDialBanda(indice, ft8));
}

QString TForm59::NombreBanda(int indice)
{
    return indice < 0 || indice >= kNumBandasFT8 ? QString()
                                                 : QLatin1String(BandasFT8()[size_t(indice)].nombre);
}

bool TForm59::GuardarQSOEnLog(bool reintento)
{
    const QString dx = Clave(EditDX->text());
    const bool rechazado = FAltaPendiente && dx.isEmpty();
    TQSOFT8 q;
    if (rechazado) {
        q = FQSORechazado;
    } else {
        if (dx.isEmpty())
            return false;
        if (EsIndicativoOculto(dx)) {
            LabelEstadoTX->setText(QStringLiteral("Indicativo desconocido: escribe el DX antes de guardar"));
            return false;
        }
        const bool ft8 = ComboBoxModo->currentIndex() == 0;
        // The band of the list by its name; the table's 20M when none is
        // chosen, which the pane says.
        const QString nombre = ComboBoxBanda->currentIndex() >= 0
                                   ? Clave(ComboBoxBanda->currentText().section(QLatin1Char(' '), 0, 0))
                                   : QString();
        int indice = -1;
        for (int i = 0; i < 15 && indice < 0; ++i)
            if (nombre == NombreBanda(i))
                indice = i;
        if (indice < 0) {
            indice = 5;
            AnadirLineaQSO(QStringLiteral("Sin banda seleccionada: el QSO se anota en ") +
                           NombreBanda(indice));
        }
        q.indicativo = dx;
        q.banda = BandaDeIndice(NombreBanda(indice));
        q.modo = ft8 ? QStringLiteral("FT8") : QStringLiteral("FT4");
        q.rstEnv = InformeParaLog(SinDB(EditReporte->text()));
        q.rstRec = SinDB(FReporteRec);
        if (q.rstRec.isEmpty())
            q.rstRec = SinDB(LabelDXSNR->text());
        // No report and no reading of our own: the received report stays
        // empty, never a stand-in the log would take for one.
        if (q.rstRec == QLatin1String("--"))
            q.rstRec.clear();
        q.rstRec = InformeParaLog(q.rstRec);
        // The rig's dial when CAT has told it, else the band's.
        const qint64 dial =
            FUltimaFrecuenciaCAT > 0 ? FUltimaFrecuenciaCAT : FrecuenciaDialBanda(indice, ft8);
        bool ok = false;
        int audio = EditFreq->text().trimmed().toInt(&ok);
        if (!ok)
            audio = 1000;
        qint64 rf = dial + audio;
        // Nothing is logged at a frequency off the band it is logged in
        // (the dial moved by hand after the last transmission): where our
        // last transmission went out, else the band's own dial.
        if (!SenalFueraDeBanda(indice, rf, 0, 0).isEmpty()) {
            const qint64 leida = rf;
            rf = FFrecuenciaUltimaTX > 0 && SenalFueraDeBanda(indice, FFrecuenciaUltimaTX, 0, 0).isEmpty()
                     ? FFrecuenciaUltimaTX
                     : FrecuenciaDialBanda(indice, ft8) + audio;
            const QString aviso =
                QStringLiteral("Frecuencia fuera de la banda ") + NombreBanda(indice) +
                QStringLiteral(" (%1 MHz): el QSO se anota en %2 MHz")
                    .arg(QLocale().toString(leida / 1e6, 'f', 6), QLocale().toString(rf / 1e6, 'f', 6));
            AnadirLineaQSO(aviso);
            AnotarRegistro(aviso);
        }
        q.frec = QString::number(rf / 1000000.0, 'f', 6);
        if (!FQSOInicio.isValid())
            FQSOInicio = AhoraUTC();
        q.fecha = FQSOInicio.toString(QStringLiteral("yyyy/MM/dd"));
        q.hora = FQSOInicio.toString(QStringLiteral("HH:mm"));
        q.locator =
            LabelDXGrid->text().trimmed() == QLatin1String("--") ? QString() : LabelDXGrid->text().trimmed();
        if (CheckBoxComentSNR->isChecked() && EsEntero(q.rstEnv) && EsEntero(q.rstRec))
            q.comentario = q.modo + QStringLiteral("  SENT: ") + FormatearInforme(q.rstEnv) +
                           QStringLiteral("  RCVD: ") + FormatearInforme(q.rstRec);
    }

    TResultadoAltaFT8 r;
    TAnfitrionFT8 *host = AnfitrionFT8();
    if (!host || !host->LibroCargado()) {
        r.motivo = QStringLiteral("no hay ningún libro de guardia abierto");
    } else {
        try {
            r = host->AltaQSO(q);
        } catch (const std::exception &e) {
            const QString texto = QString::fromLocal8Bit(e.what());
            LabelEstadoTX->setText(QStringLiteral("Error al guardar el QSO: ") + texto);
            AnotarRegistro(QStringLiteral("Error alta log: ") + texto);
            return false;
        } catch (...) {
            LabelEstadoTX->setText(QStringLiteral("Error al guardar el QSO: error desconocido"));
            AnotarRegistro(QStringLiteral("Error alta log: error desconocido"));
            return false;
        }
    }
    emit QSOEntregado(r.anadido, q.Textos());
    if (!r.anadido) {
        FAltaPendiente = true;
        FQSORechazado = q;
        FAltaReintentoTick = r.dobleClic && !reintento ? std::max<uint32_t>(1, orv::TickMs()) : 0;
        const QString aviso =
            QStringLiteral("QSO ") + q.indicativo + QStringLiteral(": NO guardado en el log");
        AnadirLineaQSO(aviso);
        // The whole line in red: it is the newest line of the pane.
        QTextDocument *doc = MemoQSO->document();
        for (QTextBlock b = doc->lastBlock(); b.isValid(); b = b.previous()) {
            if (!b.text().endsWith(aviso))
                continue;
            QTextCursor s(b);
            s.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat f;
            f.setForeground(QColor(255, 0, 0));
            s.mergeCharFormat(f);
            break;
        }
        LabelEstadoTX->setText(aviso);
        AnotarRegistro(QStringLiteral("Alta en log rechazada: ") + q.indicativo + QStringLiteral(" (") +
                       r.motivo + QLatin1Char(')'));
        return false;
    }
    FAltaPendiente = false;
    FAltaReintentoTick = 0;
    QuitarVigilada(q.indicativo);
    AnadirLineaQSO(
        QStringLiteral("QSO guardado en el log: ") + q.indicativo + QLatin1Char(' ') + q.banda +
        QLatin1Char(' ') + q.modo +
        (q.comentario.isEmpty() ? QString() : QStringLiteral("  (") + q.comentario + QLatin1Char(')')));
    AnotarRegistro(QStringLiteral("Alta en log: ") + q.indicativo + QStringLiteral(" banda=") + q.banda +
                   QStringLiteral(" modo=") + q.modo + QStringLiteral(" frec=") + q.frec);
    LabelEstadoTX->setText(QStringLiteral("QSO guardado: ") + q.indicativo);
    if (!rechazado) {
        EditDX->clear();
        FDXFreq = 0;
        FReporteRec.clear();
        LabelDXSNR->setText(QStringLiteral("--"));
        LabelDXGrid->setText(QStringLiteral("--"));
    }
    return true;
}

void TForm59::VolverACQ()
{
    EditDX->clear();
    FDXFreq = 0;
    FReporteRec.clear();
    ActivarMensaje(0, true);
    FEnviados = {};
    FReintentosRR73 = 0;
    FRR73Pendiente = false;
    FRR73Tick = 0;
    FSinRespuesta = 0;
    FQSOEnEspera = false;
    FQSOInicio = QDateTime();
    FBestPend = false;
    PintarSecuencia();
    LabelEstadoTX->setText(QStringLiteral("QSO terminado: secuencia en CQ"));
}

void TForm59::ButtonGuardarQSOClick()
{
    // A QSO the log refused is saved again from what was handed over.
    if (FAltaPendiente && EditDX->text().trimmed().isEmpty()) {
        if (GuardarQSOEnLog())
            AnadirLineaQSO(QStringLiteral("QSO ") + FQSORechazado.indicativo +
                           QStringLiteral(": guardado en el log"));
        return;
    }
    FinalizarQSO(true);
}
