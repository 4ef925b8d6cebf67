// The card layout file: both forms, the line order, the fillers, reading
// flags, indexes and encodings, and reads that stop early.
#include "qsl_test_util.h"

#include "platform/atomic_file.h"
#include "qslprint/card_layout.h"
#include "qslprint/card_view.h"

namespace
{

// A layout whose every field differs from the design defaults.
TDisenoTarjeta Ejemplo()
{
    TDisenoTarjeta d;
    // Each item gets numbers of its own from its index, so a line written in the wrong place
    // shows: item 3 gets vertical 13, horizontal 106 and, being odd, is hidden.
    for (int i = 0; i < kElementosTarjeta; ++i) {
        TCampoTarjeta &c = d.*CampoDeElemento(ElementoTarjeta(i));
        c.Vertical = 10 + i;
        c.Horizontal = 100 + 2 * i;
        c.Mostrar = i % 2 == 0;
    }
    d.Personalizado2 = {120, 35, true};
    d.MiIndicativo.Horizontal = -4;
    d.ImagenQSL = QStringLiteral("/home/ea4xyz/QSL escaneada.jpg");
    d.TamanoMiIndicativo = 14;
    d.TamanoResto = 9;
    d.TipoLetra = 2;
    d.Negrita = true;
    d.TextoNota1 = QStringLiteral("73 y buenos DX");
    d.AnchoNota1 = 250;
    d.TamanoNota1 = 7;
    d.TextoNota2 = QStringLiteral("Gracias por el QSO");
    d.AnchoNota2 = 180;
    d.TamanoNota2 = 6;
    d.TextoPersonalizado1 = QStringLiteral("País");
    d.TextoPersonalizado2 = QStringLiteral("Dirección 2");
    d.TextoPersonalizado3 = QStringLiteral("C.P.");
    d.ImagenY = -3;
    d.ImagenX = 5;
    d.TamanoQSL = 1;
    d.TamanoPara = 12;
    d.ColorLetra = 0;
    d.ModoEQSL = true;
    d.VentanaEditor = QPoint(30, 40);
    d.VentanaVista = QPoint(-1200, 50);
    return d;
}

class DisenoTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    QString Ruta(const char *nombre) const { return home.file(QLatin1String(nombre)); }
};

} // namespace

TEST_F(DisenoTest, BothFormsRoundTripAndWriteTheLinesInFileOrder)
{
    const TDisenoTarjeta d = Ejemplo();
    ASSERT_TRUE(GuardarDisenoTarjeta(d, Ruta("completo.prt"), FormaDiseno::Completa, kRellenoCerrar));
    TDisenoTarjeta leido;
    ASSERT_TRUE(LeerDisenoDeArchivo(leido, Ruta("completo.prt"), true));
    EXPECT_EQ(leido, d);

    const QByteArray bytes = orvtest::ReadAll(Ruta("completo.prt"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 74);
    EXPECT_EQ(bytes.count('\n'), 74) << "no lone line feeds";
    const QStringList l = qsltest::LineasArchivo(Ruta("completo.prt"));
    // Item 0: vertical 10, the horizontal -4 set after the loop, and -1 for a true flag.
    EXPECT_EQ(l.mid(0, 3), (QStringList{"10", "-4", "-1"}));
    EXPECT_EQ(l[36], "25") << "the checker's vertical position";
    EXPECT_EQ(l[37], QString(23, '.'));
    EXPECT_EQ(l[38], QString(23, '.'));
    EXPECT_EQ(l[39], d.ImagenQSL);
    EXPECT_EQ(l.mid(40, 4), (QStringList{"14", "9", "2", "-1"}));
    EXPECT_EQ(l.mid(50, 2), (QStringList{"130", "0"}));
    EXPECT_EQ(l.mid(56, 4), (QStringList{"35", "120", "Dirección 2", "-1"}))
        << "custom 2: horizontal, vertical, text";
    EXPECT_EQ(l.mid(64, 10), (QStringList{"-3", "5", "1", "12", "0", "-1", "30", "40", "-1200", "50"}));
    EXPECT_TRUE(bytes.contains("Pa\xEDs\r\n")) << "Windows-1252 without a byte-order mark";

    // The short form: 69 lines; read back it leaves the window positions and
    // the digital-card mode of the record it is read into.
    ASSERT_TRUE(GuardarDisenoTarjeta(d, Ruta("corto.prt"), FormaDiseno::Corta, kRellenoGuardar));
    EXPECT_EQ(orvtest::ReadAll(Ruta("corto.prt")).count("\r\n"), 69);
    // previo carries its own editor position and no preview position, so any value made up for the
    // five absent lines would show in the comparison.
    TDisenoTarjeta previo;
    previo.VentanaEditor = QPoint(1, 2);
    ASSERT_TRUE(LeerDisenoDeArchivo(previo, Ruta("corto.prt"), true));
    TDisenoTarjeta esperado = d;
    esperado.ModoEQSL = false;
    esperado.VentanaEditor = QPoint(1, 2);
    esperado.VentanaVista.reset();
    EXPECT_EQ(previo, esperado);
}

TEST_F(DisenoTest, EachWriterFillsLines37And38WithItsOwnFullStops)
{
    // The two filler lines carry no layout data; the number of full stops tells which action wrote
    // the file: save, close, choose a picture or print.
    const struct {
        RellenoDiseno relleno;
        int l37, l38;
    } casos[] = {{kRellenoGuardar, 26, 27},
                 {kRellenoCerrar, 23, 23},
                 {kRellenoSeleccionar, 21, 24},
                 {kRellenoImprimir, 28, 28}};
    for (const auto &c : casos) {
        const QStringList l = LineasDiseno(TDisenoTarjeta(), FormaDiseno::Corta, c.relleno);
        EXPECT_EQ(l[37], QString(c.l37, '.'));
        EXPECT_EQ(l[38], QString(c.l38, '.'));
    }
}

TEST_F(DisenoTest, ShortAfterFullAndFullAfterShortLeaveTheLastFormWritten)
{
    const QString ruta = RutaDisenoPorDefecto();
    EXPECT_EQ(ruta, home.file("kartelo.prt"));
    // Short, full, short: the last write must drop the five extra lines of the file it replaces,
    // 74 back to 69, or a later read would take up old window positions.
    ASSERT_TRUE(GuardarDisenoTarjeta(Ejemplo(), ruta, FormaDiseno::Corta, kRellenoGuardar));
    ASSERT_TRUE(GuardarDisenoTarjeta(Ejemplo(), ruta, FormaDiseno::Completa, kRellenoCerrar));
    EXPECT_EQ(qsltest::LineasArchivo(ruta).size(), 74);
    ASSERT_TRUE(GuardarDisenoTarjeta(Ejemplo(), ruta, FormaDiseno::Corta, kRellenoImprimir));
    EXPECT_EQ(qsltest::LineasArchivo(ruta).size(), 69);
}

TEST_F(DisenoTest, FlagsIndexesAndLongLinesAreReadAsTheFileFormatAllows)
{
    QStringList l = LineasDiseno(Ejemplo(), FormaDiseno::Completa, kRellenoCerrar);
    l[2] = "True";  // MiIndicativo.Mostrar
    l[5] = "fAlSe"; // Para.Mostrar
    l[8] = "7";     // Fecha.Mostrar: any number but 0
    l[42] = "5";    // TipoLetra outside its list
    l[66] = "-1";   // TamanoQSL: no selection
    l[68] = "3";    // ColorLetra outside its list
    l[44] = QString(5000, 'x');
    l[47] = ""; // an empty text is a text
    qsltest::EscribirLineas(Ruta("raro.prt"), l);
    TDisenoTarjeta d;
    ASSERT_TRUE(LeerDisenoDeArchivo(d, Ruta("raro.prt"), true));
    EXPECT_TRUE(d.MiIndicativo.Mostrar);
    EXPECT_FALSE(d.Para.Mostrar);
    EXPECT_TRUE(d.Fecha.Mostrar);
    EXPECT_EQ(d.TipoLetra, -1);
    EXPECT_EQ(d.TamanoQSL, -1);
    EXPECT_EQ(d.ColorLetra, -1);
    EXPECT_EQ(d.TextoNota1.size(), 4096);
    EXPECT_EQ(d.TextoNota2, "");
    // Writing normalises what was read: True becomes -1, and the indexes 5 and 3 come out as -1,
    // the value for no selection.
    const QStringList escrito = LineasDiseno(d, FormaDiseno::Corta, kRellenoGuardar);
    EXPECT_EQ(escrito[42], "-1");
    EXPECT_EQ(escrito[68], "-1");
    EXPECT_EQ(escrito[2], "-1");
}

TEST_F(DisenoTest, AByteOrderMarkIsHonouredAndKeptByLaterSaves)
{
    // The text is encoded by hand because the writer uses Windows-1252 for a layout that was not
    // read from a marked file.
    const QString texto = orv::JoinLinesCrLf(LineasDiseno(Ejemplo(), FormaDiseno::Corta, kRellenoGuardar));
    orvtest::WriteAll(Ruta("utf8.prt"), orv::EncodeText(texto, orv::TextEncoding::Utf8Bom));
    TDisenoTarjeta d;
    ASSERT_TRUE(LeerDisenoDeArchivo(d, Ruta("utf8.prt"), true));
    EXPECT_EQ(d.TextoPersonalizado1, "País");
    EXPECT_EQ(d.TextoPersonalizado2, "Dirección 2");
    // otra.prt is a new file, so the encoding must have travelled in the layout d itself.
    ASSERT_TRUE(GuardarDisenoTarjeta(d, Ruta("otra.prt"), FormaDiseno::Corta, kRellenoGuardar));
    const QByteArray bytes = orvtest::ReadAll(Ruta("otra.prt"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("Pa\xC3\xADs\r\n"));
}

TEST_F(DisenoTest, ALineBreakInATextCannotShiftTheLinesAfterIt)
{
    TDisenoTarjeta d = Ejemplo();
    // The CR LF pair and the lone line feed each become one space; written as they are, they would
    // push the later lines down by two.
    d.TextoNota1 = QStringLiteral("uno\r\ndos\ntres");
    ASSERT_TRUE(GuardarDisenoTarjeta(d, Ruta("nota.prt"), FormaDiseno::Completa, kRellenoCerrar));
    TDisenoTarjeta leido;
    ASSERT_TRUE(LeerDisenoDeArchivo(leido, Ruta("nota.prt"), true));
    EXPECT_EQ(leido.TextoNota1, "uno dos tres");
    // The width of note 1 is on the line right after its text, so it is the first to go wrong if
    // the lines shift.
    EXPECT_EQ(leido.AnchoNota1, d.AnchoNota1);
}

// A read that stops early leaves every field as it was, and names the file
// and the line.
TEST_F(DisenoTest, AReadThatStopsEarlyLeavesTheLayoutAsItWas)
{
    const QStringList completo = LineasDiseno(Ejemplo(), FormaDiseno::Completa, kRellenoCerrar);
    const struct {
        const char *caso;
        std::function<QStringList(QStringList)> cambio;
        int linea;
    } casos[] = {
        {"empty width of note 1",
         [](QStringList l) {
             l[45] = "";
             return l;
         },
         45},
        {"40 lines", [](QStringList l) { return l.mid(0, 40); }, 40},
        {"position not a number",
         [](QStringList l) {
             l[0] = "diez";
             return l;
         },
         0},
        {"flag not a flag",
         [](QStringList l) {
             l[43] = "quizá";
             return l;
         },
         43},
        {"empty file", [](QStringList) { return QStringList(); }, 0},
        {"colour index missing", [](QStringList l) { return l.mid(0, 68); }, 68},
    };
    for (const auto &c : casos) {
        qsltest::EscribirLineas(Ruta("roto.prt"), c.cambio(completo));
        TDisenoTarjeta d; // the design defaults
        ErrorLecturaDiseno error;
        EXPECT_FALSE(LeerDisenoDeArchivo(d, Ruta("roto.prt"), true, &error)) << c.caso;
        EXPECT_EQ(d, TDisenoTarjeta()) << c.caso;
        EXPECT_EQ(error.linea, c.linea) << c.caso;
        // falta means that there is no file at all; an empty file is there, and so counts as
        // damaged.
        EXPECT_FALSE(error.falta);
        EXPECT_TRUE(error.texto.contains("roto.prt")) << error.texto.toStdString();
    }

    TDisenoTarjeta d = Ejemplo();
    ErrorLecturaDiseno error;
    EXPECT_FALSE(LeerDisenoTarjeta(d, &error));
    EXPECT_TRUE(error.falta);
    EXPECT_EQ(d, Ejemplo());
}

TEST_F(DisenoTest, OptionalLinesStopSilentlyAndTakeAWindowPositionWhole)
{
    const TDisenoTarjeta base = Ejemplo();
    const QStringList completo = LineasDiseno(base, FormaDiseno::Completa, kRellenoCerrar);
    // Each value differs from the one in the file, so a kept value and a read one cannot be
    // confused.
    TDisenoTarjeta antes;
    antes.VentanaEditor = QPoint(7, 8);
    antes.VentanaVista = QPoint(9, 10);
    antes.ModoEQSL = false;

    // Only the editor's position: the preview's and the mode stay.
    qsltest::EscribirLineas(Ruta("a.prt"), completo.mid(0, 72));
    TDisenoTarjeta d = antes;
    ASSERT_TRUE(LeerDisenoDeArchivo(d, Ruta("a.prt"), true));
    EXPECT_EQ(d.VentanaEditor, QPoint(30, 40));
    EXPECT_EQ(d.VentanaVista, QPoint(9, 10));
    EXPECT_FALSE(d.ModoEQSL);

    // Half a position is no position.
    qsltest::EscribirLineas(Ruta("b.prt"), completo.mid(0, 71));
    d = antes;
    ASSERT_TRUE(LeerDisenoDeArchivo(d, Ruta("b.prt"), true));
    EXPECT_EQ(d.VentanaEditor, QPoint(7, 8));

    // Import ignores lines 69-73 even when present.
    d = antes;
    ASSERT_TRUE(GuardarDisenoTarjeta(base, Ruta("c.prt"), FormaDiseno::Completa, kRellenoCerrar));
    ASSERT_TRUE(ImportarDisenoTarjeta(d, Ruta("c.prt")));
    EXPECT_EQ(d.VentanaEditor, QPoint(7, 8));
    EXPECT_EQ(d.VentanaVista, QPoint(9, 10));
    EXPECT_FALSE(d.ModoEQSL);
    EXPECT_EQ(d.TextoNota2, base.TextoNota2);
}

TEST_F(DisenoTest, AFailedWriteKeepsTheOldFileAndSaysWhere)
{
    const QString ruta = RutaDisenoPorDefecto();
    ASSERT_TRUE(GuardarDisenoTarjeta(TDisenoTarjeta(), ruta, FormaDiseno::Completa, kRellenoCerrar));
    const QByteArray antes = orvtest::ReadAll(ruta);
    // Every write fails from here on. The layout offered is not the one in the file, so a file
    // touched before the failure would not match antes.
    orv::SetAtomicWriteFaultForTests([](const QString &) { return true; });
    QString error;
    EXPECT_FALSE(GuardarDisenoTarjeta(Ejemplo(), ruta, FormaDiseno::Corta, kRellenoGuardar, &error));
    // This fixture has no TearDown, so the global fault is cleared right away, before any check
    // can end the test.
    orv::SetAtomicWriteFaultForTests(nullptr);
    EXPECT_TRUE(error.contains(ruta)) << error.toStdString();
    EXPECT_EQ(orvtest::ReadAll(ruta), antes);
}
