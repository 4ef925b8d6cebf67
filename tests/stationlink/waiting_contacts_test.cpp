// The file of datagrams that wait for their book, shared by every program
// of one folder: none writes another's contacts away, and a line that
// cannot be read is kept aside, never dropped.
#include "orv_test.h"
#include "platform/atomic_file.h"
#include "platform/damaged_lines.h"
#include "platform/write_lock.h"
#include "programs_at_once.h"
#include "stationlink/waiting_contacts.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

QString Datagrama(const QString &call)
{
    return QStringLiteral("<CALL:%1>%2 <BAND:3>20M <MODE:3>SSB <EOR>").arg(call.size()).arg(call);
}

QStringList Llamadas(const QList<TContactoEnEspera> &lista)
{
    QStringList l;
    for (const TContactoEnEspera &c : lista)
        l << c.Texto.section('>', 1, 1).section(' ', 0, 0);
    l.sort();
    return l;
}

bool Anadir(TContactosEnEspera &espera, const QString &call, QString *id = nullptr)
{
    QString i, error;
    bool guardado = false;
    const bool hecho = espera.Anadir(QStringLiteral("logs/NODO.lbk"), Datagrama(call), &i, &guardado, &error);
    if (id)
        *id = i;
    return hecho;
}

QString Errores(const orvtest::TempHome &home)
{
    return QString::fromLatin1(orvtest::ReadAll(home.file("Orv_error.log")));
}

// Programs of one folder keep contacts for a book held elsewhere at the
// same moment, and this one keeps and adds its own meanwhile: every
// contact of every program is in the file afterwards, and taking one out
// takes out that one alone.
TEST(ContactosEnEspera, ProgramsSharingTheFolderKeepEachOthersContacts)
{
    orvtest::TempHome home;
    const QString ruta = home.file("udp_en_espera.dat");
    TContactosEnEspera nuestra(ruta);
    QString primero;
    ASSERT_TRUE(Anadir(nuestra, QStringLiteral("EA1AAA"), &primero));
    constexpr int kProgramas = 6, kAltas = 5;
    QStringList esperadas{"EA2BBB"};
    for (int p = 0; p < kProgramas; ++p)
        for (int a = 0; a < kAltas; ++a)
            esperadas << QStringLiteral("EA%1P%2").arg(a).arg(p);
    EXPECT_EQ(orvtest::EnProgramas(kProgramas,
                                   [&](int p) {
                                       TContactosEnEspera suya(ruta);
                                       int fallos = 0;
                                       for (int a = 0; a < kAltas; ++a)
                                           fallos += !Anadir(suya, QStringLiteral("EA%1P%2").arg(a).arg(p));
                                       return fallos;
                                   }),
              0);
    ASSERT_TRUE(Anadir(nuestra, QStringLiteral("EA2BBB")));
    QString error;
    ASSERT_TRUE(nuestra.Quitar(primero, &error)) << error.toStdString();
    esperadas.sort();
    EXPECT_EQ(Llamadas(nuestra.DelLibro(QStringLiteral("NODO.lbk"))), esperadas);
    EXPECT_EQ(Llamadas(TContactosEnEspera(ruta).DelLibro(QStringLiteral("NODO.lbk"))), esperadas);
    EXPECT_EQ(nuestra.Cuenta(), 1 + kProgramas * kAltas);
}

// A contact kept while another program holds the file's lock past the
// bound is never written without it: it waits in memory, said, and the
// next change that has the lock writes it beside what the others wrote.
TEST(ContactosEnEspera, WithoutTheLockAContactWaitsInMemoryAndIsWrittenWithTheNextChange)
{
    orvtest::TempHome home;
    orv::SetEsperaCerrojoParaPruebas(100);
    struct Fin {
        ~Fin() { orv::SetEsperaCerrojoParaPruebas(0); }
    } fin;
    const QString ruta = home.file("udp_en_espera.dat");
    TContactosEnEspera otra(ruta), nuestra(ruta);
    ASSERT_TRUE(Anadir(otra, QStringLiteral("EA9OTRO")));
    {
        // Another program writing the file: its lock, on a descriptor of
        // its own.
        const int fd = ::open(QFile::encodeName(orv::RutaCandadoEscritura(ruta)).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        QString id, error;
        bool guardado = false;
        EXPECT_FALSE(nuestra.Anadir(QStringLiteral("NODO.lbk"), Datagrama("EA1AAA"), &id, &guardado, &error));
        EXPECT_TRUE(guardado);
        EXPECT_TRUE(error.contains("bloqueado")) << error.toStdString();
        EXPECT_EQ(nuestra.Cuenta(), 2);
        EXPECT_EQ(Llamadas(otra.DelLibro(QStringLiteral("NODO.lbk"))), QStringList{"EA9OTRO"});
        ::close(fd);
    }
    ASSERT_TRUE(Anadir(nuestra, QStringLiteral("EA2BBB")));
    EXPECT_EQ(Llamadas(otra.DelLibro(QStringLiteral("NODO.lbk"))),
              (QStringList{"EA1AAA", "EA2BBB", "EA9OTRO"}));
}

// A line of the file that cannot be read is kept aside, whole, beside it,
// and said; while it cannot be kept aside it stays in the file, which is
// not deleted when its last contact leaves.
TEST(ContactosEnEspera, ALineThatCannotBeReadIsKeptAsideNeverDropped)
{
    orvtest::TempHome home;
    const QString ruta = home.file("udp_en_espera.dat");
    const QString aparte = orv::RutaLineasDanadas(ruta);
    const QByteArray rota = "9f1c|17000|NODO.lbk";
    TContactoEnEspera buena{QStringLiteral("a1"), 17000, QStringLiteral("NODO.lbk"), Datagrama("EA1AAA")};
    ASSERT_TRUE(orvtest::WriteAll(ruta, ContenidoEnEspera({buena}) + rota + "\r\n"));

    orv::SetAtomicWriteFaultForTests([&](const QString &r) { return r == aparte; });
    struct Fin {
        ~Fin() { orv::SetAtomicWriteFaultForTests(nullptr); }
    } fin;
    TContactosEnEspera espera(ruta);
    QString id, error;
    ASSERT_TRUE(Anadir(espera, QStringLiteral("EA2BBB"), &id));
    ASSERT_TRUE(espera.Quitar(id, &error)) << error.toStdString();
    ASSERT_TRUE(espera.Quitar(QStringLiteral("a1"), &error)) << error.toStdString();
    EXPECT_EQ(espera.Cuenta(), 0);
    EXPECT_EQ(orvtest::ReadAll(ruta), rota + "\r\n");
    EXPECT_FALSE(QFile::exists(aparte));
    EXPECT_TRUE(Errores(home).contains("udp_en_espera.dat: 1 línea(s) ilegible(s) no se pudieron apartar"))
        << Errores(home).toStdString();

    orv::SetAtomicWriteFaultForTests(nullptr);
    ASSERT_TRUE(Anadir(espera, QStringLiteral("EA3CCC"), &id));
    EXPECT_EQ(orvtest::ReadAll(aparte), rota + "\r\n");
    EXPECT_FALSE(orvtest::ReadAll(ruta).contains(rota));
    EXPECT_TRUE(Errores(home).contains(
        "udp_en_espera.dat: 1 línea(s) ilegible(s) apartada(s) en udp_en_espera.dat.danadas"))
        << Errores(home).toStdString();
    ASSERT_TRUE(espera.Quitar(id, &error));
    EXPECT_FALSE(QFile::exists(ruta));
    EXPECT_EQ(orvtest::ReadAll(aparte), rota + "\r\n");
}

} // namespace
