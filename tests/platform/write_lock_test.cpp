// config.ini and credenciales.json, which every program of the folder
// rewrites whole: programs writing at once keep each other's keys, a lock
// another program keeps is waited for no longer than the bound and the
// write it stops is said and not done, and the window goes on running
// while it waits.
#include "platform/write_lock.h"

#include "platform/credentials.h"
#include "platform/settings_store.h"

#include "orv_test.h"
#include "other_program_writing.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using orvtest::ScopedEnv;

// The two stores, each driven through its own public call.
struct Almacen {
    const char *nombre;
    QString (*ruta)();
    bool (*grabar)(const QString &clave, const QString &valor);
    QString (*leer)(const QString &clave);
};

const Almacen kAlmacenes[] = {
    {"config.ini", RutaConfig, [](const QString &k, const QString &v) { return grabakey(QString(), k, v); },
     [](const QString &k) { return leekey(QString(), k); }},
    {"credenciales.json", orv::RutaSecretos, orv::GrabaSecreto, orv::LeeSecreto},
};

class EscrituraCompartida : public ::testing::Test
{
  protected:
    ScopedEnv backend{"ORV_SECRETS", QByteArray("file")};
    orvtest::TempHome home;
    void TearDown() override
    {
        orv::SetEsperaCerrojoParaPruebas(0);
        orv::SetAvisoEscritura(nullptr);
    }
};

// Another program in the middle of its write: it holds the lock.
class OtroProgramaEscribiendo
{
  public:
    explicit OtroProgramaEscribiendo(const QString &ruta)
    {
        fd_ = ::open(QFile::encodeName(orv::RutaCandadoEscritura(ruta)).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
            Terminar();
    }
    ~OtroProgramaEscribiendo() { Terminar(); }
    bool Escribiendo() const { return fd_ >= 0; }
    void Terminar()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// Rounds of programs started together, each storing a key of its own in
// both files: every key of every program is there afterwards.
TEST_F(EscrituraCompartida, ProgramsStoringAtOnceKeepEveryKey)
{
    for (const Almacen &a : kAlmacenes)
        ASSERT_TRUE(a.grabar(QStringLiteral("Previa"), QStringLiteral("antes"))) << a.nombre;
    constexpr int kRondas = 8, kProgramas = 20;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        pid_t hijos[kProgramas];
        for (int p = 0; p < kProgramas; ++p) {
            hijos[p] = ::fork();
            ASSERT_GE(hijos[p], 0);
            if (hijos[p] == 0) {
                int fallos = 0;
                for (const Almacen &a : kAlmacenes)
                    fallos +=
                        !a.grabar(QStringLiteral("R%1P%2").arg(ronda).arg(p), QStringLiteral("v%1").arg(p));
                ::_exit(fallos);
            }
        }
        for (const pid_t h : hijos) {
            int estado = 0;
            ASSERT_EQ(::waitpid(h, &estado, 0), h);
            EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "a write said it failed";
        }
    }
    for (const Almacen &a : kAlmacenes) {
        QStringList perdidas;
        for (int ronda = 0; ronda < kRondas; ++ronda)
            for (int p = 0; p < kProgramas; ++p)
                if (a.leer(QStringLiteral("R%1P%2").arg(ronda).arg(p)) != QStringLiteral("v%1").arg(p))
                    perdidas << QStringLiteral("R%1P%2").arg(ronda).arg(p);
        EXPECT_TRUE(perdidas.isEmpty()) << a.nombre << " lost " << perdidas.join(u' ').toStdString();
        EXPECT_EQ(a.leer(QStringLiteral("Previa")), QStringLiteral("antes")) << a.nombre;
    }
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden),
              QStringList());
}

// A lock kept past the bound: the write fails, the file stays as it was,
// and the operator is told which setting was not stored (never the
// secret's value).
TEST_F(EscrituraCompartida, ALockKeptTooLongStopsTheWriteAndIsSaid)
{
    QStringList avisos;
    orv::SetAvisoEscritura([&](const QString &t) { avisos << t; });
    orv::SetEsperaCerrojoParaPruebas(150);
    for (const Almacen &a : kAlmacenes) {
        SCOPED_TRACE(a.nombre);
        avisos.clear();
        ASSERT_TRUE(a.grabar(QStringLiteral("Guardada"), QStringLiteral("vieja")));
        const QByteArray antes = orvtest::ReadAll(a.ruta());
        {
            OtroProgramaEscribiendo otro(a.ruta());
            ASSERT_TRUE(otro.Escribiendo());
            EXPECT_FALSE(a.grabar(QStringLiteral("Guardada"), QStringLiteral("s3cr3t0")));
            EXPECT_FALSE(a.grabar(QStringLiteral("Nueva"), QStringLiteral("s3cr3t0")));
        }
        EXPECT_EQ(orvtest::ReadAll(a.ruta()), antes);
        EXPECT_EQ(a.leer(QStringLiteral("Guardada")), QStringLiteral("vieja"));
        QCoreApplication::processEvents();
        ASSERT_EQ(avisos.size(), 2);
        EXPECT_TRUE(avisos[1].contains(QStringLiteral("No se ha guardado"))) << avisos[1].toStdString();
        EXPECT_TRUE(avisos[1].contains(QStringLiteral("Nueva"))) << avisos[1].toStdString();
        EXPECT_TRUE(avisos[1].contains(QLatin1String(a.nombre))) << avisos[1].toStdString();
        const QByteArray errores = orvtest::ReadAll(home.file("Orv_error.log"));
        EXPECT_TRUE(errores.contains("No se ha guardado")) << errores.constData();
        EXPECT_FALSE(errores.contains("s3cr3t0"));
        // The lock given back: the next write stores.
        EXPECT_TRUE(a.grabar(QStringLiteral("Nueva"), QStringLiteral("dato")));
        EXPECT_EQ(a.leer(QStringLiteral("Nueva")), QStringLiteral("dato"));
    }
}

// On the window's thread the wait runs the window's events: another write
// that they start waits too, the other program ends its write meanwhile (a
// timer here), and both settings are then stored.
TEST_F(EscrituraCompartida, TheWindowRunsWhileAWriteWaitsForTheLock)
{
    orv::SetEsperaCerrojoParaPruebas(1500);
    for (const Almacen &a : kAlmacenes) {
        SCOPED_TRACE(a.nombre);
        OtroProgramaEscribiendo otro(a.ruta());
        ASSERT_TRUE(otro.Escribiendo());
        bool terminoAntes = false, grabado = false, grabadoDentro = false;
        QEventLoop ventana;
        QTimer::singleShot(0, &ventana, [&] {
            grabado = a.grabar(QStringLiteral("Clave"), QStringLiteral("valor"));
            ventana.quit();
        });
        QTimer::singleShot(50, &ventana, [&] {
            grabadoDentro = a.grabar(QStringLiteral("Otra"), QStringLiteral("dentro"));
        });
        QTimer::singleShot(150, &ventana, [&] {
            terminoAntes = !grabado && !grabadoDentro;
            otro.Terminar();
        });
        ventana.exec();
        EXPECT_TRUE(terminoAntes);
        EXPECT_TRUE(grabado);
        EXPECT_TRUE(grabadoDentro);
        EXPECT_EQ(a.leer(QStringLiteral("Clave")), QStringLiteral("valor"));
        EXPECT_EQ(a.leer(QStringLiteral("Otra")), QStringLiteral("dentro"));
    }
}

// While another program writes the file, a lock that may not wait (asked
// so, or asked without events inside a received message's dispatch) is
// tried once: it returns not taken while the other still holds it, and
// says the file is busy now. A wait with the window's events, and one
// outside a dispatch, still waits for the bound.
TEST_F(EscrituraCompartida, ALockThatMayNotWaitIsTriedOnce)
{
    struct Caso {
        const char *nombre;
        orv::TEsperaCerrojo espera;
        bool enDespacho;
        bool esperaAlLimite;
    };
    const Caso casos[] = {
        {"one try", orv::TEsperaCerrojo::Ninguna, false, false},
        {"no events, in a dispatch", orv::TEsperaCerrojo::SinEventos, true, false},
        {"no events, elsewhere", orv::TEsperaCerrojo::SinEventos, false, true},
        {"with events, in a dispatch", orv::TEsperaCerrojo::ConEventos, true, true},
    };
    const QString ruta = home.file("udp_en_espera.dat");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        // A wait that should not be would outlast the other's write.
        orv::SetEsperaCerrojoParaPruebas(c.esperaAlLimite ? 100 : 60000);
        orvtest::OtroProgramaConElCerrojo otro(ruta);
        ASSERT_TRUE(otro.Tiene());
        std::optional<orv::TSinEsperaDeCerrojos> despacho;
        if (c.enDespacho)
            despacho.emplace();
        const orv::TCerrojoEscritura cerrojo(ruta, c.espera);
        EXPECT_FALSE(cerrojo.Tomado());
        EXPECT_TRUE(otro.Tiene());
        EXPECT_TRUE(cerrojo.Motivo().startsWith("udp_en_espera.dat lo tiene bloqueado otro programa"))
            << cerrojo.Motivo().toStdString();
        EXPECT_EQ(cerrojo.Motivo().contains("desde hace más de"), c.esperaAlLimite)
            << cerrojo.Motivo().toStdString();
    }
    orv::SetEsperaCerrojoParaPruebas(0);
    EXPECT_TRUE(orv::TCerrojoEscritura(ruta, orv::TEsperaCerrojo::Ninguna).Tomado());
}

// The program's own background save may hold the lock when a received
// message's write tries it: the reason names this program, not another.
TEST_F(EscrituraCompartida, ALockThisProgramHoldsIsNotBlamedOnAnother)
{
    const QString ruta = home.file("udp_en_espera.dat");
    {
        const orv::TCerrojoEscritura propio(ruta, orv::TEsperaCerrojo::Ninguna);
        ASSERT_TRUE(propio.Tomado());
        std::thread([&] {
            const orv::TCerrojoEscritura otro(ruta, orv::TEsperaCerrojo::Ninguna);
            EXPECT_FALSE(otro.Tomado());
            EXPECT_EQ(otro.Motivo(),
                      "udp_en_espera.dat lo está escribiendo este mismo programa en este momento");
        }).join();
    }
    orvtest::OtroProgramaConElCerrojo otro(ruta);
    ASSERT_TRUE(otro.Tiene());
    const orv::TCerrojoEscritura cerrojo(ruta, orv::TEsperaCerrojo::Ninguna);
    EXPECT_TRUE(cerrojo.Motivo().startsWith("udp_en_espera.dat lo tiene bloqueado otro programa"))
        << cerrojo.Motivo().toStdString();
}

} // namespace
