// Two real programs on one program folder (a launcher clicked twice): the
// first holds the log book, the second neither opens nor saves it and says
// so, and a program killed outright leaves the book free for the next.
#include "../stationlink/station_process.h"

#include <gtest/gtest.h>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

// The book NODO with one contact, so every program that has it open saves
// it whole when it closes.
bool PrepararConUnContacto(Estacion &e)
{
    return e.Preparar(nodetest::RedPropia() + "2") &&
           orvtest::WriteAll(
               e.home.file("logs/NODO.lbk"),
               fakelbk::Encode(fakelbk::LogWith({{"1", "EA1AAA", "20M", "SSB", "EA4NOD", "14.200"}})));
}

// The program started on the folder with the book NODO open (its API
// port listening).
::testing::AssertionResult AbreNodo(Estacion &e)
{
    if (!e.Arrancar({"--abrir", "NODO"}) || !e.Escucha(52001, 30000))
        return ::testing::AssertionFailure() << e.p.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

// A contact handed to the program, once it is in the contact file.
bool Anota(Estacion &e, const QString &call)
{
    return e.EnviarApi(call) && Esperar([&] { return e.Llamadas().contains(call); }, 30000);
}

// A second program started on the same folder.
struct Segundo {
    QProcess p;
    QByteArray err;
    ~Segundo()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    bool Arrancar(const Estacion &e)
    {
        p.setProcessEnvironment(orvtest::EntornoPrograma(e.home.path()));
        p.start(nodetest::Programa(), {"--abrir", "NODO"});
        return p.waitForStarted(10000);
    }
    bool Dice(const char *texto)
    {
        return Esperar(
            [&] {
                err += p.readAllStandardError();
                return err.contains(texto);
            },
            30000);
    }
};

TEST(DosProgramas, TheSecondOnTheSameFolderNeitherOpensNorSavesTheBookAndSaysSo)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a;
    ASSERT_TRUE(PrepararConUnContacto(a));
    ASSERT_TRUE(AbreNodo(a));

    Segundo b;
    ASSERT_TRUE(b.Arrancar(a));
    EXPECT_TRUE(b.Dice("no se pudo abrir el log \"NODO\": El log NODO está abierto en otro OrvDesktop"))
        << b.err.toStdString();

    ASSERT_TRUE(Anota(a, QStringLiteral("EA2BBB")));
    // The first closes, then the second: the second has nothing of the
    // book's to save over the first's additions.
    a.Parar();
    ::kill(pid_t(b.p.processId()), SIGTERM);
    ASSERT_TRUE(b.p.waitForFinished(30000));
    EXPECT_EQ(a.Llamadas(), (QStringList{"EA1AAA", "EA2BBB"}));
}

TEST(DosProgramas, AProgramKilledOutrightLeavesTheBookToTheNextStart)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a;
    ASSERT_TRUE(PrepararConUnContacto(a));
    ASSERT_TRUE(AbreNodo(a));
    ASSERT_TRUE(Anota(a, QStringLiteral("EA2BBB")));
    a.Parar(SIGKILL);

    // The next start on the folder opens the book and writes it.
    ASSERT_TRUE(AbreNodo(a));
    ASSERT_TRUE(Anota(a, QStringLiteral("EA3CCC")));
    a.Parar();
    EXPECT_EQ(a.Llamadas(), (QStringList{"EA1AAA", "EA2BBB", "EA3CCC"}));
    EXPECT_FALSE(a.p.readAllStandardError().contains("no se pudo abrir"));
}

} // namespace
