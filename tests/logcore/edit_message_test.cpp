// The one EDITAR built from a contact's row: the key's fields always, the
// changed columns among those an edit can carry, the row, the old key and
// the counter, byte for byte; and which columns count as changed.
#include "logcore/edit_message.h"

#include <gtest/gtest.h>

namespace
{

GridRow Ejemplo()
{
    GridRow f(30);
    f[kColDistintivo] = "EA1ABC";
    f[kColUtc] = "07:09";
    f[kColFecha] = "2024/05/03";
    f[kColBanda] = "40M";
    f[kColModo] = "FT2";
    f[kColRstE] = "-10";
    f[kColFrecuencia] = "7.100";
    f[kColComentarios] = QString::fromUtf8("línea uno\\nlínea dos");
    f[kColQslInfo] = "VIA EA4ZZ";
    f[kColDxcc] = "Spain";
    return f;
}

} // namespace

TEST(MensajeEditar, CarriesTheKeyAndTheChangedColumnsByteForByte)
{
    EXPECT_EQ(MensajeEditarDeFila(Ejemplo(), 3, "EA1ABC|20240503|0709|40M|FT2",
                                  {kColFrecuencia, kColComentarios, kColQslInfo}, 7),
              QString::fromUtf8("<COMMAND:6>EDITAR <parameters:231><BAND:3>40M <CALL:6>EA1ABC <MODE:4>MFSK "
                                "<SUBMODE:3>FT2 <QSO_DATE:8>20240503 <TIME_ON:4>0709 <FREQ:5>7.100 "
                                "<COMMENT:20>línea uno\\nlínea dos <QSL_INFO:9>VIA EA4ZZ <ESTE:1>3 "
                                "<CLAVEOLD:28>EA1ABC|20240503|0709|40M|FT2 <EDICION:1>7 <EOR> "));
    // No counter, no changed column: the key's fields, the row and the key.
    const QString m = MensajeEditarDeFila(Ejemplo(), 12, "K", {});
    EXPECT_TRUE(m.endsWith("<TIME_ON:4>0709 <ESTE:2>12 <CLAVEOLD:1>K <EOR> ")) << m.toStdString();
}

TEST(MensajeEditar, ChangedColumnsAreTheEditableOnesThatDiffer)
{
    GridRow despues = Ejemplo();
    despues[kColQslEnv] = "Y";
    despues[kColDxcc] = "France"; // looked up by every station, never carried
    despues[kColUnix] = "1";      // worked out from the date and time
    despues[kColDistintivo] = "EA1ABD";
    GridRow corta = Ejemplo().mid(0, 10); // columns missing count as empty
    EXPECT_EQ(ColumnasCambiadas(Ejemplo(), despues), (QList<int>{kColDistintivo, kColQslEnv}));
    EXPECT_EQ(ColumnasCambiadas(corta, Ejemplo()),
              (QList<int>{kColFrecuencia, kColComentarios, kColQslInfo}));
    for (int c : ColumnasEditables())
        EXPECT_FALSE(EtiquetaDeColumna(c).isEmpty()) << c;
    EXPECT_TRUE(EtiquetaDeColumna(kColDxcc).isEmpty());
}
