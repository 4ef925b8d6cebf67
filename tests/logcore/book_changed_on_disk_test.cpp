// A sync tool (or any program that takes no hold) changes the open book's
// contact file under the program: it puts its own copy in place (cp + mv)
// or writes over the file's bytes. The next save of either writer keeps
// what the file brought and adds this program's changes to it, the
// operator is told, and the grid takes the file's contacts too.
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"

#include "log_test_util.h"

#include "platform/atomic_file.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

using logtest::Column;
using logtest::FillLog;

struct Avisos {
    QList<TLibroCambiadoEnDisco> recibidos;
    Avisos()
    {
        SetLogSaveSleepForTests([](int) {});
        SetAvisoLibroCambiadoEnDisco([this](const TLibroCambiadoEnDisco &a) { recibidos << a; });
    }
    ~Avisos()
    {
        EXPECT_TRUE(EsperarGuardadosPendientes(10000));
        QCoreApplication::processEvents();
        SetAvisoLibroCambiadoEnDisco(nullptr);
        SetLogSaveSleepForTests(nullptr);
    }
    // Every write done and its notice heard.
    void Esperar()
    {
        ASSERT_TRUE(EsperarGuardadosPendientes(10000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

TStringGrid Leer(const QString &path)
{
    TStringGrid g;
    EXPECT_TRUE(ReadLbkFile(path, g).ok);
    return g;
}

// A book of one contact (EA1AAA) saved here.
TStringGrid LibroGuardado(const QString &lbk)
{
    TStringGrid g;
    FillLog(g, {{{kColNumeral, "00001"}, {kColDistintivo, "EA1AAA"}}});
    SaveStringGrid(g, lbk);
    return g;
}

// How the other tool puts its copy there.
enum class Via { CopiaYRenombra, EscribeEncima };

void PonerCopia(const QString &path, const QByteArray &bytes, Via via)
{
    if (via == Via::CopiaYRenombra) {
        ASSERT_TRUE(orv::WriteFileAtomic(path, bytes));
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(f.resize(bytes.size()));
}

} // namespace

// The book is read here; here a contact is added, one edited and one
// deleted; meanwhile another station's contact arrives in the file with the
// number the added one has. The save keeps the file's contact, the change
// and the deletion made here, and gives the added contact the next free
// number; the grid takes the file's contact, and the next save writes the
// grid as it is.
TEST(LibroCambiadoEnDisco, TheFileOnDiskIsAddedToNeverWrittenOver)
{
    for (const Via via : {Via::CopiaYRenombra, Via::EscribeEncima}) {
        for (const bool enSegundoPlano : {true, false}) {
            SCOPED_TRACE(testing::Message() << "via " << int(via) << " background " << enSegundoPlano);
            orvtest::TempHome home;
            Avisos avisos;
            const QString lbk = home.file("NODO.lbk");
            TStringGrid suyo;
            FillLog(suyo, {{{kColNumeral, "00001"}, {kColDistintivo, "EA1AAA"}, {kColBanda, "20M"}},
                           {{kColNumeral, "00002"}, {kColDistintivo, "EA3CCC"}, {kColBanda, "40M"}}});
            ASSERT_TRUE(orv::WriteFileAtomic(lbk, EncodeLbk(suyo.Snapshot())));
            TStringGrid g;
            LoadStringGrid(g, lbk, false);

            g.SetRowCount(g.RowCount() + 1);
            g.SetCell(kColNumeral, 3, "00003");
            g.SetCell(kColDistintivo, 3, "EA2BBB");
            g.SetCell(kColBanda, 3, "20M");
            g.SetCell(kColNumeral, 4, ">>");
            g.SetCell(kColComentarios, 2, "editado aquí");
            DeleteRow(g, 1);

            suyo.SetRowCount(suyo.RowCount() + 1);
            suyo.SetCell(kColNumeral, 3, "00003");
            suyo.SetCell(kColDistintivo, 3, "EA9ZZZ");
            suyo.SetCell(kColBanda, 3, "15M");
            suyo.SetCell(kColNumeral, 4, ">>");
            PonerCopia(lbk, EncodeLbk(suyo.Snapshot()), via);

            if (enSegundoPlano)
                Tguardando(g, lbk);
            else
                SaveStringGrid(g, lbk);
            avisos.Esperar();
            const TStringGrid enDisco = Leer(lbk);
            EXPECT_EQ(Column(enDisco, kColDistintivo), (QStringList{"EA3CCC", "EA2BBB", "EA9ZZZ"}));
            EXPECT_EQ(Column(enDisco, kColNumeral), (QStringList{"00002", "00004", "00003"}));
            EXPECT_EQ(enDisco.Cells(kColComentarios, 1), "editado aquí");

            ASSERT_EQ(avisos.recibidos.size(), 1);
            const TLibroCambiadoEnDisco &a = avisos.recibidos.at(0);
            EXPECT_TRUE(
                a.texto.startsWith("El log NODO ha cambiado en el disco mientras estaba abierto aquí"))
                << a.texto.toStdString();
            EXPECT_TRUE(a.texto.contains("Contactos que traía el fichero, ahora también aquí:\n- EA9ZZZ 15M"))
                << a.texto.toStdString();
            EXPECT_TRUE(AbsorberLibroCambiado(g, a));
            EXPECT_EQ(Column(g, kColDistintivo), Column(enDisco, kColDistintivo));
            EXPECT_EQ(Column(g, kColNumeral), Column(enDisco, kColNumeral));
            EXPECT_EQ(g.Cells(kColNumeral, g.RowCount() - 1), ">>");

            // The grid has what the file has: the next save is a plain one.
            avisos.recibidos.clear();
            g.SetCell(kColComentarios, 3, "después");
            Tguardando(g, lbk);
            avisos.Esperar();
            EXPECT_TRUE(avisos.recibidos.isEmpty());
            EXPECT_EQ(Column(Leer(lbk), kColComentarios), (QStringList{"editado aquí", "", "después"}));
        }
    }
}

// A copy of the grid taken before the grid took the file's contacts is
// written with them still: no save writes over what the file brought.
TEST(LibroCambiadoEnDisco, ACopyTakenBeforeTheGridTookTheFilesContactsKeepsThem)
{
    orvtest::TempHome home;
    Avisos avisos;
    const QString lbk = home.file("NODO.lbk");
    TStringGrid g = LibroGuardado(lbk);
    TStringGrid suyo = g;
    suyo.SetRowCount(suyo.RowCount() + 1);
    suyo.SetCell(kColNumeral, 2, "00002");
    suyo.SetCell(kColDistintivo, 2, "EA9ZZZ");
    suyo.SetCell(kColNumeral, 3, ">>");
    PonerCopia(lbk, EncodeLbk(suyo.Snapshot()), Via::CopiaYRenombra);

    g.SetCell(kColComentarios, 1, "uno");
    SaveStringGrid(g, lbk);
    g.SetCell(kColComentarios, 1, "dos");
    SaveStringGrid(g, lbk); // before the notice reaches the grid
    avisos.Esperar();
    EXPECT_EQ(Column(Leer(lbk), kColDistintivo), (QStringList{"EA1AAA", "EA9ZZZ"}));
    EXPECT_EQ(Leer(lbk).Cells(kColComentarios, 1), "dos");
    ASSERT_FALSE(avisos.recibidos.isEmpty());
    EXPECT_FALSE(avisos.recibidos.at(0).texto.isEmpty());
    for (const TLibroCambiadoEnDisco &a : std::as_const(avisos.recibidos))
        AbsorberLibroCambiado(g, a);
    EXPECT_EQ(Column(g, kColDistintivo), (QStringList{"EA1AAA", "EA9ZZZ"}));
}

// What cannot be told apart is not written over: a changed file that is no
// contact file refuses the save and says so; the same bytes put back (a
// copy of the file as it was) are no change at all.
TEST(LibroCambiadoEnDisco, AnUnreadableChangeRefusesTheSaveAndTheSameBytesAreNoChange)
{
    orvtest::TempHome home;
    Avisos avisos;
    const QString lbk = home.file("NODO.lbk");
    TStringGrid g = LibroGuardado(lbk);

    const QByteArray igual = orvtest::ReadAll(lbk);
    PonerCopia(lbk, igual, Via::CopiaYRenombra);
    g.SetCell(kColComentarios, 1, "uno");
    SaveStringGrid(g, lbk);
    avisos.Esperar();
    EXPECT_TRUE(avisos.recibidos.isEmpty());
    EXPECT_EQ(Leer(lbk).Cells(kColComentarios, 1), "uno");

    PonerCopia(lbk, QByteArray("sin sentido\r\n"), Via::EscribeEncima);
    try {
        SaveStringGrid(g, lbk);
        ADD_FAILURE() << "a file that is no contact file was written over";
    } catch (const LogFileError &e) {
        EXPECT_TRUE(e.message().contains("no es un log legible")) << e.message().toStdString();
    }
    EXPECT_EQ(orvtest::ReadAll(lbk), QByteArray("sin sentido\r\n"));
}
