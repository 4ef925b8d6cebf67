// The station information window and the promotion display.
#include "shell_fixture.h"

#include "logcore/callsign_check.h"
#include "mainwindow/placeholders.h"
#include "mainwindow/promo_display.h"
#include "mainwindow/station_info.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

// Drives the station form Form3 and the promotion panel Form8 through their own widgets and checks
// what reaches the screen and the disk. The EstacionTest cases fill Form3, most of them click
// BitBtn1, and they judge the result by the red style on a field, by whether the window is still
// visible and by config.ini, since an accepted save hides the window. Deletreo and MacroPromocion
// call the spelling and tag functions directly, without a window. The PromocionTest cases prepare
// the configuration, and macro files where needed, before they start the program, because Form8
// reads escuela.pmz when it is created.
class EstacionTest : public ArrancadoTest
{
  protected:
    // The base set-up has to run first because Form3 is used straight after it. Showing the form
    // here gives the later isVisible checks their meaning: only an accepted save should hide it.
    void SetUp() override
    {
        ArrancadoTest::SetUp();
        Form3->show();
    }
    // The mark is read from the style sheet as it stands at the moment of the call, so the tests
    // ask right after the click, with no wait in between.
    static bool Rojo(QLineEdit *e) { return e->styleSheet().contains("red"); }
};

TEST_F(EstacionTest, MissingFieldsFlashAndNothingIsWritten)
{
    // The whole file is kept as bytes and compared after the click, so a single rewritten key
    // would fail the test.
    const QByteArray antes = orvtest::ReadAll(RutaConfig());
    Form3->Edit2->setText("EA1ABC");
    Form3->Edit1->clear();
    // Two characters are too few for a locator, while the callsign above is good, so exactly the
    // name and the locator must turn red.
    Form3->Edit7->setText("IN");
    Form3->BitBtn1->click();
    EXPECT_FALSE(Rojo(Form3->Edit2));
    EXPECT_TRUE(Rojo(Form3->Edit1));
    EXPECT_TRUE(Rojo(Form3->Edit7));
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(orvtest::ReadAll(RutaConfig()), antes);
}

// config.ini is Windows-1252: a field it cannot hold is refused with its
// name and characters, and config.ini stays as it was (it used to store
// "Name=?ukasz ?ó??", which went on into the Cabrillo header).
TEST_F(EstacionTest, CharactersConfigCannotHoldAreRefusedByField)
{
    // The message names only the characters Windows-1252 lacks, in the order they appear: "Kóść"
    // contributes ś and ć but not ó, and in "73 ДЕ EA1ABC" the Latin letters of the callsign are
    // not listed.
    const struct {
        QLineEdit *campo;
        const char *texto, *mensaje;
    } casos[] = {
        {Form3->Edit1, "Łukasz Kóść",
         "El campo Nombre tiene caracteres que la configuración no puede guardar: Ł ś ć"},
        {Form3->Edit3, "ul. Łódzka 5",
         "El campo Dirección tiene caracteres que la configuración no puede "
         "guardar: Ł"},
        {Form3->Edit15, "73 ДЕ EA1ABC",
         "El campo Comentario QSOs tiene caracteres que la configuración no "
         "puede guardar: Д Е"},
    };
    Form3->Edit2->setText("EA1ABC");
    Form3->Edit1->setText("Ana");
    Form3->Edit7->setText("IN73");
    for (const auto &c : casos) {
        // Read again for each row, so every refusal is compared with the file as it stood just
        // before its own click.
        const QByteArray antes = orvtest::ReadAll(RutaConfig());
        const QString previo = c.campo->text();
        // The recorder accumulates messages and the check below compares the complete list, so the
        // previous row's message has to go first.
        rec.requests.clear();
        c.campo->setText(QString::fromUtf8(c.texto));
        Form3->BitBtn1->click();
        EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8(c.mensaje) +
                                           ". Cámbialos y vuelve a guardar; no se ha guardado."});
        EXPECT_TRUE(Rojo(c.campo)) << c.texto;
        EXPECT_TRUE(Form3->isVisible());
        EXPECT_EQ(orvtest::ReadAll(RutaConfig()), antes) << c.texto;
        // Putting the good text back leaves the next row with only its own field at fault;
        // otherwise the earlier field would still be refused.
        c.campo->setText(previo);
    }
    // Accented Spanish letters fit and are stored.
    Form3->Edit1->setText(QString::fromUtf8("José Núñez"));
    Form3->BitBtn1->click();
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Clave("Name"), QString::fromUtf8("José Núñez"));
}

// The station's callsign goes into every header and contact: a control
// character of a damaged config.ini is never shown nor saved again, and a
// typed callsign gets the check of every callsign.
TEST_F(EstacionTest, StoredCallsignLosesControlCharactersAndATypedOneIsChecked)
{
    // The null character is stored in config.ini itself, so the reload through BitBtn2Click is
    // what has to drop it.
    grabakey(RutaConfig(), "Callsign", QStringLiteral("EA1ABC") + QChar(0));
    Form3->BitBtn2Click();
    EXPECT_EQ(Form3->Edit2->text(), "EA1ABC");
    Form3->Edit1->setText("Ana");
    Form3->Edit7->setText("IN73");
    // The first literal is split after \x01 because A, B and C are hexadecimal digits and would
    // otherwise be read as part of the escape. In the messages a control character is written as
    // [U+0001], which keeps it visible, while the space and the bar appear as typed.
    const struct {
        QString call;
        const char *motivo;
    } casos[] = {
        {QStringLiteral("EA1\x01"
                        "ABC"),
         "el indicativo EA1[U+0001]ABC tiene un carácter de control (U+0001), que no puede ir en un "
         "indicativo"},
        {QStringLiteral("EA1 ABC"),
         "el indicativo EA1 ABC tiene un espacio en medio, que no puede ir en un indicativo"},
        {QStringLiteral("EA1|ABC"),
         "el indicativo EA1|ABC tiene el carácter «|», que no puede ir en un indicativo"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.motivo);
        const QByteArray antes = orvtest::ReadAll(RutaConfig());
        rec.requests.clear();
        Form3->Edit2->setText(c.call);
        Form3->BitBtn1->click();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("No se guarda la información de la estación: ") +
                                           QString::fromUtf8(c.motivo) + QLatin1Char('.')});
        EXPECT_TRUE(Rojo(Form3->Edit2));
        EXPECT_TRUE(Form3->isVisible());
        EXPECT_EQ(orvtest::ReadAll(RutaConfig()), antes);
    }
    // The name and locator are still the valid ones typed above, so changing the callsign alone is
    // enough for the same button to save and hide the window.
    Form3->Edit2->setText("EA1ABC");
    Form3->BitBtn1->click();
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Clave("Callsign"), "EA1ABC");
}

// A stray byte in the stored callsign that Windows-1252 reads as a
// character the callsign check refuses (0x85 is "…") leaves no callsign:
// the window asks for it again, and no header or contact is made with
// "EA4…TST".
TEST_F(EstacionTest, AStoredCallsignTheCheckRefusesIsNotTaken)
{
    QByteArray ini = orvtest::ReadAll(RutaConfig());
    // replace() does nothing when the text is not found, so this first proves that the line to be
    // damaged is there.
    ASSERT_TRUE(ini.contains("Callsign=EA1ABC"));
    // The raw bytes are edited to put exactly 0x85 on disk. T is not a hexadecimal digit, so here
    // the escape ends by itself before TST.
    ASSERT_TRUE(orvtest::WriteAll(RutaConfig(), ini.replace("Callsign=EA1ABC", "Callsign=EA4\x85TST")));
    // Hidden first, so that finding the window visible afterwards proves the reload opened it.
    Form3->hide();
    Form3->BitBtn2Click();
    EXPECT_TRUE(Form3->Edit2->text().isEmpty()) << Form3->Edit2->text().toStdString();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_TRUE(IndicativoEstacion().isEmpty());
}

TEST_F(EstacionTest, FiveCharacterLocatorIsStoredButTheWindowStays)
{
    Form3->Edit7->setText("IN73D");
    Form3->BitBtn1->click();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(rec.texts(),
              QStringList{"Necesitas introducir tu Locator correcto de cuatro o seis caracteres..."});
    // Unlike the two-character "IN", which leaves config.ini untouched, five characters are
    // written and still flagged, so a stored locator is not necessarily a complete one.
    EXPECT_EQ(Clave("Locator"), "IN73D");
    EXPECT_TRUE(Rojo(Form3->Edit7));
}

TEST_F(EstacionTest, SavedPositionAlwaysBelongsToTheSavedLocator)
{
    // Saved with Enter while the locator field still had the focus: the
    // position shown and stored is the new locator's, not the old one.
    Form3->Edit7->setText("JN11cj");
    // Edit7Exit is not called here, so the save has to work out the position itself. JN11cj gives
    // latitude 40 + 1 + 9 × 2.5' + 1.25' = 41.396 and longitude 0 + 2 + 2 × 5' + 2.5' = 2.208, the
    // centre of the subsquare.
    Form3->BitBtn1->click();
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Clave("Locator"), "JN11cj");
    EXPECT_EQ(Clave("Latitud"), "41.396");
    EXPECT_EQ(Clave("Longitud"), "2.208");
    EXPECT_EQ(Form3->Edit13->text(), "41.396");
}

TEST_F(EstacionTest, LeavingTheLocatorFieldFillsThePosition)
{
    Form3->Edit7->setText("IN73");
    Form3->Edit7Exit();
    // A four-character locator is placed at the centre of its first subsquare, not of the whole
    // square: 43 + 1.25' = 43.021 and -6 + 2.5' = -5.958, where the middle of the square would be
    // 43.5 and -5.
    EXPECT_EQ(Form3->Edit13->text(), "43.021");
    EXPECT_EQ(Form3->Edit14->text(), "-5.958");
    Form3->Edit7->setText("IN7");
    Form3->Edit7Exit();
    EXPECT_EQ(Form3->Edit13->text(), "43.021") << "a locator of another length changes nothing";
}

TEST_F(EstacionTest, LocatorWithLettersForDigitsIsLoggedAndKeepsTheWindowOpen)
{
    // Four characters pass the length rule, so the fault only shows when the letters A and B are
    // converted as digits. The exception ends in the error log and the position stays empty.
    Form3->Edit7->setText("INAB");
    Form3->BitBtn1->click();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_TRUE(Form3->Edit13->text().isEmpty());
    EXPECT_TRUE(ErrorLog().contains("[std::invalid_argument] 'INAB' no es un locator"))
        << ErrorLog().toStdString();
}

TEST_F(EstacionTest, UncheckedCommentSwitchesThePermanentCommentOff)
{
    // Starting from "1" shows that the save made the change. It has to reach four places together:
    // the stored key, the value in Form1, the status panel and the menu tick.
    Form1->Permanente = "1";
    Form3->CheckBox1->setChecked(false);
    Form3->BitBtn1->click();
    EXPECT_EQ(Clave("Mantener"), "0");
    EXPECT_EQ(Form1->Permanente, "0");
    EXPECT_EQ(Form1->PanelTexto(7), "Comentario: OFF");
    EXPECT_FALSE(Form1->ActivarComentario1->isChecked());
}

TEST_F(EstacionTest, TheWindowIsLeftOnlyThroughASave)
{
    // In a Qt dialog Escape ends in reject() while the title bar button ends in close(), so both
    // roads are tried.
    Form3->reject();
    EXPECT_TRUE(Form3->isVisible());
    Form3->close();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_FALSE(Form3->BitBtn2->isVisible());
}

// ---------------------------------------------------------------- Promotion

TEST(Deletreo, IcaoAndColloquialAlphabets)
{
    // The slash has no word but keeps its place between two separators, hence the double space
    // after UNO. A space stands for itself between two separators, which makes the three spaces in
    // "a b" below.
    EXPECT_EQ(SpellICAO("EA1/XY"), "\"ECHO ALFA UNO  XRAY YANKY\"");
    EXPECT_EQ(SpellICAO("f"), "\"FOXTROT\"");
    EXPECT_EQ(SpellICAO(""), "\"\"");
    EXPECT_EQ(SpellICAO("a b"), "\"ALFA   BRAVO\"");
    EXPECT_EQ(SpellColloquial("JR"), "\"JAPÓN RADIO\"");
    EXPECT_EQ(SpellColloquial("ñ0"), "\"ÑOÑO CERO\"");
    // A character without a word in the alphabet adds nothing, but the quotes are still written,
    // as for empty input.
    EXPECT_EQ(SpellColloquial("É"), "\"\"");
}

TEST(MacroPromocion, TagsReplacedInOrderInAnyCase)
{
    DatosPromo d;
    d.miIndicativo = "EA1URA";
    d.suIndicativo = "EA1/XY";
    d.operador = "ANA";
    EXPECT_EQ(ExpandPromoMacro("<call> de <MYCALL>", d),
              "\"ECHO ALFA UNO  XRAY YANKY\" de \"ECHO ALFA UNO UNIFORM ROMEO ALFA\"");
    // The tags that spell give quoted words and the others give the plain value: <NOMBRE> spells
    // the same operator name that <OPERADOR> inserts as it is.
    EXPECT_EQ(ExpandPromoMacro("SOY <OPERADOR>, <NOMBRE>. <SUINDI> DE <MIINDI> <Call>", d),
              "SOY ANA, \"ALFA NOVEMBER ALFA\". EA1/XY DE EA1URA \"ECHO ALFA UNO  XRAY YANKY\"");
    d.icao = false;
    d.suIndicativo.clear();
    // With no callsign the spelled <CALL> still leaves its pair of quotes, while the plain
    // <SUINDI> leaves nothing between the bars.
    EXPECT_EQ(ExpandPromoMacro("<CALL>|<SUINDI>|<NOMBRE>", d), "\"\"||\"ALFA NOVEMBER ALFA\"");
}

// Derived from ProgramaTest so that each test calls Arrancar itself and can put its files in place
// beforehand.
class PromocionTest : public ProgramaTest
{
};

TEST_F(PromocionTest, PanelStartsCollapsedWithBuiltInMacrosWhenNoDefaultFile)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    EXPECT_TRUE(Form8->Plegado());
    EXPECT_EQ(Form8->width(), TForm8::kAnchoPlegado);
    EXPECT_EQ(Form8->Button[1]->text(), "CQ");
    EXPECT_EQ(Form8->Button[7]->text(), "Personal 3");
    EXPECT_EQ(Form8->Edit[8]->text(), "Edit8");
    EXPECT_TRUE(ErrorLog().isEmpty());
    EXPECT_TRUE(Form1->UsarCdigoICAO1->isChecked());
    EXPECT_FALSE(Form1->PromocinRadio1->isEnabled());

    // A label edit shows on its button only after "Aplicar".
    Form8->Button11->click();
    EXPECT_EQ(Form8->Button11->text(), "Aplicar");
    EXPECT_EQ(Form8->width(), TForm8::kAnchoDesplegado);
    // Edits 1 to 7 hold the macro texts and 8 to 14 the captions, so Edit[9] belongs to Button[2]
    // (9 - 7).
    Form8->Edit[9]->setText("SALUDO");
    EXPECT_EQ(Form8->Button[2]->text(), "Responder");
    Form8->Button11->click();
    EXPECT_EQ(Form8->Button11->text(), "Config.");
    EXPECT_EQ(Form8->Button[2]->text(), "SALUDO");
}

TEST_F(PromocionTest, DefaultFileIsReadAtCreationAndMacroButtonsFillTheScreen)
{
    ConfigCompleta();
    QStringList lineas;
    for (int i = 1; i <= 7; ++i)
        lineas << QString("MACRO %1 <CALL>").arg(i);
    for (int i = 1; i <= 7; ++i)
        lineas << QString("Botón %1").arg(i);
    orvtest::WriteAll(home.file("escuela.pmz"), orv::ToCp1252(orv::JoinLinesCrLf(lineas)));
    ASSERT_TRUE(Arrancar());
    EXPECT_EQ(Form8->Button[7]->text(), "Botón 7");
    Form1->Edit1->setText("EA1");
    Form1->UsarCdigoColoquial1->trigger();
    // The macro is expanded on the click, with the callsign and alphabet of that moment: the
    // colloquial choice gives ECO where ICAO gives ECHO.
    Form8->Button[3]->click();
    EXPECT_EQ(Form7->Label1->text(), "MACRO 3 \"ECO ALFA UNO\"");
}

TEST_F(PromocionTest, SaveAndOpenRoundTripKeepsTextsLabelsAndEncoding)
{
    ConfigCompleta();
    // A UTF-8 file with its mark is written back the same way.
    QStringList lineas;
    // Windows-1252 has no ✓, so a save that fell back to that encoding would not match the
    // expected bytes.
    for (int i = 1; i <= 14; ++i)
        lineas << QString("línea %1 ✓").arg(i);
    orvtest::WriteAll(home.file("utf8.pmz"),
                      orv::EncodeText(orv::JoinLinesCrLf(lineas), orv::TextEncoding::Utf8Bom));
    ASSERT_TRUE(Arrancar());
    archivoElegido = home.file("utf8.pmz");
    Form8->Button9->click();
    EXPECT_EQ(Form8->Edit[14]->text(), "línea 14 ✓");
    EXPECT_EQ(Form8->Button[1]->text(), "línea 8 ✓");
    Form8->Edit[2]->setText("OTRO TEXTO");
    archivoElegido = home.file("copia.pmz");
    Form8->Button8->click();
    // The list counts from 0 and the edits from 1, so this is the line of Edit[2].
    lineas[1] = "OTRO TEXTO";
    EXPECT_EQ(orvtest::ReadAll(archivoElegido),
              orv::EncodeText(orv::JoinLinesCrLf(lineas), orv::TextEncoding::Utf8Bom));

    // Overwritten so that the following open has something to restore; the chosen file is still
    // copia.pmz.
    Form8->Edit[2]->setText("cambiado");
    Form8->Button9->click();
    EXPECT_EQ(Form8->Edit[2]->text(), "OTRO TEXTO");
}

TEST_F(PromocionTest, ShortFileFillsWhatItHasAndKeepsTheCaptions)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    orvtest::WriteAll(home.file("corto.pmz"), "UNO\r\nDOS\r\nTRES\r\n");
    archivoElegido = home.file("corto.pmz");
    Form8->Button9->click();
    EXPECT_EQ(Form8->Edit[3]->text(), "TRES");
    // The three lines present are taken and the fields beyond them keep their built-in texts; the
    // shortage is only logged.
    EXPECT_EQ(Form8->Edit[4]->text(), "MUCHAS GRACIAS POR TU CONTACTO, 7-3 <CALL> DE <MYCALL>");
    EXPECT_EQ(Form8->Button[1]->text(), "CQ");
    EXPECT_TRUE(ErrorLog().contains("[std::runtime_error] Faltan l")) << ErrorLog().toStdString();
}
