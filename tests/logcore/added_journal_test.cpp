// The journal of added contacts: a contact the add confirmed is on disk,
// in the book or in its journal, whatever happens to the book's save; the
// next open puts back what the book lacks, and a write of the book that
// holds a contact takes it out of the journal.
#include "logcore/added_journal.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "logcore/unsaved_changes.h"
#include "orv_test.h"
#include "other_program_writing.h"
#include "platform/atomic_file.h"
#include "platform/damaged_lines.h"
#include "platform/write_lock.h"
#include "programs_at_once.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

GridRow Fila(const QString &numero, const QString &call, const QString &comentario = {})
{
    GridRow f(kLogColumns);
    f[kColNumeral] = numero;
    f[kColDistintivo] = call;
    f[kColFecha] = QStringLiteral("2024/03/06");
    f[kColUtc] = QStringLiteral("12:00");
    f[kColBanda] = QStringLiteral("20M");
    f[kColModo] = QStringLiteral("SSB");
    f[kColComentarios] = comentario;
    return f;
}

// The add's own steps: the row before the entry row, the journal, the save.
void Anadir(TStringGrid &g, const QString &lbk, const GridRow &f)
{
    const int r = g.RowCount() - 1;
    g.SetRowCount(g.RowCount() + 1);
    g.SetRowCells(r, f);
    g.SetCell(kColNumeral, g.RowCount() - 1, QStringLiteral(">>"));
    AnotarAltaEnDiario(lbk, f);
    Tguardando(g, lbk);
}

QStringList Llamadas(const TStringGrid &g)
{
    QStringList l;
    for (int r = 1; r <= g.RowCount() - 2; ++r)
        l << g.Cells(kColDistintivo, r);
    return l;
}

QStringList LlamadasEnDisco(const QString &lbk)
{
    TStringGrid g;
    return ReadLbkFile(lbk, g).ok ? Llamadas(g) : QStringList{QStringLiteral("(ilegible)")};
}

// The saves retry at once and their failures are told to no one; every
// hook is put back when the test ends.
struct Ganchos {
    Ganchos()
    {
        SetLogSaveSleepForTests([](int) {});
        SetAvisoGuardadoFallido([](const QString &) {});
    }
    ~Ganchos()
    {
        EsperarGuardadosPendientes(10000);
        // The failures told on the UI thread are heard here, not in the
        // next test.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        orv::SetAtomicWriteFaultForTests(nullptr);
        SetLogSaveSleepForTests(nullptr);
        SetAvisoGuardadoFallido(nullptr);
        SetBorradoAquiHook(nullptr);
    }
};

// The disk is full for the book's rewrite but the small journal fits: the
// program is killed before the space comes back. The next open puts the
// contact back, exactly as it was, and the first save that holds it
// empties the journal.
TEST(DiarioAltas, AContactWhoseSaveFailedComesBackAtTheNextOpen)
{
    orvtest::TempHome home;
    Ganchos ganchos;
    const QString lbk = home.file("NODO.lbk");
    TStringGrid g;
    PrepararRejillaLog(g);
    Anadir(g, lbk, Fila("00001", "EA1AAA"));
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    EXPECT_EQ(LlamadasEnDisco(lbk), QStringList{"EA1AAA"});
    EXPECT_FALSE(QFile::exists(RutaDiarioAltas(lbk))) << "on disk in the book: out of the journal";

    std::atomic<bool> lleno{true};
    orv::SetAtomicWriteFaultForTests([&](const QString &ruta) { return lleno.load() && ruta == lbk; });
    const GridRow nueva = Fila("00002", "EA2BBB", QStringLiteral("uno\\ndos\tÑ Ł | %"));
    Anadir(g, lbk, nueva);
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    EXPECT_EQ(LlamadasEnDisco(lbk), QStringList{"EA1AAA"});
    EXPECT_EQ(LeerDiarioAltas(lbk), QList<GridRow>{nueva});

    // Killed; started again once there is room: the book is read, and the
    // journal gives back what it lacks.
    lleno = false;
    TStringGrid otra;
    LoadStringGrid(otra, lbk, false);
    ASSERT_EQ(Llamadas(otra), QStringList{"EA1AAA"});
    EXPECT_EQ(RecuperarDiarioAltas(otra, lbk), QList<GridRow>{nueva});
    EXPECT_EQ(Llamadas(otra), (QStringList{"EA1AAA", "EA2BBB"}));
    EXPECT_EQ(otra.RowCells(2), nueva);
    EXPECT_EQ(otra.Cells(kColNumeral, 3), ">>");
    // Read again before it is saved: not put in twice.
    EXPECT_TRUE(RecuperarDiarioAltas(otra, lbk).isEmpty());
    EXPECT_EQ(Llamadas(otra).size(), 2);
    EXPECT_TRUE(QFile::exists(RutaDiarioAltas(lbk)));

    orv::SetAtomicWriteFaultForTests(nullptr);
    Tguardando(otra, lbk);
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    EXPECT_EQ(LlamadasEnDisco(lbk), (QStringList{"EA1AAA", "EA2BBB"}));
    EXPECT_FALSE(QFile::exists(RutaDiarioAltas(lbk)));
}

// What the journal does not bring back: a contact the book holds already,
// one deleted here after it was added, and anything of another book.
TEST(DiarioAltas, NothingTheBookHoldsOrThatWasDeletedHereComesBack)
{
    orvtest::TempHome home;
    Ganchos ganchos;
    const QString lbk = home.file("NODO.lbk");
    TStringGrid g;
    PrepararRejillaLog(g);
    SaveStringGrid(g, lbk);
    orv::SetAtomicWriteFaultForTests([&](const QString &ruta) { return ruta == lbk; });
    Anadir(g, lbk, Fila("00001", "EA1AAA"));
    Anadir(g, lbk, Fila("00002", "EA2BBB"));
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    orv::SetAtomicWriteFaultForTests(nullptr);
    SetBorradoAquiHook([](const QString &, const QString &clave) { return clave.startsWith("EA2BBB|"); });

    TStringGrid otra;
    LoadStringGrid(otra, lbk, false);
    EXPECT_EQ(RecuperarDiarioAltas(otra, lbk), QList<GridRow>{Fila("00001", "EA1AAA")});
    EXPECT_EQ(Llamadas(otra), QStringList{"EA1AAA"});
    TStringGrid vacia;
    PrepararRejillaLog(vacia);
    EXPECT_TRUE(RecuperarDiarioAltas(vacia, home.file("OTRO.lbk")).isEmpty());
}

// The journal's line of a row without escapes (plain cells).
QByteArray LineaSimple(const GridRow &f)
{
    return f.join(QLatin1Char('\t')).toUtf8();
}

// Orv_error.log (written in the ANSI code page).
QString Errores(const orvtest::TempHome &home)
{
    return QString::fromLatin1(orvtest::ReadAll(home.file("Orv_error.log")));
}

QStringList LlamadasDelDiario(const QString &lbk)
{
    QStringList l;
    for (const GridRow &f : LeerDiarioAltas(lbk))
        l << f.value(kColDistintivo);
    l.sort();
    return l;
}

// Two programs of one folder note contacts into the same book's journal
// (the one that held the book and was stopped, and the one that took it,
// or several at once): each change reads the file again under its lock,
// so none writes away another's contacts, and a save here takes out of it
// only the contacts this program noted.
TEST(DiarioAltas, ProgramsSharingTheFolderKeepEachOthersContacts)
{
    orvtest::TempHome home;
    Ganchos ganchos;
    const QString lbk = home.file("NODO.lbk");
    ASSERT_TRUE(AnotarAltaEnDiario(lbk, Fila("00001", "EA1AAA")));
    constexpr int kProgramas = 6, kAltas = 5;
    QStringList esperadas{"EA1AAA", "EA2BBB"};
    for (int p = 0; p < kProgramas; ++p)
        for (int a = 0; a < kAltas; ++a)
            esperadas << QStringLiteral("EA%1P%2").arg(a).arg(p);
    EXPECT_EQ(orvtest::EnProgramas(kProgramas,
                                   [&](int p) {
                                       int fallos = 0;
                                       for (int a = 0; a < kAltas; ++a)
                                           fallos += !AnotarAltaEnDiario(
                                               lbk, Fila("00009", QStringLiteral("EA%1P%2").arg(a).arg(p)));
                                       return fallos;
                                   }),
              0);
    ASSERT_TRUE(AnotarAltaEnDiario(lbk, Fila("00002", "EA2BBB")));
    esperadas.sort();
    EXPECT_EQ(LlamadasDelDiario(lbk), esperadas);

    // This program's book on disk holds its two: the others' stay, for the
    // next open of the book to put back.
    DiarioAltasGuardado(lbk, GuardadosPedidos() + 1, GridGeneration());
    esperadas.removeAll("EA1AAA");
    esperadas.removeAll("EA2BBB");
    EXPECT_EQ(LlamadasDelDiario(lbk), esperadas);
    TStringGrid g;
    PrepararRejillaLog(g);
    EXPECT_EQ(RecuperarDiarioAltas(g, lbk).size(), kProgramas * kAltas);
}

// Another program is writing the journal (its lock held, released only
// long after): the add inside a received message's dispatch, the retries
// and the book's save each try the lock once and return, and the contact
// waits in memory, said. Once the file is free the retry writes it beside
// the other program's, and the next write drops what the book holds.
TEST(DiarioAltas, NoWriteOfTheJournalFromADispatchARetryOrASaveWaitsForAnotherProgram)
{
    orvtest::TempHome home;
    Ganchos ganchos;
    orv::SetEsperaCerrojoParaPruebas(60000);
    struct Fin {
        ~Fin() { orv::SetEsperaCerrojoParaPruebas(0); }
    } fin;
    const QString lbk = home.file("NODO.lbk");
    ASSERT_EQ(orvtest::EnProgramas(
                  1, [&](int) { return AnotarAltaEnDiario(lbk, Fila("00009", "EA9OTRO")) ? 0 : 1; }),
              0);
    {
        orvtest::OtroProgramaConElCerrojo escribiendo(RutaDiarioAltas(lbk));
        ASSERT_TRUE(escribiendo.Tiene());
        QString error;
        {
            const orv::TSinEsperaDeCerrojos enDespacho;
            EXPECT_FALSE(AnotarAltaEnDiario(lbk, Fila("00001", "EA1AAA"), &error));
        }
        EXPECT_TRUE(escribiendo.Tiene()) << "the add waited for the lock";
        EXPECT_TRUE(error.contains("bloqueado otro programa")) << error.toStdString();
        EXPECT_EQ(AltasSoloEnMemoria(lbk), 1);
        EXPECT_FALSE(ReintentarDiarioAltas(lbk, &error));
        EXPECT_TRUE(escribiendo.Tiene()) << "the retry waited for the lock";
    }
    ASSERT_TRUE(ReintentarDiarioAltas(lbk));
    EXPECT_EQ(AltasSoloEnMemoria(lbk), 0);
    EXPECT_EQ(LlamadasDelDiario(lbk), (QStringList{"EA1AAA", "EA9OTRO"}));
    {
        // The book on disk holds EA1AAA now: the file keeps it until its
        // next write, which this save cannot make.
        orvtest::OtroProgramaConElCerrojo escribiendo(RutaDiarioAltas(lbk));
        DiarioAltasGuardado(lbk, GuardadosPedidos() + 1, GridGeneration());
        EXPECT_TRUE(escribiendo.Tiene()) << "the save waited for the lock";
        EXPECT_EQ(LlamadasDelDiario(lbk), (QStringList{"EA1AAA", "EA9OTRO"}));
    }
    ASSERT_TRUE(AnotarAltaEnDiario(lbk, Fila("00002", "EA2BBB")));
    EXPECT_EQ(LlamadasDelDiario(lbk), (QStringList{"EA2BBB", "EA9OTRO"}));
}

// A line of the journal that is no whole contact is kept aside, whole, in
// the file beside it, and said; while it cannot be kept aside it stays in
// the journal, which is not deleted though the book holds every contact.
TEST(DiarioAltas, ALineThatCannotBeReadIsKeptAsideNeverDropped)
{
    orvtest::TempHome home;
    Ganchos ganchos;
    const QString lbk = home.file("NODO.lbk");
    const QString diario = RutaDiarioAltas(lbk);
    const QString aparte = orv::RutaLineasDanadas(diario);
    const QByteArray rota = "00007\tEA7ROTA\t12:00 cortada";
    ASSERT_TRUE(orvtest::WriteAll(diario, LineaSimple(Fila("00001", "EA1AAA")) + "\r\n" + rota + "\r\n" +
                                              LineaSimple(Fila("00002", "EA2BBB")) + "\r\n"));

    orv::SetAtomicWriteFaultForTests([&](const QString &ruta) { return ruta == aparte; });
    TStringGrid g;
    PrepararRejillaLog(g);
    EXPECT_EQ(RecuperarDiarioAltas(g, lbk).size(), 2);
    EXPECT_EQ(Llamadas(g), (QStringList{"EA1AAA", "EA2BBB"}));
    DiarioAltasGuardado(lbk, GuardadosPedidos() + 1, GridGeneration());
    EXPECT_EQ(orvtest::ReadAll(diario), rota + "\r\n");
    EXPECT_FALSE(QFile::exists(aparte));
    EXPECT_TRUE(Errores(home).contains(".NODO.lbk.altas: 1 línea(s) ilegible(s) no se pudieron apartar"))
        << Errores(home).toStdString();

    // The next write keeps it aside; the journal then goes with its last
    // contact.
    orv::SetAtomicWriteFaultForTests(nullptr);
    ASSERT_TRUE(AnotarAltaEnDiario(lbk, Fila("00003", "EA3CCC")));
    EXPECT_EQ(orvtest::ReadAll(aparte), rota + "\r\n");
    EXPECT_EQ(LlamadasDelDiario(lbk), QStringList{"EA3CCC"});
    EXPECT_FALSE(orvtest::ReadAll(diario).contains("EA7ROTA"));
    EXPECT_TRUE(Errores(home).contains(
        ".NODO.lbk.altas: 1 línea(s) ilegible(s) apartada(s) en .NODO.lbk.altas.danadas"))
        << Errores(home).toStdString();
    DiarioAltasGuardado(lbk, GuardadosPedidos() + 1, GridGeneration());
    EXPECT_FALSE(QFile::exists(diario));
    EXPECT_EQ(orvtest::ReadAll(aparte), rota + "\r\n");
}

// Another station's contact took the number of a contact still in the
// journal (it never reached the book): the one put back takes the next
// free number, so no two contacts of the book share one.
TEST(DiarioAltas, AContactPutBackTakesTheNextFreeNumberWhenItsOwnWasTaken)
{
    orvtest::TempHome home;
    Ganchos ganchos;
    const QString lbk = home.file("NODO.lbk");
    ASSERT_TRUE(AnotarAltaEnDiario(lbk, Fila("00002", "EA2BBB")));
    ASSERT_TRUE(AnotarAltaEnDiario(lbk, Fila("00009", "EA4DDD")));
    TStringGrid g;
    PrepararRejillaLog(g);
    for (const GridRow &f : {Fila("00001", "EA1AAA"), Fila("2", "EA3CCC")}) {
        const int r = g.RowCount() - 1;
        g.SetRowCount(g.RowCount() + 1);
        g.SetRowCells(r, f);
    }
    // Written by the station that added EA3CCC, not by this program.
    ASSERT_TRUE(orv::WriteFileAtomic(lbk, EncodeLbk(g.Snapshot())));

    TStringGrid otra;
    LoadStringGrid(otra, lbk, false);
    const QList<GridRow> puestas = RecuperarDiarioAltas(otra, lbk);
    ASSERT_EQ(puestas.size(), 2);
    EXPECT_EQ(Llamadas(otra), (QStringList{"EA1AAA", "EA3CCC", "EA2BBB", "EA4DDD"}));
    EXPECT_EQ(otra.Cells(kColNumeral, 3), "00003") << "its 00002 is EA3CCC's";
    EXPECT_EQ(otra.Cells(kColNumeral, 4), "00009") << "a free number is kept";
    EXPECT_EQ(puestas[0].value(kColNumeral), "00003");
}

} // namespace
