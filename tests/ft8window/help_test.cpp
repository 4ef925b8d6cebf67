// The help window and its text.
#include "ft8_fixture.h"

#include "ft8window/ft8_help.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace
{

// Checks the help text as plain data, then the dialog that shows it. The text is split into lines,
// and its headings, item forms and line lengths are tested one line at a time. The dialog is
// examined from a hook that runs while the help button's click is handled, so the test needs no
// user to close it.
TEST(AyudaFT8, SectionsInOrderWithTheirItemForm)
{
    const QStringList esperadas = {"PUESTA EN MARCHA",
                                   "RECEPCIÓN",
                                   "TRANSMISIÓN",
                                   "INDICADORES DE LA SECUENCIA",
                                   "MI TX Y RESPUESTAS",
                                   "LEYENDA DE COLORES",
                                   "MURO DE AGUA",
                                   "AJUSTES",
                                   "PC DE DOBLE NÚCLEO O POCA CAPACIDAD",
                                   "11 METROS (CB)",
                                   "SI NO TRANSMITE"};
    EXPECT_EQ(SeccionesAyudaFT8(), esperadas);
    const QString texto = TextoAyudaFT8();
    ASSERT_TRUE(texto.endsWith("\r\n73 de Orv Desktop\r\n"));
    // Finds a line feed without a carriage return before it, which the split below would leave
    // inside a line.
    EXPECT_FALSE(texto.contains(QRegularExpression("[^\r]\n")));
    const QStringList lineas = texto.split("\r\n");
    // Every heading stands alone, after an empty line (but the first).
    qsizetype desde = 0;
    // Each search begins after the previous heading. One that is missing or out of order gives -1,
    // which is below desde and stops the test.
    for (const QString &s : esperadas) {
        const qsizetype i = lineas.indexOf(s, desde);
        ASSERT_GE(i, desde) << s.toStdString();
        if (i > 0) {
            EXPECT_TRUE(lineas[i - 1].isEmpty()) << s.toStdString();
        }
        desde = i + 1;
    }
    EXPECT_EQ(lineas.filter(QRegularExpression("^  \\d\\. ")).size(), 5);
    for (const QString &l : lineas) {
        // Five spaces mark a continuation line: "  1. " is also five characters wide, so the
        // wrapped text lines up under a numbered step.
        const bool valida = l.isEmpty() || esperadas.contains(l) || l.startsWith("  • ") ||
                            l.startsWith("     ") || QRegularExpression("^  \\d\\. ").match(l).hasMatch() ||
                            l == "73 de Orv Desktop";
        EXPECT_TRUE(valida) << l.toStdString();
        EXPECT_LE(l.size(), 90) << l.toStdString();
    }
    EXPECT_TRUE(texto.contains("PSK Reporter"));
    EXPECT_FALSE(texto.contains("pskreporter.info"));
    for (const char *tecla : {"F5", "F6", "F7", "Orv_ft8.log", "27,265", "16384", "0,25 s"})
        EXPECT_TRUE(texto.contains(QLatin1String(tecla))) << tecla;
}

TEST_F(Ft8Test, HelpButtonShowsTheHelpWindow)
{
    VentanaPrueba &w = Crear();
    int vistas = 0;
    TForm59::SetAyudaHookForTests([&](QDialog &d) {
        ++vistas;
        EXPECT_EQ(d.windowTitle(), "Ayuda - Orv Desktop FT8 / FT4");
        EXPECT_EQ(d.size(), QSize(720, 580));
        EXPECT_EQ(d.minimumSize(), QSize(540, 380));
        EXPECT_EQ(d.parent(), &w);
        auto *memo = d.findChild<QPlainTextEdit *>("MemoAyuda");
        // Leaves only the lambda on failure; the test itself goes on after the click.
        ASSERT_NE(memo, nullptr);
        EXPECT_TRUE(memo->isReadOnly());
        // The editor returns its text with plain line feeds, unlike the source text.
        EXPECT_TRUE(memo->toPlainText().startsWith("PUESTA EN MARCHA\n"));
        EXPECT_EQ(memo->textCursor().position(), 0);
        auto *cerrar = d.findChild<QPushButton *>("ButtonCerrar");
        ASSERT_NE(cerrar, nullptr);
        EXPECT_EQ(cerrar->text(), "Cerrar");
        EXPECT_TRUE(cerrar->isDefault());
    });
    w.ButtonAyuda->click();
    // The hook is static and refers to local variables, so it is removed before they go.
    TForm59::SetAyudaHookForTests(nullptr);
    // Without this count, a hook that was not called would let the test pass with nothing checked.
    EXPECT_EQ(vistas, 1);
}

} // namespace
