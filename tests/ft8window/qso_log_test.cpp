// One station on the window clock: the limit of unanswered transmissions,
// the automatic reply by best SNR, the RR73 wait, the texts handed to the
// log and its refusals, and the QSO pane.
#include "qso_fixture.h"

#include <QTextBlock>

namespace
{

TEST_F(Ft8QSOTest, SixUnansweredCqsStopAndQuedanCountsDown)
{
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    QStringList quedan;
    w.MarcarEnableTX(true);
    quedan << w.LabelIntentos->text();
    // Our parity is fixed by the first CQ: one CQ every other slot.
    for (int i = 0; i < 14; ++i) {
        Correr(1);
        if (quedan.last() != w.LabelIntentos->text())
            quedan << w.LabelIntentos->text();
    }
    // The count goes away with automatic TX.
    EXPECT_EQ(quedan, (QStringList{"Quedan 6", "Quedan 5", "Quedan 4", "Quedan 3", "Quedan 2", "Quedan 1",
                                   QString()}));
    EXPECT_EQ(w.LabelIntentos->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(Emitidos(w).size(), 6);
    EXPECT_FALSE(w.FAutoTX);
    EXPECT_FALSE(w.CheckBoxEnableTX->isChecked());
    EXPECT_EQ(w.LabelEstadoTX->text(), "CQ sin respuesta: transmisión detenida");
    EXPECT_TRUE(Panel(w).last().endsWith(" - CQ sin respuesta tras 6 llamadas"));
    EXPECT_TRUE(Registro().contains("CQ: sin respuesta tras 6 llamadas"));
}

TEST_F(Ft8QSOTest, AutomaticReplyTakesTheStrongestCallerAndATieTheFirst)
{
    struct Caso {
        const char *snr1, *snr2, *esperado;
    } casos[] = {{"-12", "-3", "Q2BBB"}, {"-10", "-10", "Q1AAA"}, {"-3", "-12", "Q1AAA"}};
    for (const Caso &c : casos) {
        VentanaPrueba &w = Estacion("EA1AB", "IN73");
        w.MarcarEnableTX(true);
        const QDateTime t = QDateTime(QDate(2026, 5, 1), QTime(12, 0, 15), Qt::UTC);
        w.MostrarDecodes(QStringLiteral("%1\t0.1\t1200\tEA1AB Q1AAA FN42\n%2\t0.1\t1500\tEA1AB Q2BBB JO22\n")
                             .arg(QLatin1String(c.snr1), QLatin1String(c.snr2)),
                         t, 0);
        EXPECT_EQ(w.EditDX->text(), c.esperado) << c.snr1 << " " << c.snr2;
        // A grid-only answer to our CQ gets the report.
        EXPECT_EQ(w.FMensajeActivo, 1);
        // We answer in the other parity.
        EXPECT_EQ(w.FParidadTX, 0);
        EXPECT_EQ(w.FEstadoTX, txEsperando);
        estaciones.clear();
    }
}

TEST_F(Ft8QSOTest, QsoClosesAfterTheRr73WaitOfEachMode)
{
    for (bool ft8 : {true, false}) {
        VentanaPrueba &w = Estacion("EA1AB", "IN73");
        if (!ft8)
            w.ComboBoxModo->setCurrentIndex(1);
        w.EditDX->setText("EA3ZZ");
        w.FMensajeActivo = 3;
        w.FAutoTX = true;
        w.FinalizarTX(false);
        ASSERT_TRUE(w.FRR73Pendiente);
        const uint32_t espera = ft8 ? 18000 : 10500;
        reloj.Advance(espera);
        w.Timer1Timer();
        EXPECT_TRUE(w.FRR73Pendiente) << ft8;
        reloj.Advance(10);
        w.Timer1Timer(); // the wait ends: complete, asked on the next tick
        EXPECT_FALSE(w.FRR73Pendiente);
        w.Timer1Timer();
        QCoreApplication::processEvents(); // the question comes from the event loop
        ASSERT_EQ(entregas[&w].size(), 1) << ft8;
        EXPECT_EQ(entregas[&w][0][3], ft8 ? "FT8" : "FT4");
        EXPECT_TRUE(Registro().contains("Sin 73 tras RR73: QSO cerrado"));
        estaciones.clear();
        entregas.clear();
    }
}

// A QSO ready to be saved, as the sequencer leaves it.
void Preparar(VentanaPrueba &w, const QString &enviado, const QString &recibido, const QString &snr)
{
    w.SeleccionarDX("EA3ZZ", "EA1AB EA3ZZ JN11", snr, QString(), 10);
    w.EditReporte->setText(enviado);
    w.FReporteRec = recibido;
}

TEST_F(Ft8QSOTest, HandOverTextsBandCommentAndFrequency)
{
    struct Caso {
        const char *banda, *enviado, *recibido, *snr, *freqTX;
        int cat;
        QStringList esperado;   // band, sent, received, MHz, comment
        qint64 ultimaTX = 0;    // where our last transmission went out
        const char *aviso = ""; // the pane's line on an off-band dial
    } casos[] = {
        {"11M-B   27.0450 MHz",
         "-10",
         "+3",
         "-7",
         "1500",
         0,
         {"11M", "-10", "+3", "27.046500", "FT8  SENT: -10  RCVD: +03"}},
        // No report and no reading: the received report goes empty.
        {"20M   14.0740 MHz", "-10", "", "--", "", 0, {"20M", "-10", "", "14.075000", ""}},
        {"40M   7.0740 MHz",
         "-45",
         "+120",
         "-7",
         "1200",
         7075000,
         {"40M", "-24", "+20", "7.076200", "FT8  SENT: -24  RCVD: +20"}},
        // The dial moved by hand to 14.3495 MHz: dial plus audio is off
        // 20M, so the QSO goes where our last transmission went out, else
        // at the band's own dial, and the pane says so.
        {"20M   14.0740 MHz",
         "-10",
         "-05",
         "-7",
         "1500",
         14349500,
         {"20M", "-10", "-05", "14.349000", "FT8  SENT: -10  RCVD: -05"},
         14349000,
         "Frecuencia fuera de la banda 20M"},
        {"20M   14.0740 MHz",
         "-10",
         "-05",
         "-7",
         "1500",
         14349500,
         {"20M", "-10", "-05", "14.075500", "FT8  SENT: -10  RCVD: -05"},
         0,
         "Frecuencia fuera de la banda 20M"},
    };
    for (const Caso &c : casos) {
        VentanaPrueba &w = Estacion("EA1AB", "IN73");
        // The window's own band list.
        w.ComboBoxBanda->setCurrentIndex(w.ComboBoxBanda->findText(QString::fromUtf8(c.banda)));
        ASSERT_GE(w.ComboBoxBanda->currentIndex(), 0) << c.banda;
        w.EditFreq->setText(c.freqTX);
        w.FUltimaFrecuenciaCAT = c.cat;
        w.FFrecuenciaUltimaTX = c.ultimaTX;
        Preparar(w, c.enviado, c.recibido, c.snr);
        if (QString(c.snr) == "--")
            w.LabelDXSNR->setText("--");
        ASSERT_TRUE(w.GuardarQSOEnLog());
        const QStringList t = libro.altas.last();
        EXPECT_EQ((QStringList{t[1], t[3], t[4], t[5], t[9]}), c.esperado) << c.banda;
        EXPECT_EQ(t[0], "EA3ZZ");
        EXPECT_EQ(t[8], "JN11");
        EXPECT_EQ(w.MemoQSO->toPlainText().contains("Frecuencia fuera de la banda"), *c.aviso != 0);
        estaciones.clear();
    }
    // With no band chosen the pane says which band the QSO goes to.
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    w.ComboBoxBanda->setCurrentIndex(-1);
    Preparar(w, "-10", "-05", "-7");
    ASSERT_TRUE(w.GuardarQSOEnLog());
    EXPECT_EQ(libro.altas.last()[1], "20M");
    EXPECT_TRUE(w.MemoQSO->toPlainText().contains("Sin banda seleccionada: el QSO se anota en 20M"));
}

TEST_F(Ft8QSOTest, ARefusedAddSaysNoAndGuardarQsoSavesIt)
{
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    libro.rechazos = 1;
    Preparar(w, "-10", "-05", "-7");
    w.FinalizarQSO(false);
    w.Timer1Timer();
    QCoreApplication::processEvents();
    ASSERT_EQ(entregas[&w].size(), 1);
    EXPECT_EQ(entregas[&w][0][0], "rechazado");
    EXPECT_TRUE(libro.altas.isEmpty());
    const QTextBlock ultima = w.MemoQSO->document()->lastBlock();
    EXPECT_TRUE(ultima.text().endsWith(" - QSO EA3ZZ: NO guardado en el log"));
    EXPECT_EQ(QTextCursor(ultima).charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_FALSE(w.MemoQSO->toPlainText().contains("guardado en el log: EA3ZZ"));
    EXPECT_TRUE(Registro().contains("Alta en log rechazada: EA3ZZ (alta ignorada: prueba)"));
    // Back at CQ; the refused QSO is still there for the button.
    EXPECT_TRUE(w.EditDX->text().isEmpty());
    w.ButtonGuardarQSO->click();
    ASSERT_EQ(libro.altas.size(), 1);
    EXPECT_EQ(libro.altas[0][0], "EA3ZZ");
    EXPECT_EQ(libro.altas[0][6], "2026/05/01");
}

TEST_F(Ft8QSOTest, TheDoubleAddGuardIsWaitedOutOnceAndNoBookIsRefused)
{
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    libro.rechazos = 1;
    libro.dobleClic = true;
    Preparar(w, "-10", "-05", "-7");
    EXPECT_FALSE(w.GuardarQSOEnLog());
    w.VolverACQ();
    reloj.Advance(1000);
    w.Timer1Timer();
    EXPECT_TRUE(libro.altas.isEmpty());
    reloj.Advance(700);
    w.Timer1Timer();
    ASSERT_EQ(libro.altas.size(), 1);
    EXPECT_TRUE(w.MemoQSO->toPlainText().contains("QSO EA3ZZ: guardado en el log"));

    libro.cargado = false;
    Preparar(w, "-10", "-05", "-7");
    EXPECT_FALSE(w.GuardarQSOEnLog());
    EXPECT_EQ(libro.altas.size(), 1);
    EXPECT_TRUE(w.MemoQSO->toPlainText().endsWith("QSO EA3ZZ: NO guardado en el log"));
}

TEST_F(Ft8QSOTest, PaneKeepsTimeOrderPlainTextAndItsLastFourHundredLines)
{
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    const QDateTime t(QDate(2026, 5, 1), QTime(12, 0, 15), Qt::UTC);
    w.AnadirLineaQSO("RX > EA1AB <b>Q1AAA</b> -05  \u2022", "-05", QColor(0, 200, 0), t);
    w.AnadirLineaQSO("TX < Q1AAA EA1AB R-05", QString(), QColor(), t);
    w.AnadirLineaQSO("nota", QString(), QColor(), t.addSecs(-15));
    EXPECT_EQ(Panel(w), (QStringList{"12:00:00 - nota", "12:00:15 I RX > EA1AB <b>Q1AAA</b> -05  \u2022",
                                     "12:00:15 I TX < Q1AAA EA1AB R-05"}));
    EXPECT_EQ(w.FMemoSNR, (QStringList{"", "-05", ""}));
    // Only the bullet is coloured.
    const QTextBlock rx = w.MemoQSO->document()->findBlockByNumber(1);
    QTextCursor c(rx);
    c.setPosition(rx.position() + rx.length() - 1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 200, 0));
    c.setPosition(rx.position() + 5);
    EXPECT_NE(c.charFormat().foreground().color(), QColor(0, 200, 0));
    for (int i = 0; i < 400; ++i)
        w.AnadirLineaQSO(QStringLiteral("linea %1").arg(i), QString::number(i), QColor(), t.addSecs(i));
    EXPECT_EQ(w.MemoQSO->document()->blockCount(), 400);
    EXPECT_EQ(w.FMemoSNR.size(), 400);
    EXPECT_EQ(w.FMemoHora.size(), 400);
    // The three oldest went: the note and the two lines stamped as
    // "linea 0", which came after them.
    EXPECT_EQ(w.FMemoSNR.first(), "0");
    EXPECT_TRUE(Panel(w).first().endsWith("linea 0"));
}

TEST_F(Ft8QSOTest, DoubleClickOnAReceivedPaneLineAnswersIt)
{
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    const QDateTime t(QDate(2026, 5, 1), QTime(12, 0, 15), Qt::UTC);
    w.AnadirLineaQSO("nota Q5EEE", QString(), QColor(), t);
    w.AnadirLineaQSO("RX > CQ Q4DDD FN42  \u2022\u2022", "-07", QColor(0, 160, 255), t, QColor(0, 200, 0));
    QTextCursor c(w.MemoQSO->document()->findBlockByNumber(0));
    w.MemoQSO->setTextCursor(c);
    w.MemoQSODblClick();
    EXPECT_TRUE(w.EditDX->text().isEmpty());
    c = QTextCursor(w.MemoQSO->document()->findBlockByNumber(1));
    w.MemoQSO->setTextCursor(c);
    w.MemoQSODblClick();
    EXPECT_EQ(w.EditDX->text(), "Q4DDD");
    EXPECT_EQ(w.LabelDXGrid->text(), "FN42");
    EXPECT_EQ(w.FReporte, "-07");
    EXPECT_EQ(w.FParidadTX, 0);
    EXPECT_TRUE(w.FAutoTX);
    EXPECT_EQ(w.FEstadoTX, txEsperando);
}

} // namespace

namespace
{

// A reply of the DX as the decode intake hands it over (slot 12:00:15).
void Oir(VentanaPrueba &w, const QString &linea)
{
    w.MostrarDecodes(linea + "\n", QDateTime(QDate(2026, 5, 1), QTime(12, 0, 15), Qt::UTC), 0);
}

TEST_F(Ft8QSOTest, TheDxAnswerDuringTheRr73WaitIsHeard)
{
    // The DX's 73 ends the wait and the QSO at once; an R plus report
    // brings the single resend.
    struct Caso {
        const char *linea;
        bool cerrado;
    } casos[] = {{"-8\t0.1\t1200\tEA1AB EA3ZZ 73", true}, {"-8\t0.1\t1200\tEA1AB EA3ZZ R-05", false}};
    for (const Caso &c : casos) {
        VentanaPrueba &w = Estacion("EA1AB", "IN73");
        Preparar(w, "-10", "-05", "-7");
        w.ActivarMensaje(3, false);
        w.FEnviados[3] = true;
        w.FAutoTX = true;
        w.FinalizarTX(false);
        ASSERT_TRUE(w.FRR73Pendiente);
        ASSERT_FALSE(w.FAutoTX);
        reloj.Advance(5000);
        Oir(w, c.linea);
        EXPECT_FALSE(w.FRR73Pendiente) << c.linea;
        w.Timer1Timer();
        QCoreApplication::processEvents();
        EXPECT_EQ(entregas[&w].size(), c.cerrado ? 1 : 0) << c.linea;
        if (!c.cerrado) {
            EXPECT_TRUE(w.FAutoTX);
            EXPECT_EQ(w.FMensajeActivo, 3);
            EXPECT_EQ(w.FReintentosRR73, 1);
        }
        reloj.Advance(20000);
        w.Timer1Timer();
        w.Timer1Timer();
        QCoreApplication::processEvents();
        EXPECT_FALSE(Registro().contains("Sin 73 tras RR73")) << c.linea;
        EXPECT_EQ(entregas[&w].size(), c.cerrado ? 1 : 0) << c.linea;
        estaciones.clear();
        entregas.clear();
    }
}

TEST_F(Ft8QSOTest, SequencerRulesOnOneStation)
{
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    // Hidden, unresolved or own calls never become the DX.
    for (const char *c : {"...", "<...>", "Q1#AA", "<#A1B2C3>", "EA1AB", ""}) {
        w.SeleccionarDX(c, "CQ Q1AAA FN42", "-5", QString(), 4);
        EXPECT_TRUE(w.EditDX->text().isEmpty()) << c;
    }
    // With a DX and the standard sequence, Tx1 sends the grid call.
    w.EditDX->setText("Q2BBB");
    w.ButtonTx1->click();
    EXPECT_EQ(w.FMensajeActivo, 6);
    EXPECT_EQ(w.FTextoTX, "Q2BBB EA1AB IN73");
    // Each reply moves on; with Tx3 unticked a report keeps the grid call
    // going out, and our report follows the DX's strength until sent.
    w.MarcarEnableTX(true);
    w.CheckTx3->setChecked(false);
    Oir(w, "-7\t0.1\t1200\tEA1AB Q2BBB -11");
    EXPECT_EQ(w.FMensajeActivo, 6);
    EXPECT_EQ(w.FReporte, "-07");
    EXPECT_EQ(w.FReporteRec, "-11");
    w.CheckTx3->setChecked(true);
    Oir(w, "-9\t0.1\t1200\tEA1AB Q2BBB -11");
    EXPECT_EQ(w.FMensajeActivo, 2);
    EXPECT_EQ(w.FReporte, "-09");
    w.FEnviados[2] = true;
    Oir(w, "-2\t0.1\t1200\tEA1AB Q2BBB RR73");
    EXPECT_EQ(w.FMensajeActivo, 4);
    EXPECT_EQ(w.FReporte, "-09");
    EXPECT_EQ(w.FTextoTX, "Q2BBB EA1AB 73");
    // A typed report the protocol cannot carry goes out clamped.
    w.EditReporte->setText("-45");
    EXPECT_EQ(w.FReporte, "-24");
    EXPECT_EQ(w.LabelTx2->text(), "Q2BBB EA1AB -24");
    w.EditReporte->setText("+12");
    EXPECT_EQ(w.FReporte, "+12");
}

TEST_F(Ft8QSOTest, DxWorkingAnotherStationStopsUnlessTheOptionSaysNo)
{
    for (bool noDetener : {false, true}) {
        VentanaPrueba &w = Estacion("EA1AB", "IN73");
        w.CheckBoxNoDetenerDX->setChecked(noDetener);
        w.EditDX->setText("Q2BBB");
        w.ButtonTx1->click();
        w.MarcarEnableTX(true);
        Oir(w, "-7\t0.1\t1200\tQ9ZZZ Q2BBB -11");
        EXPECT_EQ(w.FAutoTX, noDetener);
        EXPECT_EQ(w.CheckBoxEnableTX->isChecked(), noDetener);
        if (!noDetener) {
            EXPECT_EQ(w.LabelEstadoTX->text(), "TX detenido: Q2BBB trabaja a otra estación");
            EXPECT_TRUE(w.MemoQSO->toPlainText().contains(
                " - TX detenido: Q2BBB ha empezado un QSO con otra estación"));
        }
        estaciones.clear();
    }
    // A CQ of the DX, or the CQ slot active, stops nothing.
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    w.MarcarEnableTX(true);
    w.EditDX->setText("Q2BBB");
    Oir(w, "-7\t0.1\t1200\tQ9ZZZ Q2BBB -11");
    EXPECT_TRUE(w.FAutoTX);
}

TEST_F(Ft8QSOTest, StandardSequenceOffTurnsAnActiveGridCallIntoTheReport)
{
    VentanaPrueba &w = Estacion("EA1AB", "IN73");
    w.EditDX->setText("Q2BBB");
    w.ActivarMensaje(6, false);
    w.EditDX->clear();
    w.CheckBoxSecuenciaEstandar->click();
    EXPECT_FALSE(w.FSeqEstandar);
    EXPECT_EQ(w.FMensajeActivo, 1);
    EXPECT_EQ(Ajuste("FT8SecuenciaEstandar"), "0");
}

} // namespace
