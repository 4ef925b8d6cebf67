// The window's transmit chain on a clock the test moves: the transmission
// keyed the configured way around its slot and released that way, also
// when the settings change meanwhile and when the window goes away; the
// failures that stop automatic TX with their texts; TUNE in FT4; the TX
// frequency box and the waterfall's TX label; the band list and, against a
// rigctld on loopback, the band, mode and CAT push-to-talk handlers.
#include "linea_falsa.h"
#include "qso_fixture.h"

#include "../rig/rig_test_support.h"
#include "ft8window/ft8_audio_salida.h"

#include <QPalette>

#include <tuple>

using namespace rigtest;

namespace
{

// An output that refuses every rate.
class SalidaRota : public TSalidaAudio
{
  public:
    bool Abrir(int, int, QString *error, int *codigo) override
    {
        *error = QStringLiteral("ocupado");
        *codigo = 4;
        return false;
    }
    void FijarNivel(int) override {}
    bool Reproducir(std::vector<int16_t>, TFin) override { return false; }
    void Cerrar() override {}
};

class TxVentanaTest : public Ft8QSOTest
{
  protected:
    Lineas lineas;
    QStringList ptt;

    void SetUp() override
    {
        Ft8QSOTest::SetUp();
        FijarFabricaSalidaAudio(nullptr);
        SetFabricaLineaSerieForTests([this] { return std::make_unique<LineaFalsa>(&lineas); });
    }
    void TearDown() override
    {
        Ft8QSOTest::TearDown();
        SetFabricaLineaSerieForTests(nullptr);
        FijarFabricaSalidaAudio(nullptr);
    }

    VentanaPrueba &Ventana()
    {
        VentanaPrueba &w = Estacion("EA1AB", "IN73");
        QObject::connect(&w, &TForm59::PTTCambiado, [this](bool on, const QString &como) {
            ptt << (on ? QStringLiteral("ON ") : QStringLiteral("OFF ")) + como;
        });
        return w;
    }

    // The clock moved in the 20 ms steps of the window's TX timer.
    void Pasar(VentanaPrueba &w, int ms)
    {
        for (int hecho = 0; hecho < ms; hecho += 20) {
            reloj.Advance(20);
            w.TimerTXTimer();
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(TxVentanaTest, SerialPttKeysAroundTheSlotAndReleasesTheLineItKeyed)
{
    ConfigIni("[section 1]\r\nTransceiver=1\r\nComport=4\r\nPortBool=1\r\n");
    for (bool cerrarVentana : {false, true}) {
        VentanaPrueba &w = Ventana();
        EXPECT_EQ(w.LabelPTT->text(), "PTT: COM5 RTS");
        w.MarcarEnableTX(true);
        ASSERT_EQ(w.FEstadoTX, txEsperando);
        EXPECT_EQ(w.LabelEstadoTX->text(), "En espera");
        EXPECT_TRUE(lineas.eventos.isEmpty()) << "nothing is keyed before the slot";

        Pasar(w, 1000 + 500); // into the 12:00:00 slot
        ASSERT_EQ(w.FEstadoTX, txTransmitiendo);
        EXPECT_EQ(w.LabelEstadoTX->text(), "TRANSMITIENDO");
        EXPECT_EQ(w.LabelNivel->text(), "NIVEL TX");
        EXPECT_EQ(lineas.abiertos, 1);
        EXPECT_TRUE(lineas.eventos.contains("RTS 1"));
        EXPECT_FALSE(lineas.eventos.contains("DTR 1"));

        // The operator switches the PTT to VOX while the message plays.
        ConfigIni("[section 1]\r\nTransceiver=0\r\n");
        w.ActualizarEstadoCAT();
        EXPECT_EQ(w.LabelPTT->text(), "PTT: VOX - revisa Configurar CAT");

        if (cerrarVentana) {
            estaciones.clear();
        } else {
            Pasar(w, 13000);
            EXPECT_EQ(w.FEstadoTX, txEsperando) << "the next CQ is armed";
            EXPECT_TRUE(w.FTXCompleto) << "the audio played to its end";
            EXPECT_EQ(w.LabelNivel->text(), "NIVEL RX");
        }
        EXPECT_EQ(lineas.abiertos, 0) << cerrarVentana;
        EXPECT_EQ(lineas.eventos.mid(lineas.eventos.size() - 2), (QStringList{"RTS 0", "close"}))
            << lineas.eventos.join(" | ").toStdString();
        EXPECT_EQ(ptt, (QStringList{"ON COM5 RTS", "OFF COM5 RTS"}));
        EXPECT_EQ(Registro().count("PTT configurado: PTT: COM5 RTS"), cerrarVentana ? 2 : 1);

        estaciones.clear();
        lineas = Lineas();
        ptt.clear();
        ConfigIni("[section 1]\r\nTransceiver=1\r\nComport=4\r\nPortBool=1\r\n");
        reloj.utc = QDateTime(QDate(2026, 5, 1), QTime(11, 59, 59), Qt::UTC);
    }
}

TEST_F(TxVentanaTest, FailuresStopAutomaticTxWithTheirText)
{
    struct Caso {
        const char *ini;
        bool puertoRoto, salidaRota;
        const char *estado, *registro;
    } casos[] = {
        {"Transceiver=2", false, false, "TX bloqueado: conecta el CAT (o usa VOX/COM)", ""},
        {"Transceiver=1\r\nComport=4", true, false, "No se pudo abrir COM5",
         "PTT COM: no se pudo abrir COM5"},
        {"Transceiver=0", false, true, "No se pudo abrir la salida de audio (ver Orv_ft8.log)",
         "TX abortado: no se pudo abrir la salida de audio"},
    };
    for (const Caso &c : casos) {
        ConfigIni(QByteArray("[section 1]\r\n") + c.ini + "\r\n");
        lineas.fallaAbrir = c.puertoRoto;
        if (c.salidaRota)
            FijarFabricaSalidaAudio([] { return std::make_unique<SalidaRota>(); });
        VentanaPrueba &w = Ventana();
        w.MarcarEnableTX(true);
        Pasar(w, 1500);
        EXPECT_EQ(w.LabelEstadoTX->text(), c.estado);
        if (*c.registro) {
            EXPECT_TRUE(Registro().contains(c.registro)) << c.registro;
        }
        EXPECT_EQ(w.FEstadoTX, txLibre);
        EXPECT_FALSE(w.FAutoTX);
        EXPECT_FALSE(w.CheckBoxEnableTX->isChecked());
        EXPECT_EQ(lineas.abiertos, 0);
        EXPECT_TRUE(ptt.isEmpty());
        estaciones.clear();
        FijarFabricaSalidaAudio(nullptr);
        reloj.utc = QDateTime(QDate(2026, 5, 1), QTime(11, 59, 59), Qt::UTC);
    }
}

TEST_F(TxVentanaTest, CatPttWithoutLinkDisablesTheTxControlsAndVoxDoesNot)
{
    ConfigIni("[section 1]\r\nTransceiver=2\r\n");
    VentanaPrueba &w = Ventana();
    w.FAutoTX = true;
    w.CheckBoxEnableTX->setChecked(true);
    w.ActualizarEstadoCAT();
    EXPECT_EQ(w.LabelPTT->text(), "PTT: CAT (Hamlib)");
    EXPECT_FALSE(w.FAutoTX);
    EXPECT_FALSE(w.CheckBoxEnableTX->isChecked());
    for (QWidget *b :
         std::initializer_list<QWidget *>{w.CheckBoxEnableTX, w.ButtonTune, w.ButtonTx1, w.ButtonTx6})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w.ComboBoxBanda->isEnabled());
    EXPECT_EQ(w.LabelFreqInfo->text(), "CAT desconectado: abre Configurar CAT y pulsa Conectar");
    w.TForm59::ButtonTuneClick();
    EXPECT_EQ(w.LabelEstadoTX->text(), "TUNE necesita CAT conectado (PTT=CAT)");
    EXPECT_FALSE(w.FTuneActivo);

    ConfigIni("[section 1]\r\nTransceiver=0\r\n");
    w.ActualizarEstadoCAT();
    for (QWidget *b :
         std::initializer_list<QWidget *>{w.CheckBoxEnableTX, w.ButtonTune, w.ButtonTx1, w.ButtonTx6})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // No CAT link tells the dial: the band is not checked, and says so.
    EXPECT_EQ(w.LabelFreqInfo->text(),
              QStringLiteral("Sin CAT: pon %1 MHz en el equipo; la banda no se comprueba")
                  .arg(QLocale().toString(14.074, 'f', 4)));
}

TEST_F(TxVentanaTest, TuneInFt4EndsAtTheSlotEndAndRunsNoQsoRule)
{
    ConfigIni("[section 1]\r\nTransceiver=1\r\nComport=0\r\nPortBool=0\r\n");
    VentanaPrueba &w = Ventana();
    w.ComboBoxModo->setCurrentIndex(1);
    reloj.utc = QDateTime(QDate(2026, 5, 1), QTime(12, 0, 5), Qt::UTC); // 5 s into a 7.5 s slot
    w.TForm59::ButtonTuneClick();
    ASSERT_TRUE(w.FTuneActivo);
    EXPECT_EQ(w.FEstadoTX, txTransmitiendo);
    EXPECT_EQ(w.ButtonTune->text(), "STOP TUNE");
    EXPECT_EQ(w.LabelEstadoTX->text(), "TUNE: portadora 12 s");
    EXPECT_TRUE(w.MemoQSO->toPlainText().contains("TX < TUNE"));
    EXPECT_EQ(ptt, (QStringList{"ON COM1 DTR"}));
    // TUNE again while it runs would end it; a click on a transmission
    // that waits does nothing, so arming is refused here.
    Pasar(w, 2400);
    EXPECT_TRUE(w.FTuneActivo);
    Pasar(w, 200);
    EXPECT_FALSE(w.FTuneActivo);
    EXPECT_EQ(w.FEstadoTX, txLibre);
    EXPECT_EQ(w.ButtonTune->text(), "TUNE");
    EXPECT_EQ(w.LabelEstadoTX->text(), "TUNE finalizado");
    EXPECT_EQ(w.FSinRespuesta, 0);
    EXPECT_EQ(ptt, (QStringList{"ON COM1 DTR", "OFF COM1 DTR"}));
    EXPECT_EQ(lineas.abiertos, 0);
}

TEST_F(TxVentanaTest, TxFrequencyBoxCommitsLimitsAndAdvises)
{
    VentanaPrueba &w = Ventana();
    const QColor normal = w.palette().color(QPalette::Text);
    struct Caso {
        const char *tecleado, *queda;
        bool fuera;
    } casos[] = {
        {"abc", "1000", false}, {"50", "200", true}, {"2600", "2600", true}, {" 1500 ", "1500", false}};
    for (const Caso &c : casos) {
        w.EditFreq->setText(c.tecleado);
        w.ConfirmarFrecuenciaTX();
        EXPECT_EQ(w.EditFreq->text(), c.queda) << c.tecleado;
        EXPECT_EQ(w.EditFreq->palette().color(QPalette::Text), c.fuera ? QColor(255, 0, 0) : normal)
            << c.tecleado;
        EXPECT_EQ(w.LabelEstadoTX->text(),
                  c.fuera
                      ? QStringLiteral("TX a %1 Hz: fuera de la zona recomendada (300-2400 Hz)").arg(c.queda)
                      : QStringLiteral("TX listo"))
            << c.tecleado;
        EXPECT_EQ(w.LabelAguaFreq->text(), QStringLiteral("TX: %1 Hz").arg(c.queda));
    }
    // The TX frequency follows the DX rounded to 10 Hz, unless it is fixed.
    w.FDXFreq = 1234;
    w.SeguirFrecuenciaDX();
    EXPECT_EQ(w.EditFreq->text(), "1230");
    EXPECT_EQ(w.LabelAguaFreq->text(), "TX: 1230 Hz (sigue al DX)");
    w.CheckBoxFijarTX->setChecked(true);
    w.CheckBoxFijarTXClick();
    EXPECT_EQ(w.LabelAguaFreq->text(), "TX: 1230 Hz (fijada)");
    w.FDXFreq = 2000;
    w.SeguirFrecuenciaDX();
    EXPECT_EQ(w.EditFreq->text(), "1230");
}

TEST_F(TxVentanaTest, AModeChangePreparesThePendingTransmissionAgain)
{
    ConfigIni("[section 1]\r\nTransceiver=0\r\n");
    VentanaPrueba &w = Ventana();
    w.MarcarEnableTX(true);
    ASSERT_EQ(w.FEstadoTX, txEsperando);
    EXPECT_EQ(w.FTXBuf.size(), size_t(2400 + 151680));
    // FT8 to FT4 and back while the CQ waits: each time the waiting CQ is
    // the new mode's waveform, at a start of the new mode's slots.
    for (const auto &[modo, muestras, periodo] : {std::tuple{1, 60480, 7500}, std::tuple{0, 151680, 15000}}) {
        reloj.Advance(3700);
        w.ComboBoxModo->setCurrentIndex(modo);
        w.ComboBoxModoChange();
        ASSERT_EQ(w.FEstadoTX, txEsperando) << modo;
        EXPECT_EQ(w.FTXBuf.size(), size_t(2400 + muestras)) << modo;
        EXPECT_EQ(w.FInicioRanura.toMSecsSinceEpoch() % periodo, 0) << modo;
    }
    // Switched while a CQ is on the air: the old mode's waveform stops
    // there, and what goes out next is the new mode's.
    for (int i = 0; i < 2000 && w.FEstadoTX != txTransmitiendo; ++i)
        Pasar(w, 20);
    ASSERT_EQ(w.FEstadoTX, txTransmitiendo);
    w.ComboBoxModo->setCurrentIndex(1);
    w.ComboBoxModoChange();
    EXPECT_NE(w.FEstadoTX, txTransmitiendo);
    EXPECT_TRUE(Registro().contains("TX cortado por cambio de modo"));
    EXPECT_EQ(w.FTXBuf.size(), size_t(2400 + 60480));
}

TEST_F(TxVentanaTest, BandListAndBandChangeWithoutCat)
{
    VentanaPrueba &w = Ventana();
    ASSERT_EQ(w.ComboBoxBanda->count(), 15);
    EXPECT_EQ(w.ComboBoxBanda->currentText(), "20M   14.0740 MHz");
    EXPECT_EQ(w.ComboBoxBanda->itemText(10), "11M-B   27.0450 MHz");

    // A band change cancels the QSO under way, and empties the list when
    // the dial known so far (here set by the program) differs.
    w.FUltimaFrecuenciaCAT = 14074000;
    w.MostrarDecodes(QStringLiteral("-5\t0.1\t1200\tCQ EA3ZZ JN11\n"), reloj.utc, 0);
    ASSERT_EQ(w.ModeloLista->rowCount(), 1);
    w.EditDX->setText("EA3ZZ");
    w.FMensajeActivo = 2;
    w.ComboBoxBanda->setCurrentIndex(3);
    w.ComboBoxBandaChange();
    EXPECT_TRUE(w.EditDX->text().isEmpty());
    EXPECT_EQ(w.FMensajeActivo, 0);
    EXPECT_TRUE(w.MemoQSO->toPlainText().contains("QSO cancelado por cambio de banda"));
    EXPECT_EQ(w.LabelEstadoTX->text(), "Cambio de banda: QSO cancelado");
    EXPECT_EQ(w.LabelFreqInfo->text(),
              QStringLiteral("Sin CAT: pon %1 MHz en el equipo").arg(QLocale().toString(7.074, 'f', 6)));
    EXPECT_EQ(w.FBandaFT8, 3);
    EXPECT_EQ(w.LeerAjuste("FT8BandaFT8", ""), "3");
    EXPECT_EQ(w.ModeloLista->rowCount(), 0);
    EXPECT_TRUE(Registro().contains("RX limpio por cambio de banda: 7074000 Hz"));
    EXPECT_EQ(w.FUltimaFrecuenciaCAT, 7074000);

    // Another mode keeps the band with that mode's dial frequency.
    w.ComboBoxModo->setCurrentIndex(1);
    w.ComboBoxModoChange();
    EXPECT_EQ(w.ComboBoxBanda->currentText(), "40M   7.0475 MHz");
    EXPECT_EQ(w.FBandaFT4, 3);
}

class TxVentanaRigTest : public TxVentanaTest
{
  protected:
    void SetUp() override
    {
        TxVentanaTest::SetUp();
        if (!DummyRigctld::WithRigctl())
            GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
        ASSERT_TRUE(rigctld_.Start()) << "rigctld no arrancó";
        rig_ = ConnectedRig(rigctld_);
        ASSERT_TRUE(rig_);
        enlace_.rig = rig_.get();
        SetEnlaceCATPrograma(&enlace_);
    }
    void TearDown() override
    {
        estaciones.clear();
        SetEnlaceCATPrograma(nullptr);
        rig_.reset();
        rigctld_.Stop();
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 15000);
        TxVentanaTest::TearDown();
    }
    QString Rigctl(const char *cmd) const { return rigctld_.Rigctl({QLatin1String(cmd)}).value(0); }

    DummyRigctld rigctld_;
    std::unique_ptr<TOmniRigX> rig_;
    EnlaceCATDePrueba enlace_;
};

TEST_F(TxVentanaRigTest, BandModeDialWatchAndCatPttThroughTheRig)
{
    ConfigIni("[section 1]\r\nTransceiver=2\r\n");
    rigctld_.Rigctl({"M", "LSB", "0"});
    VentanaPrueba &w = Ventana();
    w.ComboBoxBanda->setCurrentIndex(5);
    w.ComboBoxBandaChange();
    ASSERT_TRUE(WaitFor([&] { return Rigctl("f") == "14074000" && Rigctl("m") == "USB"; }));
    // Said sent once the radio carried it out.
    EXPECT_TRUE(WaitFor([&] {
        w.SeguirSintonia();
        return w.LabelFreqInfo->text() ==
               QStringLiteral("Frecuencia enviada: %1 MHz").arg(QLocale().toString(14.074, 'f', 6));
    })) << w.LabelFreqInfo->text().toStdString();

    // FT8 to FT4 on 40M: the radio follows and the list is emptied.
    w.ComboBoxBanda->setCurrentIndex(3);
    w.ComboBoxBandaChange();
    ASSERT_TRUE(WaitFor([&] { return Rigctl("f") == "7074000"; }));
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Freq() == 7074000; }));
    w.MostrarDecodes(QStringLiteral("-5\t0.1\t1200\tCQ EA3ZZ JN11\n"), reloj.utc, 0);
    ASSERT_EQ(w.ModeloLista->rowCount(), 1);
    w.ComboBoxModo->setCurrentIndex(1);
    w.ComboBoxModoChange();
    EXPECT_EQ(w.ComboBoxBanda->currentText(), "40M   7.0475 MHz");
    EXPECT_EQ(w.ModeloLista->rowCount(), 0);
    EXPECT_TRUE(Registro().contains("RX limpio por cambio de banda: 7047500 Hz"));
    ASSERT_TRUE(WaitFor([&] { return Rigctl("f") == "7047500"; }));

    // The dial moved by hand: 400 Hz is absorbed, 600 Hz empties the list.
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Freq() == 7047500; }));
    w.VigilarFrecuenciaCAT();
    for (const char *f : {"7047900", "7048500"}) {
        w.MostrarDecodes(QStringLiteral("-5\t0.1\t1200\tCQ EA3ZZ JN11\n"), reloj.utc, 0);
        rigctld_.Rigctl({"F", f});
        ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Freq() == QString(f).toLongLong(); }));
        w.VigilarFrecuenciaCAT();
    }
    EXPECT_EQ(w.ModeloLista->rowCount(), 0);
    EXPECT_TRUE(Registro().contains("RX limpio por cambio de frecuencia: 7047900 -> 7048500 Hz"));
    EXPECT_FALSE(Registro().contains("RX limpio por cambio de frecuencia: 7047500"));

    // PTT by CAT: the rig goes to transmit with TUNE and back at its end.
    w.ActualizarEstadoCAT();
    EXPECT_TRUE(w.ButtonTune->isEnabled());
    EXPECT_TRUE(w.LabelFreqInfo->text().startsWith("CAT OK"));
    w.TForm59::ButtonTuneClick();
    ASSERT_TRUE(w.FTuneActivo);
    // The keying is reported once the radio has confirmed it.
    ASSERT_TRUE(WaitFor([&] { return Rigctl("t") == "1" && ptt.contains("ON CAT"); }));
    w.TForm59::ButtonTuneClick();
    EXPECT_FALSE(w.FTuneActivo);
    ASSERT_TRUE(WaitFor([&] { return Rigctl("t") == "0"; }));
    // and the release is reported once the radio has confirmed it.
    EXPECT_TRUE(WaitFor([&] {
        w.TimerTXTimer();
        return ptt.contains("OFF CAT");
    }));
    EXPECT_EQ(ptt, (QStringList{"ON CAT", "OFF CAT"}));
}

TEST_F(TxVentanaRigTest, AReadingOlderThanOurOwnTuningIsNoDialMove)
{
    // The radio is on the dummy's 145 MHz as the client last read it; the
    // window tunes it to 20M as it opens with the CAT link up.
    ConfigIni("[section 1]\r\nTransceiver=2\r\n");
    ASSERT_EQ(rig_->Rig1->Freq(), 145000000);
    VentanaPrueba &w = Ventana();
    w.ComboBoxBanda->setCurrentIndex(5);
    w.AplicarBanda(5);
    w.MostrarDecodes(QStringLiteral("-5\t0.1\t1200\tCQ EA3ZZ JN11\n"), reloj.utc, 0);
    // The dial watch reads the radio at once and again until the radio
    // shows the new dial: neither the old dial nor the new one is a move.
    w.VigilarFrecuenciaCAT();
    ASSERT_TRUE(WaitFor([&] {
        w.VigilarFrecuenciaCAT();
        return rig_->Rig1->Freq() == 14074000;
    }));
    w.VigilarFrecuenciaCAT();
    EXPECT_EQ(w.ModeloLista->rowCount(), 1);
    EXPECT_FALSE(Registro().contains("RX limpio por cambio de frecuencia")) << Registro().toStdString();
    // A real move of the dial afterwards still empties the list.
    rigctld_.Rigctl({"F", "14075000"});
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Freq() == 14075000; }));
    w.VigilarFrecuenciaCAT();
    EXPECT_EQ(w.ModeloLista->rowCount(), 0);
    EXPECT_TRUE(Registro().contains("RX limpio por cambio de frecuencia: 14074000 -> 14075000 Hz"));
}

} // namespace
