// What the open grid holds and its contact file does not, as a book lost to
// another program tells it: contacts added, changed and deleted since the
// last write or read, by their key, a renumbering being no change.
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "logcore/qso_key.h"
#include "logcore/unsaved_changes.h"
#include "orv_test.h"
#include "platform/atomic_file.h"

#include <QFileInfo>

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

// A sync tool puts back an older copy of the book after this program had
// saved a contact added, an edit and a deletion: the list is made against
// the file as it is on disk now, so all three are named (the deletion by
// the note this program keeps of it), and a contact the file got from
// elsewhere is no deletion of this program's.
TEST(CambiosFueraDelFichero, AnOlderCopyPutBackLacksWhatThisProgramHadSaved)
{
    orvtest::TempHome home;
    const QString lbk = home.file("DIARIO.lbk");
    TStringGrid g;
    PrepararRejillaLog(g);
    g.SetRowCount(5);
    Contacto(g, 1, "EA1AAA", "20M");
    Contacto(g, 2, "EA2BBB", "40M");
    Contacto(g, 3, "EA3CCC", "15M");
    SaveStringGrid(g, lbk);
    const QByteArray viejo = orvtest::ReadAll(lbk);

    QStringList borradas;
    SetBorradoAquiHook([&](const QString &ruta, const QString &clave) {
        EXPECT_EQ(QFileInfo(ruta), QFileInfo(lbk));
        return borradas.contains(clave);
    });
    struct Quitar {
        ~Quitar() { SetBorradoAquiHook(nullptr); }
    } quitar;
    borradas << ClaveQSO(g, 1);
    DeleteRow(g, 1);
    g.SetCell(kColComentarios, 2, "nuevo");
    g.SetRowCount(g.RowCount() + 1);
    Contacto(g, g.RowCount() - 2, "EA4DDD", "20M");
    SaveStringGrid(g, lbk);
    EXPECT_TRUE(CambiosFueraDelFichero(g, lbk).isEmpty());

    // The older copy, with a contact another station added to it.
    TStringGrid otro;
    ASSERT_TRUE(orv::WriteFileAtomic(home.file("otro.lbk"), viejo));
    ASSERT_TRUE(ReadLbkFile(home.file("otro.lbk"), otro).ok);
    otro.SetRowCount(otro.RowCount() + 1);
    Contacto(otro, otro.RowCount() - 2, "EA9ZZZ", "10M");
    SaveStringGrid(otro, home.file("otro.lbk"));
    ASSERT_TRUE(orv::WriteFileAtomic(lbk, orvtest::ReadAll(home.file("otro.lbk"))));

    EXPECT_EQ(CambiosFueraDelFichero(g, lbk), (QStringList{"EA3CCC 2024/03/06 12:00 15M SSB: cambiado aquí",
                                                           "EA4DDD 2024/03/06 12:00 20M SSB: añadido aquí",
                                                           "EA1AAA 2024/03/06 12:00 20M SSB: borrado aquí"}));
    const QString texto = TextoLibroPerdido(g, lbk);
    EXPECT_FALSE(texto.contains("Todo lo que se cambió aquí está en el fichero")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("- EA4DDD 2024/03/06 12:00 20M SSB: añadido aquí")) << texto.toStdString();

    // A file that is gone holds nothing: every contact of the grid is named.
    ASSERT_TRUE(QFile::remove(lbk));
    EXPECT_EQ(CambiosFueraDelFichero(g, lbk).size(), 3);
}

} // namespace
