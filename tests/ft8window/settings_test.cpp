// The window's settings: defaults, corrections on load, the full save,
// failed writes, config.ini and the station identity.
#include "ft8_fixture.h"

#include "platform/text_codec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QTextEdit>
#include <QThread>
#include <QTreeView>

#include <functional>

namespace
{

// Builds the window over a settings store and compares its widgets and fields with what was
// stored, then changes them and reads the store back. Stored text becomes widget state when the
// window is created; the opposite path runs either as a full save on hide or as a single write
// from one control's click. Tests that load twice destroy the first window before creating the
// next, so that the second one reads from the store and not from memory. The station identity
// takes another path: it comes from config.ini when the window is shown.
TEST_F(Ft8Test, EmptyStoreGivesDefaultsAndTheFirstHideWritesTheFullSave)
{
    VentanaPrueba &w = Abrir();
    EXPECT_TRUE(w.CheckBoxMiravel->isChecked());
    EXPECT_TRUE(w.CheckBoxComentSNR->isChecked());
    EXPECT_TRUE(w.CheckBoxAutoRespuesta->isChecked());
    EXPECT_TRUE(w.CheckBoxSecuenciaEstandar->isChecked());
    EXPECT_FALSE(w.CheckBoxTXInmediato->isChecked());
    EXPECT_TRUE(w.CheckBoxPreguntarQSO->isChecked());
    EXPECT_FALSE(w.CheckSoloCQ->isChecked());
    EXPECT_EQ(w.EditFreq->text(), "1000");
    EXPECT_EQ(w.EditDesfaseUTC->text(), "0.00");
    EXPECT_EQ(w.TrackBarRX->value(), 50);
    // The two volume sliders have different scales: 50 on receive gives a gain of 100, while 60 on
    // transmit gives 60.
    EXPECT_EQ(w.FRxGanancia, 100);
    EXPECT_EQ(w.TrackBarTX->value(), 60);
    EXPECT_EQ(w.FTxGanancia, 60);
    EXPECT_EQ(w.FBandaFT8, 5);
    EXPECT_EQ(w.FBandaFT4, 5);
    EXPECT_EQ(w.ComboBoxLetraRX->currentText(), "9");
    EXPECT_EQ(w.FLetraRX, 9);
    EXPECT_EQ(w.ComboBoxLetraQSO->currentText(), "9");
    EXPECT_EQ(w.MemoQSO->font().pointSize(), 9);
    // This default depends on the machine, on from three threads up, so the expected value is
    // computed here instead of fixed.
    EXPECT_EQ(w.CheckBoxMotorProfundo->isChecked(), QThread::idealThreadCount() > 2);
    for (QCheckBox *c : {w.CheckMarcarDXCC, w.CheckMarcarPais, w.CheckMarcarContinente, w.CheckMarcarBanda,
                         w.CheckMarcarModo})
        EXPECT_TRUE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_EQ(w.TrackBarWF->value(), 0);
    EXPECT_EQ(w.ComboBoxPaleta->currentText(), "Clasica");
    EXPECT_EQ(w.ComboBoxCalidadMuro->currentText(), "Normal");
    EXPECT_EQ(w.ComboBoxSlots->currentText(), "1 ranura");

    w.hide();
    // Taken after the hide, because the names checked below are written by that save.
    const QStringList guardados = Guardados();
    for (const char *nombre :
         {"FT8RxVol",      "FT8TxVol",          "FT8InDev",     "FT8OutDev",   "FT8WFGain",     "FT8WFSlots",
          "FT8WFPal",      "FT8WFCalidad",      "FT8ComentSNR", "FT8SoloCQ",   "FT8DeepEngine", "FT8MarkDXCC",
          "FT8MarkPais",   "FT8MarkContinente", "FT8MarkBanda", "FT8MarkModo", "FT8Miravel",    "FT8AutoResp",
          "FT8DesfaseUTC", "FT8Left",           "FT8Top",       "FT8Width",    "FT8Height",     "FT8FreqTX",
          "FT8LetraQSO",   "FT8BandaFT8",       "FT8BandaFT4"})
        EXPECT_TRUE(guardados.contains(QLatin1String(nombre))) << nombre;
    // Written only by their own controls.
    for (const char *nombre : {"FT8SecuenciaEstandar", "FT8TXInmediato", "FT8PreguntarQSO", "FT8LetraRX"})
        EXPECT_FALSE(guardados.contains(QLatin1String(nombre))) << nombre;
    // The stored form is not the displayed one: the offset shown as "0.00" is kept as "0",
    // "Normal" as its index 1, and "1 ranura" as the number 1.
    EXPECT_EQ(Ajuste("FT8RxVol"), "50");
    EXPECT_EQ(Ajuste("FT8TxVol"), "60");
    EXPECT_EQ(Ajuste("FT8InDev"), "");
    EXPECT_EQ(Ajuste("FT8DesfaseUTC"), "0");
    EXPECT_EQ(Ajuste("FT8WFGain"), "0");
    EXPECT_EQ(Ajuste("FT8WFCalidad"), "1");
    EXPECT_EQ(Ajuste("FT8WFSlots"), "1");
    EXPECT_EQ(Ajuste("FT8FreqTX"), "1000");
    EXPECT_EQ(Ajuste("FT8LetraQSO"), "9");
    EXPECT_EQ(Ajuste("FT8Width"), QString::number(w.width()));
    EXPECT_EQ(Ajuste("FT8BandaFT4"), "5");
    EXPECT_EQ(w.paradas, 1) << "hiding stops receive";
}

// Bad values are corrected in two ways. Some are pulled to the nearest limit: offset 7 becomes 5,
// gain -45 becomes -30, slots 9 becomes 4. Others fall back to the default: receive volume 150
// gives 50, band 15 gives 5, palette 3 gives "Clasica". Font sizes do both: 30 becomes 16 and 4
// becomes 7, but 13, inside the range, gives 9.
TEST_F(Ft8Test, StoredValuesAreCorrectedOnLoad)
{
    using Lector = std::function<QString(VentanaPrueba &)>;
    // Reads the number and its text together, so a comma entry such as "1,5" must reach both, as
    // 1.5 and "1.50".
    const Lector desfase = [](VentanaPrueba &w) {
        return QString::number(w.FDesfaseUTC) + " " + w.EditDesfaseUTC->text();
    };
    // Pairs the chosen size with the memo's real font, which shows that the corrected size was
    // also applied.
    const Lector letraQSO = [](VentanaPrueba &w) {
        return w.ComboBoxLetraQSO->currentText() + " " + QString::number(w.MemoQSO->font().pointSize());
    };
    const Lector letraRX = [](VentanaPrueba &w) {
        return w.ComboBoxLetraRX->currentText() + " " + QString::number(w.FLetraRX);
    };
    const Lector rx = [](VentanaPrueba &w) { return QString::number(w.TrackBarRX->value()); };
    const Lector tx = [](VentanaPrueba &w) { return QString::number(w.TrackBarTX->value()); };
    const Lector bandaFT4 = [](VentanaPrueba &w) { return QString::number(w.FBandaFT4); };
    const Lector bandaFT8 = [](VentanaPrueba &w) { return QString::number(w.FBandaFT8); };
    // The slider holds whole numbers, so a stored "12,4" is read as a decimal and arrives as 12.
    const Lector ganancia = [](VentanaPrueba &w) { return QString::number(w.TrackBarWF->value()); };
    const Lector paleta = [](VentanaPrueba &w) { return w.ComboBoxPaleta->currentText(); };
    const Lector calidad = [](VentanaPrueba &w) { return w.ComboBoxCalidadMuro->currentText(); };
    const Lector ranuras = [](VentanaPrueba &w) { return w.ComboBoxSlots->currentText(); };
    const Lector freq = [](VentanaPrueba &w) { return w.EditFreq->text(); };
    const Lector miravel = [](VentanaPrueba &w) { return QString::number(w.CheckBoxMiravel->isChecked()); };
    const struct {
        const char *nombre;
        const char *guardado;
        Lector leer;
        const char *esperado;
    } casos[] = {
        {"FT8DesfaseUTC", "1,5", desfase, "1.5 1.50"},
        {"FT8DesfaseUTC", " -2.25 ", desfase, "-2.25 -2.25"},
        {"FT8DesfaseUTC", "7", desfase, "5 5.00"},
        {"FT8DesfaseUTC", "abc", desfase, "0 0.00"},
        {"FT8LetraQSO", "13", letraQSO, "9 9"},
        {"FT8LetraQSO", "30", letraQSO, "16 16"},
        {"FT8LetraQSO", "12", letraQSO, "12 12"},
        {"FT8LetraRX", "4", letraRX, "7 7"},
        {"FT8LetraRX", "x", letraRX, "9 9"},
        {"FT8RxVol", "150", rx, "50"},
        {"FT8RxVol", "0", rx, "0"},
        {"FT8TxVol", "-1", tx, "60"},
        {"FT8BandaFT4", "15", bandaFT4, "5"},
        {"FT8BandaFT8", "14", bandaFT8, "14"},
        {"FT8WFGain", "-45", ganancia, "-30"},
        {"FT8WFGain", "12,4", ganancia, "12"},
        {"FT8WFPal", "3", paleta, "Clasica"},
        {"FT8WFPal", "2", paleta, "Contraste"},
        {"FT8WFCalidad", "-2", calidad, "Rapida"},
        {"FT8WFCalidad", "7", calidad, "Alta"},
        {"FT8WFSlots", "0", ranuras, "1 ranura"},
        {"FT8WFSlots", "9", ranuras, "4 ranuras"},
        {"FT8FreqTX", "  ", freq, "1000"},
        {"FT8FreqTX", " 1500 ", freq, "1500"},
        {"FT8Miravel", "si", miravel, "1"},
        {"FT8Miravel", "0", miravel, "0"},
    };
    for (const auto &c : casos) {
        // Emptying the store for each row leaves the row's own value as the only one set, so an
        // earlier row cannot affect the result. The temporary object writes its change out when it
        // is destroyed at the end of the statement.
        QSettings(QStringLiteral("GrupoRadioMirtel"), QStringLiteral("Varnel")).clear();
        ASSERT_TRUE(GuardarAjusteFT8(QLatin1String(c.nombre), QLatin1String(c.guardado)));
        EXPECT_EQ(c.leer(Crear()), QLatin1String(c.esperado)) << c.nombre << " = \"" << c.guardado << "\"";
        v.reset();
    }
}

TEST_F(Ft8Test, OffsetAndGainAreStoredWithAPointWhateverTheLocale)
{
    const QLocale antes;
    // Spanish writes decimals with a comma, so a save that followed the locale would store
    // "-1,25".
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    VentanaPrueba &w = Abrir();
    w.FDesfaseUTC = -1.25;
    w.TrackBarWF->setValue(-12);
    w.hide();
    // Restored only after the hide, since the save must run under the Spanish locale, and before
    // the checks, so later tests get the previous default back.
    QLocale::setDefault(antes);
    EXPECT_EQ(Ajuste("FT8DesfaseUTC"), "-1.25");
    EXPECT_EQ(Ajuste("FT8WFGain"), "-12");
    v.reset();
    // Exact comparison works because -1.25 has an exact binary form.
    EXPECT_EQ(Crear().FDesfaseUTC, -1.25);
    EXPECT_EQ(v->TrackBarWF->value(), -12);
}

TEST_F(Ft8Test, OptionClicksStoreAtOnceExceptWhileLoading)
{
    VentanaPrueba &w = Abrir();
    w.CheckBoxTXInmediato->click();
    // Read without hiding the window, so the click itself must have stored the value.
    EXPECT_EQ(Ajuste("FT8TXInmediato"), "1");
    EXPECT_TRUE(w.FTXInmediato);
    w.CheckBoxSecuenciaEstandar->click();
    EXPECT_EQ(Ajuste("FT8SecuenciaEstandar"), "0");
    w.CheckMarcarPais->click();
    EXPECT_EQ(Ajuste("FT8MarkPais"), "0");
    w.FCargandoFiltros = true;
    // The click still turns the box back on, so a write here would store "1"; finding "0" below
    // proves there was none.
    w.CheckMarcarPais->click();
    EXPECT_EQ(Ajuste("FT8MarkPais"), "0") << "no write while the filters load";
    w.FCargandoFiltros = false;
    w.ComboBoxLetraRX->setCurrentText("11");
    // Called directly, so the test does not depend on whether setting the text from code runs the
    // handler.
    w.ComboBoxLetraRXChange();
    EXPECT_EQ(Ajuste("FT8LetraRX"), "11");
    EXPECT_EQ(w.ListView1->font().pointSize(), 11);
    w.ComboBoxLetraQSO->setCurrentText("14");
    w.ComboBoxLetraQSOChange();
    EXPECT_EQ(Ajuste("FT8LetraQSO"), "14");
    EXPECT_EQ(w.MemoQSO->font().pointSize(), 14);
}

TEST_F(Ft8Test, AFailedSettingsWriteIsLoggedOnce)
{
    // The store's file is a folder: nothing can be written there.
    ASSERT_TRUE(QDir(ajustes.path()).mkpath(QStringLiteral("GrupoRadioMirtel/Varnel.conf")));
    VentanaPrueba &w = Abrir();
    // The hide tries the full save and the click tries one more write; both fail, yet the message
    // must appear a single time.
    w.hide();
    w.CheckBoxComentSNR->click();
    // The log is searched as CP1252 bytes, where "ó" is one byte; the UTF-8 literal would not
    // match.
    EXPECT_EQ(Registro().count(orv::ToCp1252("(la configuración del usuario no se puede escribir)")), 1)
        << Registro().toStdString();
}

TEST_F(Ft8Test, ConfigIniReaderTakesTheFirstMatchingKeyUntrimmed)
{
    EXPECT_EQ(LeerConfigIni(QStringLiteral("Callsign")), "") << "no config.ini";
    // The key ends at the first "=" and is matched without regard to case or surrounding spaces.
    // So "=Callsign=nada" has an empty key and is passed over, the oddly cased line wins over the
    // later EA9ZZZ, "Locator" without "=" is skipped, and "Locator==IN80" yields "=IN80". The last
    // line needs no line ending.
    ConfigIni("[section 1]\r\n=Callsign=nada\r\n  cALLSIGN  =  ea4abc \r\nCallsign=EA9ZZZ\r\nLocator\r\n"
              "Locator==IN80\r\nTransceiver=2");
    EXPECT_EQ(LeerConfigIni(QStringLiteral("Callsign")), "  ea4abc ");
    EXPECT_EQ(LeerConfigIni(QStringLiteral("Locator")), "=IN80");
    EXPECT_EQ(LeerConfigIni(QStringLiteral("Transceiver")), "2");
    EXPECT_EQ(LeerConfigIni(QStringLiteral("Comport")), "");
}

TEST_F(Ft8Test, StationComesFromConfigIniOnlyIntoEmptyFields)
{
    VentanaPrueba &sin = Abrir();
    EXPECT_EQ(sin.EditMiCall->text(), "") << "no config.ini leaves the station empty";
    EXPECT_EQ(sin.EditMiGrid->text(), "");
    v.reset();

    ConfigIni("Callsign= ea4abc \r\nLocator=in80dk\r\n");
    VentanaPrueba &w = Abrir();
    // The reader keeps the spaces around a value, so the trimming and upper case seen here are
    // applied when the fields are filled.
    EXPECT_EQ(w.EditMiCall->text(), "EA4ABC");
    EXPECT_EQ(w.EditMiGrid->text(), "IN80DK");
    w.hide();
    w.EditMiCall->setText("EA4XYZ");
    w.EditMiGrid->clear();
    // Showing the window again repeats the fill, field by field: the typed call stays, while the
    // cleared grid is taken from config.ini once more.
    w.show();
    EXPECT_EQ(w.EditMiCall->text(), "EA4XYZ") << "the operator's own entry survives";
    EXPECT_EQ(w.EditMiGrid->text(), "IN80DK");
}

} // namespace
