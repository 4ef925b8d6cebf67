// What the open grid holds and its contact file does not, as a book lost to
// another program tells it: contacts added, changed and deleted since the
// last write or read, by their key, a renumbering being no change.
#include "logcore/log_save.h"
#include "logcore/unsaved_changes.h"
#include "orv_test.h"

#include <gtest/gtest.h>

namespace
{

void Contacto(TStringGrid &g, int fila, const QString &call, const QString &banda)
{
    g.SetCell(kColNumeral, fila, QString::number(fila));
    g.SetCell(kColDistintivo, fila, call);
    g.SetCell(kColFecha, fila, QStringLiteral("2024/03/06"));
    g.SetCell(kColUtc, fila, QStringLiteral("12:00"));
    g.SetCell(kColBanda, fila, banda);
    g.SetCell(kColModo, fila, QStringLiteral("SSB"));
}

TEST(CambiosFueraDelFichero, AddedChangedAndDeletedContactsByTheirKey)
{
    orvtest::TempHome home;
    const QString lbk = home.file("DIARIO.lbk");
    TStringGrid g;
    PrepararRejillaLog(g);
    EXPECT_TRUE(CambiosFueraDelFichero(g, lbk).isEmpty()) << "never written nor read here";
    g.SetRowCount(5);
    Contacto(g, 1, "EA1AAA", "20M");
    Contacto(g, 2, "EA2BBB", "40M");
    Contacto(g, 3, "EA3CCC", "15M");
    SaveStringGrid(g, lbk);
    g.SetCell(kColNumeral, 1, "00007"); // renumbered: no change of a contact
    EXPECT_TRUE(CambiosFueraDelFichero(g, lbk).isEmpty());

    g.SetCell(kColComentarios, 3, "nuevo");
    DeleteRow(g, 1);
    g.SetRowCount(g.RowCount() + 1);
    Contacto(g, g.RowCount() - 2, "EA4DDD", "20M");
    EXPECT_EQ(CambiosFueraDelFichero(g, lbk), (QStringList{"EA3CCC 2024/03/06 12:00 15M SSB: cambiado aquí",
                                                           "EA4DDD 2024/03/06 12:00 20M SSB: añadido aquí",
                                                           "EA1AAA 2024/03/06 12:00 20M SSB: borrado aquí"}));
    EXPECT_EQ(ListaCambios(CambiosFueraDelFichero(g, lbk), 2),
              "- EA3CCC 2024/03/06 12:00 15M SSB: cambiado aquí\n- EA4DDD 2024/03/06 12:00 20M SSB: añadido "
              "aquí\n... y 1 más");
    // Read again, the file is what the grid holds.
    LoadStringGrid(g, lbk, false);
    EXPECT_TRUE(CambiosFueraDelFichero(g, lbk).isEmpty());
}

} // namespace
