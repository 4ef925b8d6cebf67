// The master's file server under the machine's own curl and under our
// client, both on loopback: what it lists and serves, what it refuses
// (paths outside logs, uploads, wrong logins, an eleventh connection), and
// the download-and-open of the master's log book.
#include "orv_test.h"
#include "other_program_hold.h"

#include "logcore/book_lock.h"
#include "platform/credentials.h"
#include "platform/dialogs.h"
#include "stationlink/ftp_client.h"
#include "stationlink/ftp_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

struct Curl {
    int codigo = -1;
    QByteArray salida, errores;
};

class ServidorFTP : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QDir(home.path()).mkdir(QStringLiteral("logs"));
        ASSERT_TRUE(orvtest::WriteAll(home.file("logs/Concurso.lbk"), kContactos));
        ASSERT_TRUE(orvtest::WriteAll(home.file("logs/Concurso.lbh"), "cabecera\r\n"));
        ASSERT_TRUE(orvtest::WriteAll(home.file("logs/sync_tumbas.dat"), "tumbas\r\n"));
        ASSERT_TRUE(orvtest::WriteAll(home.file("diplomas.orv"), "DME\r\nIOTA\r\n"));
        ASSERT_TRUE(orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nOrvPass=x\r\n"));
        // Wrong logins are answered after a short wait here, so the cases of
        // refused accounts run quickly.
        TPlazosFTP plazos;
        plazos.retraso = 20;
        plazos.retrasoMax = 40;
        servidor.SetPlazos(plazos);
        QString error;
        ASSERT_TRUE(servidor.Activar(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
        ASSERT_NE(servidor.Puerto(), 0);
    }

    // The server started again with these limits.
    bool Rearrancar(const TPlazosFTP &plazos)
    {
        servidor.SetPlazos(plazos);
        QString error;
        return servidor.Activar(QHostAddress::LocalHost, 0, &error);
    }

    // A control connection from `desde` with its greeting read.
    std::unique_ptr<QTcpSocket> Conectar(QByteArray *saludo, const char *desde = "127.0.0.1") const
    {
        auto s = std::make_unique<QTcpSocket>();
        if (!s->bind(QHostAddress(QString::fromLatin1(desde)), 0))
            return nullptr;
        s->connectToHost(QHostAddress::LocalHost, servidor.Puerto());
        if (!s->waitForConnected(3000))
            return nullptr;
        *saludo = Linea(*s);
        return s;
    }
    static QByteArray Linea(QTcpSocket &s, int ms = 3000)
    {
        QByteArray r;
        while (!r.contains('\n') && (s.bytesAvailable() > 0 || s.waitForReadyRead(ms)))
            r += s.read(1);
        return r;
    }

    QString Url(const QString &ruta = QString()) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(servidor.Puerto()).arg(ruta);
    }

    Curl RunCurl(QStringList args, const QString &cuenta = QStringLiteral("orv:Tq4#nZpL")) const
    {
        args.prepend(QStringLiteral("10"));
        args.prepend(QStringLiteral("--max-time"));
        args.prepend(cuenta);
        args.prepend(QStringLiteral("--user"));
        args.prepend(QStringLiteral("-sS"));
        QProcess p;
        p.start(QStringLiteral("curl"), args);
        Curl r;
        if (!p.waitForFinished(20000))
            return r;
        r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.salida = p.readAllStandardOutput();
        r.errores = p.readAllStandardError();
        return r;
    }

    // RETR with the name sent exactly as given.
    Curl Retr(const QString &nombre, const QString &cuenta = QStringLiteral("orv:Tq4#nZpL")) const
    {
        return RunCurl({QStringLiteral("-v"), QStringLiteral("--path-as-is"), QStringLiteral("--ftp-method"),
                        QStringLiteral("nocwd"), Url(nombre)},
                       cuenta);
    }

    static constexpr const char *kContactos = "30\r\n2\r\n29\r\nEA4ABC\r\n";

    orvtest::ScopedEnv secretos{"ORV_SECRETS", QByteArray("file")};
    orvtest::TempHome home;
    TServidorFTP servidor;
};

TEST_F(ServidorFTP, ListsTheLogsFolderInDosStyleWhateverPathIsAsked)
{
    for (const QString &ruta : {QString(), QStringLiteral("otra/carpeta/"), QStringLiteral("../")}) {
        const Curl c = RunCurl({Url(ruta)});
        ASSERT_EQ(c.codigo, 0) << ruta.toStdString() << c.errores.toStdString();
        const QString l = QString::fromLatin1(c.salida);
        EXPECT_TRUE(l.contains(QRegularExpression(
            QStringLiteral("^\\d\\d-\\d\\d-\\d\\d  \\d\\d:\\d\\d[AP]M +19 Concurso\\.lbk\\r?$"),
            QRegularExpression::MultilineOption)))
            << l.toStdString();
        EXPECT_TRUE(l.contains(QStringLiteral("<DIR>          ..\n")) ||
                    l.contains(QStringLiteral("<DIR>          ..\r\n")));
        EXPECT_TRUE(l.contains(QStringLiteral("sync_tumbas.dat")));
        EXPECT_FALSE(l.contains(QStringLiteral("config.ini")));
    }
}

TEST_F(ServidorFTP, RetrServesTheLastNameComponentFromLogsOrTheAwardsFromTheProgramFolder)
{
    struct Caso {
        const char *pedido;
        const char *contenido; // null: refused
        const char *respuesta;
    };
    const Caso casos[] = {
        {"Concurso.lbk", kContactos, nullptr},
        {"CONCURSO.LBK", kContactos, nullptr},
        {"x/y\\Concurso.lbh", "cabecera\r\n", nullptr},
        {"logs/Diplomas.ORV", "DME\r\nIOTA\r\n", nullptr},
        {"sync_tumbas.dat", "tumbas\r\n", nullptr},
        {"../config.ini", nullptr, "550 File not found: config.ini"},
        {"/etc/passwd", nullptr, "550 File not found: passwd"},
        {"..", nullptr, "550 File not found: .."},
        {"falta.lbk", nullptr, "550 File not found: falta.lbk"},
    };
    for (const Caso &k : casos) {
        const Curl c = Retr(QString::fromLatin1(k.pedido));
        if (k.contenido) {
            EXPECT_EQ(c.codigo, 0) << k.pedido << c.errores.toStdString();
            EXPECT_EQ(c.salida, QByteArray(k.contenido)) << k.pedido;
        } else {
            EXPECT_NE(c.codigo, 0) << k.pedido;
            EXPECT_TRUE(c.errores.contains(k.respuesta)) << k.pedido << c.errores.toStdString();
            EXPECT_TRUE(c.salida.isEmpty()) << k.pedido;
        }
    }
}

TEST_F(ServidorFTP, OnlyTheOneAccountLogsInWithThePasswordInForce)
{
    struct Caso {
        const char *cuenta;
        bool entra;
    };
    const Caso casos[] = {
        {"orv:Tq4#nZpL", true}, {"ORV:Tq4#nZpL", true},      {"orv:tq4#nzpl", false},
        {"orv:", false},        {"anonymous:guest@", false}, {"otro:Tq4#nZpL", false},
    };
    for (const Caso &k : casos) {
        const Curl c = Retr(QStringLiteral("Concurso.lbk"), QString::fromLatin1(k.cuenta));
        EXPECT_EQ(c.codigo == 0, k.entra) << k.cuenta << c.errores.toStdString();
    }

    // The club sets its own secret: the old default no longer opens it, and
    // nor does the secret itself sent in clear, which no station sends.
    ASSERT_TRUE(orv::GrabaSecreto(QString::fromLatin1(kSecretoFTPEnlace), QStringLiteral("Otra-Clave9")));
    EXPECT_NE(Retr(QStringLiteral("Concurso.lbk")).codigo, 0);
    EXPECT_NE(Retr(QStringLiteral("Concurso.lbk"), QStringLiteral("orv:Otra-Clave9")).codigo, 0);
}

// On the club's own secret a login is the proof over a challenge of the
// server: a listener who saw one (or the challenge, or the secret's proof
// for another place) opens nothing with it, and the right one opens once.
TEST_F(ServidorFTP, ALoginProvesTheClubsSecretOverAFreshChallengeAndOpensOnce)
{
    const QString secreto = QStringLiteral("clave-€-del-club");
    ASSERT_TRUE(orv::GrabaSecreto(QString::fromLatin1(kSecretoFTPEnlace), secreto));
    const QString destino = DestinoFTP(QHostAddress::LocalHost, servidor.Puerto());
    const auto Reto = [](QTcpSocket &s) {
        s.write("USER orv\r\n");
        return RetoEnRespuesta331(QString::fromLatin1(Linea(s)));
    };
    const auto Pass = [](QTcpSocket &s, const QString &pass) {
        s.write("PASS " + pass.toUtf8() + "\r\n");
        return Linea(s, 5000);
    };

    QByteArray saludo;
    auto primera = Conectar(&saludo);
    ASSERT_TRUE(primera);
    EXPECT_TRUE(saludo.startsWith("220 Indy FTP Server ready.")) << saludo.data();
    const QString reto = Reto(*primera);
    ASSERT_EQ(reto.size(), 32);
    const QString vista = RespuestaLoginFTP(secreto, reto, destino);
    EXPECT_FALSE(vista.contains(secreto));
    EXPECT_TRUE(Pass(*primera, vista).startsWith("230"));

    auto otra = Conectar(&saludo, "127.0.0.2");
    ASSERT_TRUE(otra);
    const QString retoAjeno = Reto(*otra);
    const struct {
        const char *caso;
        std::function<QString(const QString &)> pass;
        bool entra;
    } casos[] = {
        {"the login a listener saw", [&](const QString &) { return vista; }, false},
        {"the secret in clear", [&](const QString &) { return secreto; }, false},
        {"the default password", [](const QString &) { return QString::fromLatin1(kClaveFTPEnlaceDef); },
         false},
        {"a proof of another secret",
         [&](const QString &r) { return RespuestaLoginFTP(QStringLiteral("otra-clave-9"), r, destino); },
         false},
        {"a proof for another place (a relay)",
         [&](const QString &r) { return RespuestaLoginFTP(secreto, r, QStringLiteral("127.0.0.9:31021")); },
         false},
        {"another address's challenge",
         [&](const QString &) { return RespuestaLoginFTP(secreto, retoAjeno, destino); }, false},
        {"its own", [&](const QString &r) { return RespuestaLoginFTP(secreto, r, destino); }, true},
    };
    for (const auto &k : casos) {
        auto s = Conectar(&saludo);
        ASSERT_TRUE(s);
        const QString r = Reto(*s);
        EXPECT_EQ(Pass(*s, k.pass(r)).startsWith("230"), k.entra) << k.caso;
    }

    // Our client proves the same secret (UTF-8 at both ends) and fetches.
    TOpcionesFTP o = OpcionesFTPEnlace();
    o.host = QStringLiteral("127.0.0.1");
    o.puerto = servidor.Puerto();
    QByteArray datos;
    QString error;
    TClienteFTP c(o);
    EXPECT_TRUE(c.DescargarDatos(QStringLiteral("Concurso.lbk"), &datos, &error)) << error.toStdString();
    EXPECT_EQ(datos, QByteArray(kContactos));
}

// The club changes its secret while the master runs: the next login takes
// the new one and no longer the old, and what fails is said in Spanish.
TEST_F(ServidorFTP, AChangedSecretCountsFromTheNextLoginAndFailuresAreSaidInSpanish)
{
    const auto Opciones = [&](quint16 puerto) {
        TOpcionesFTP o = OpcionesFTPEnlace();
        o.host = QStringLiteral("127.0.0.1");
        o.puerto = puerto;
        o.conexionMs = 10000;
        return o;
    };
    ASSERT_TRUE(orv::GrabaSecreto(QString::fromLatin1(kSecretoFTPEnlace), QStringLiteral("primera-clave-1")));
    const TOpcionesFTP vieja = Opciones(servidor.Puerto());
    QString error;
    QByteArray datos;
    EXPECT_TRUE(TClienteFTP(vieja).DescargarDatos(QStringLiteral("Concurso.lbh"), &datos, &error))
        << error.toStdString();

    ASSERT_TRUE(orv::GrabaSecreto(QString::fromLatin1(kSecretoFTPEnlace), QStringLiteral("segunda-clave-2")));
    EXPECT_TRUE(TClienteFTP(Opciones(servidor.Puerto()))
                    .DescargarDatos(QStringLiteral("Concurso.lbk"), &datos, &error))
        << error.toStdString();

    const struct {
        const char *caso;
        TOpcionesFTP o;
        const char *remoto;
        const char *dice;
    } fallos[] = {
        {"the old secret", vieja, "Concurso.lbk",
         "no acepta el acceso (530): la clave del club de esta estación "
         "no coincide con la del maestro"},
        {"a file it lacks", Opciones(servidor.Puerto()), "falta.lbk",
         "el maestro no tiene el fichero falta.lbk"},
        {"nobody listening", Opciones(1), "Concurso.lbk", "no se puede conectar con el servidor de ficheros"},
    };
    for (const auto &f : fallos) {
        TClienteFTP c(f.o);
        error.clear();
        EXPECT_FALSE(c.DescargarDatos(QString::fromLatin1(f.remoto), &datos, &error)) << f.caso;
        EXPECT_TRUE(error.contains(QString::fromUtf8(f.dice))) << f.caso << ": " << error.toStdString();
        for (const char *ingles :
             {"denied", "Access", "not found", "Failed", "failed", "Couldn't", "timed out"})
            EXPECT_FALSE(error.contains(QLatin1String(ingles))) << f.caso << ": " << error.toStdString();
    }
}

// The station still holds changes of the file that are not on disk: the
// download waits for them, and is refused when they do not come in time.
TEST_F(ServidorFTP, AFileGoesOutOnlyOnceTheStationsChangesOfItAreOnDisk)
{
    const auto enDisco = std::make_shared<std::atomic<bool>>(false);
    servidor.SetEnDisco([enDisco](const QString &) { return enDisco->load(); });
    TPlazosFTP plazos;
    plazos.enDisco = 300;
    ASSERT_TRUE(Rearrancar(plazos));
    const Curl refusado = Retr(QStringLiteral("Concurso.lbk"));
    EXPECT_NE(refusado.codigo, 0);
    EXPECT_TRUE(refusado.errores.contains("450")) << refusado.errores.toStdString();
    EXPECT_TRUE(refusado.salida.isEmpty());

    // The link's client tells that refusal from a file the station lacks;
    // a list whose first write failed (no file yet) is refused too.
    TOpcionesFTP o = OpcionesFTPEnlace();
    o.host = QStringLiteral("127.0.0.1");
    o.puerto = servidor.Puerto();
    const QString destino = home.file("bajado.dat");
    for (const bool guardado : {false, true}) {
        *enDisco = guardado;
        for (const char *lista : {"sync_tumbas.dat", "sync_realtas.dat"}) {
            TClienteFTP c(o);
            QString error;
            bool noExiste = true;
            const bool bajado = c.Descargar(QString::fromLatin1(lista), destino, &error, &noExiste);
            const bool existe = QFile::exists(home.file(QStringLiteral("logs/") + lista));
            EXPECT_EQ(bajado, guardado && existe) << lista << guardado;
            EXPECT_EQ(noExiste, guardado && !existe) << lista << guardado << error.toStdString();
        }
    }
    *enDisco = false;

    plazos.enDisco = 5000;
    ASSERT_TRUE(Rearrancar(plazos));
    std::thread guardado([enDisco] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        *enDisco = true;
    });
    const Curl servido = Retr(QStringLiteral("Concurso.lbk"));
    guardado.join();
    EXPECT_EQ(servido.codigo, 0) << servido.errores.toStdString();
    EXPECT_EQ(servido.salida, QByteArray(kContactos));
}

TEST_F(ServidorFTP, UploadsAndOtherWritesAreRefused)
{
    const QString local = home.file("subida.txt");
    ASSERT_TRUE(orvtest::WriteAll(local, "contenido ajeno"));
    for (const QString &destino : {QStringLiteral("config.ini"), QStringLiteral("x/nuevo.txt")}) {
        for (const QString &modo : {QStringLiteral("-T"), QStringLiteral("--append")}) {
            QStringList args{QStringLiteral("-v"),
                             QStringLiteral("--ftp-method"),
                             QStringLiteral("nocwd"),
                             QStringLiteral("-T"),
                             local,
                             Url(destino)};
            if (modo == QLatin1String("--append"))
                args.prepend(modo);
            const Curl c = RunCurl(args);
            EXPECT_NE(c.codigo, 0) << destino.toStdString();
            EXPECT_TRUE(c.errores.contains("550")) << c.errores.toStdString();
        }
    }
    EXPECT_EQ(orvtest::ReadAll(home.file("config.ini")), QByteArray("[section 1]\r\nOrvPass=x\r\n"));
    EXPECT_FALSE(QFile::exists(home.file("nuevo.txt")));
    EXPECT_FALSE(QFile::exists(home.file("logs/nuevo.txt")));
    // Deleting and renaming through quoted commands fare no better.
    const Curl c = RunCurl({QStringLiteral("-Q"), QStringLiteral("DELE Concurso.lbk"), Url()});
    EXPECT_NE(c.codigo, 0);
    EXPECT_TRUE(QFile::exists(home.file("logs/Concurso.lbk")));
}

TEST_F(ServidorFTP, TheFifthConnectionFromOneAddressAndTheEleventhInAllAreRefusedUntilOneCloses)
{
    std::vector<std::unique_ptr<QTcpSocket>> abiertas;
    auto Abrir = [&](const char *desde) -> QByteArray {
        QByteArray saludo;
        auto s = Conectar(&saludo, desde);
        if (s)
            abiertas.push_back(std::move(s));
        return saludo;
    };
    const QByteArray bienvenida("220 Indy FTP Server ready.\r\n");
    for (int i = 0; i < kMaxConexionesFTPPorDireccion; ++i)
        ASSERT_EQ(Abrir("127.0.0.1"), bienvenida) << i;
    // One machine's idle connections leave room for the others; its
    // refused reconnections leave one line in the link's trace, not one
    // each.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Abrir("127.0.0.1").startsWith("421")) << i;
    const QByteArray traza = orvtest::ReadAll(home.file("Orv_sync.log"));
    EXPECT_EQ(traza.count("demasiadas conexiones (4 desde 127.0.0.1)"), 1) << traza.toStdString();
    const char *otras[] = {"127.0.0.2", "127.0.0.3"};
    int n = kMaxConexionesFTPPorDireccion;
    for (int i = 0; n < kMaxConexionesFTP; ++i, ++n)
        ASSERT_EQ(Abrir(otras[i % 2]), bienvenida) << n;
    EXPECT_TRUE(Abrir("127.0.0.4").startsWith("421"));
    const Curl rechazado = Retr(QStringLiteral("Concurso.lbk"));
    EXPECT_NE(rechazado.codigo, 0);

    abiertas.front()->disconnectFromHost();
    if (abiertas.front()->state() != QAbstractSocket::UnconnectedState)
        abiertas.front()->waitForDisconnected(3000);
    for (int i = 0; i < 50 && servidor.Conexiones() >= kMaxConexionesFTP; ++i)
        QThread::msleep(20);
    EXPECT_EQ(Retr(QStringLiteral("Concurso.lbk")).codigo, 0);
}

TEST_F(ServidorFTP, IdleConnectionsAreClosedAndWrongLoginsAnsweredEverLater)
{
    TPlazosFTP plazos;
    plazos.login = 300;
    plazos.inactivo = 600;
    plazos.retraso = 60;
    plazos.retrasoMax = 150;
    ASSERT_TRUE(Rearrancar(plazos));

    // Never logged in, or logged in and then silent: closed.
    QByteArray saludo;
    auto sinLogin = Conectar(&saludo);
    auto inactiva = Conectar(&saludo);
    ASSERT_TRUE(sinLogin && inactiva);
    inactiva->write("USER orv\r\nPASS Tq4#nZpL\r\n");
    EXPECT_TRUE(Linea(*inactiva).startsWith("331"));
    EXPECT_TRUE(Linea(*inactiva).startsWith("230"));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(Linea(*sinLogin).startsWith("421"));
    sinLogin->waitForDisconnected(3000);
    EXPECT_EQ(sinLogin->state(), QAbstractSocket::UnconnectedState);
    // Commands keep a logged-in connection open past its login limit.
    for (int i = 0; i < 3; ++i) {
        QThread::msleep(200);
        inactiva->write("NOOP\r\n");
        EXPECT_TRUE(Linea(*inactiva).startsWith("200")) << i;
    }
    EXPECT_TRUE(Linea(*inactiva, 5000).startsWith("421"));
    inactiva->waitForDisconnected(3000);
    EXPECT_EQ(inactiva->state(), QAbstractSocket::UnconnectedState);

    // Each wrong password of an address waits longer, also over a new
    // connection, up to the limit; another address starts afresh; the right
    // password waits as long as a wrong one would have, then clears the
    // address.
    struct Caso {
        const char *desde;
        const char *clave;
        int esperaMinima;
        const char *respuesta;
    } casos[] = {
        {"127.0.0.1", "mala", 60, "530"},  {"127.0.0.1", "mala", 120, "530"},
        {"127.0.0.1", "mala", 150, "530"}, {"127.0.0.1", "mala", 150, "530"},
        {"127.0.0.2", "mala", 60, "530"},  {"127.0.0.1", "Tq4#nZpL", 150, "230"},
        {"127.0.0.1", "mala", 60, "530"},
    };
    for (const Caso &k : casos) {
        auto s = Conectar(&saludo, k.desde);
        ASSERT_TRUE(s);
        s->write(QByteArray("USER orv\r\nPASS ") + k.clave + "\r\n");
        ASSERT_TRUE(Linea(*s).startsWith("331"));
        t.restart();
        EXPECT_TRUE(Linea(*s, 5000).startsWith(k.respuesta)) << k.desde << " " << k.esperaMinima;
        EXPECT_GE(t.elapsed(), k.esperaMinima - 10) << k.desde << " " << k.esperaMinima;
    }
}

// A guesser that closes as soon as it has sent its guess, instead of
// waiting for the answer, still makes every later login of its address
// wait, the right one included; another address is answered at once.
TEST_F(ServidorFTP, GuessesSentWithoutWaitingForTheAnswerStillSlowEveryLoginOfTheAddress)
{
    TPlazosFTP plazos;
    plazos.retraso = 100;
    plazos.retrasoMax = 400;
    ASSERT_TRUE(Rearrancar(plazos));

    QByteArray saludo;
    for (int i = 0; i < 6; ++i) {
        auto s = Conectar(&saludo, "127.0.0.1");
        ASSERT_TRUE(s);
        s->write("USER orv\r\nPASS clave" + QByteArray::number(i) + "\r\n");
        ASSERT_TRUE(Linea(*s).startsWith("331")) << i;
        QThread::msleep(20);
        s->abort();
    }
    const struct {
        const char *desde;
        int esperaMinima;
    } casos[] = {{"127.0.0.2", 0}, {"127.0.0.1", plazos.retrasoMax}, {"127.0.0.1", 0}};
    for (const auto &k : casos) {
        auto s = Conectar(&saludo, k.desde);
        ASSERT_TRUE(s);
        s->write("USER orv\r\nPASS Tq4#nZpL\r\n");
        ASSERT_TRUE(Linea(*s).startsWith("331"));
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(Linea(*s, 5000).startsWith("230")) << k.desde;
        EXPECT_GE(t.elapsed(), k.esperaMinima - 10) << k.desde;
    }
}

// A stranger on the LAN holds every connection it can get without logging
// in: a known node still gets its copy at once, taking the place of one of
// them, and the stranger's connections are closed soon while the server is
// full.
TEST_F(ServidorFTP, AStrangersIdleConnectionsNeverKeepAKnownNodeFromItsCopy)
{
    ASSERT_TRUE(orvtest::WriteAll(home.file("config.ini"), "[section 1]\r\nNodosConocidos=127.0.0.2\r\n"));
    TPlazosFTP plazos;
    plazos.loginLleno = 500;
    ASSERT_TRUE(Rearrancar(plazos));

    std::vector<std::unique_ptr<QTcpSocket>> ajenas;
    int admitidas = 0;
    for (const char *desde : {"127.0.0.11", "127.0.0.12", "127.0.0.13"})
        for (int i = 0; i < kMaxConexionesFTPPorDireccion; ++i) {
            QByteArray saludo;
            auto s = Conectar(&saludo, desde);
            ASSERT_TRUE(s);
            admitidas += saludo.startsWith("220") ? 1 : 0;
            ajenas.push_back(std::move(s));
        }
    ASSERT_EQ(admitidas, kMaxConexionesFTP);

    const Curl c =
        RunCurl({QStringLiteral("--interface"), QStringLiteral("127.0.0.2"), QStringLiteral("--ftp-method"),
                 QStringLiteral("nocwd"), Url(QStringLiteral("Concurso.lbk"))});
    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
    EXPECT_EQ(c.salida, QByteArray(kContactos));

    // The stranger's newest connection is closed well before the usual 30 s.
    QTcpSocket &ultima = *ajenas[kMaxConexionesFTP - 1];
    EXPECT_TRUE(Linea(ultima, 5000).startsWith("421"));
}

TEST_F(ServidorFTP, PeersOutsideTheFilterAreTurnedAway)
{
    servidor.SetFiltroPeer([](const QHostAddress &) { return false; });
    QString error;
    ASSERT_TRUE(servidor.Activar(QHostAddress::LocalHost, 0, &error));
    EXPECT_NE(Retr(QStringLiteral("Concurso.lbk")).codigo, 0);

    // The default filter: own networks (loopback always) and known nodes.
    EXPECT_TRUE(TServidorFTP::PeerPermitido(QHostAddress(QStringLiteral("127.0.0.9"))));
    EXPECT_FALSE(TServidorFTP::PeerPermitido(QHostAddress(QStringLiteral("203.0.113.7"))));
    ASSERT_TRUE(orvtest::WriteAll(home.file("config.ini"),
                                  "[section 1]\r\nNodosConocidos=198.51.100.4|203.0.113.7\r\n"));
    EXPECT_TRUE(TServidorFTP::PeerPermitido(QHostAddress(QStringLiteral("203.0.113.7"))));
    EXPECT_TRUE(TServidorFTP::PeerPermitido(QHostAddress(QStringLiteral("::ffff:203.0.113.7"))));
}

TEST_F(ServidorFTP, ABusyPortIsReportedWithTheSystemsReason)
{
    TServidorFTP otro;
    QString error;
    EXPECT_FALSE(otro.Activar(QHostAddress::LocalHost, servidor.Puerto(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(otro.Activo());
}

TEST_F(ServidorFTP, OurClientFetchesSeveralFilesOverOneLoginAndSurvivesAMissingOne)
{
    TOpcionesFTP o = OpcionesFTPEnlace();
    o.host = QStringLiteral("127.0.0.1");
    o.puerto = servidor.Puerto();
    o.conexionMs = 10000;
    TClienteFTP c(o);
    QString error;
    ASSERT_TRUE(c.Conectar(&error)) << error.toStdString();
    const QString destino = home.file("bajado.lbk");
    ASSERT_TRUE(orvtest::WriteAll(destino, "viejo"));
    EXPECT_FALSE(c.Descargar(QStringLiteral("falta.lbk"), destino, &error));
    EXPECT_EQ(orvtest::ReadAll(destino), QByteArray("viejo")) << "a failed download keeps the old file";
    EXPECT_FALSE(QFile::exists(destino + ".descarga"));
    EXPECT_TRUE(c.Descargar(QStringLiteral("concurso.lbk"), destino, &error)) << error.toStdString();
    EXPECT_EQ(orvtest::ReadAll(destino), QByteArray(kContactos));
    QByteArray listado;
    EXPECT_TRUE(c.Listar(&listado, &error));
    EXPECT_TRUE(listado.contains("Concurso.lbh"));
    c.Desconectar();

    // The UI thread handles its events while the work runs elsewhere.
    bool tic = false;
    QTimer::singleShot(0, [&] { tic = true; });
    SinCongelar([] { QThread::msleep(150); });
    EXPECT_TRUE(tic);

    o.puerto = 1; // nobody listens there
    TClienteFTP nadie(o);
    EXPECT_FALSE(nadie.Conectar(&error));
    EXPECT_FALSE(error.isEmpty());
}

struct AnfitrionDescargaPrueba : TAnfitrionDescarga {
    QString host, remoto;
    QStringList hechos;
    QString HostFTP() override { return host; }
    void SetHostFTP(const QString &h) override { host = h; }
    QString NombreRemoto() override { return remoto; }
    void MostrarDialogoEsclavo() override { hechos << QStringLiteral("dialogo"); }
    void ApagarEnlace() override { hechos << QStringLiteral("apagar"); }
    void LimpiarLogDialogo() override { hechos << QStringLiteral("limpiar"); }
    void CursorNormal() override {}
    void RefrescarListaLogs() override { hechos << QStringLiteral("lista"); }
    bool AbreLog(const QString &n) override
    {
        hechos << QStringLiteral("abre ") + n;
        return true;
    }
    bool probado = true;
    QStringList sondeados;
    bool MaestroProbado(const QString &h) override
    {
        sondeados << h;
        return probado;
    }
};

// On the club's own secret the download logs in only to a master that has
// just proved the secret at that address: to another nothing goes, not
// even the account's login, and the local book stays.
TEST_F(ServidorFTP, DescargaMasterLogsInOnlyToAMasterThatProvedItself)
{
    orvtest::TempHome esclavo;
    QDir(esclavo.path()).mkdir(QStringLiteral("logs"));
    ASSERT_TRUE(orvtest::WriteAll(esclavo.file("logs/CONCURSO.lbk"), "local viejo"));
    AnfitrionDescargaPrueba h;
    h.host = QStringLiteral("127.0.0.1");
    h.remoto = QStringLiteral("concurso");
    h.probado = false;
    orv::DialogRecorder rec;
    EXPECT_FALSE(DescargaMaster(h, servidor.Puerto()));
    EXPECT_EQ(h.sondeados, QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Error descargando log por FTP: 127.0.0.1 no prueba la "
                                                      "clave del club; no se le envía la contraseña")});
    EXPECT_EQ(orvtest::ReadAll(esclavo.file("logs/CONCURSO.lbk")), QByteArray("local viejo"));
    EXPECT_FALSE(QFileInfo::exists(esclavo.file("logs/CONCURSO.lbh")));
    EXPECT_TRUE(h.host.isEmpty());
}

TEST_F(ServidorFTP, DescargaMasterReplacesBothFilesTogetherOrNeither)
{
    // The slave's program folder is another one; the master's files stay
    // where the server reads them.
    orvtest::TempHome esclavo;
    QDir(esclavo.path()).mkdir(QStringLiteral("logs"));
    ASSERT_TRUE(orvtest::WriteAll(esclavo.file("logs/CONCURSO.lbk"), "local viejo"));
    ASSERT_TRUE(orvtest::WriteAll(esclavo.file("logs/CONCURSO.lbh"), "cabecera vieja"));

    // The master lacks the header: nothing local changes.
    ASSERT_TRUE(QFile::rename(home.file("logs/Concurso.lbh"), home.file("logs/aparte.txt")));
    AnfitrionDescargaPrueba h;
    h.host = QStringLiteral("127.0.0.1");
    h.remoto = QStringLiteral("concurso");
    {
        orv::DialogRecorder rec;
        EXPECT_FALSE(DescargaMaster(h, servidor.Puerto()));
        ASSERT_EQ(rec.texts().size(), 1);
        EXPECT_TRUE(rec.texts().front().startsWith(QStringLiteral("Error descargando log por FTP: ")));
    }
    EXPECT_EQ(orvtest::ReadAll(esclavo.file("logs/CONCURSO.lbk")), QByteArray("local viejo"));
    EXPECT_EQ(orvtest::ReadAll(esclavo.file("logs/CONCURSO.lbh")), QByteArray("cabecera vieja"));
    EXPECT_EQ(QDir(esclavo.file("logs")).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(h.host.isEmpty());

    // Both there: the local files of the same name in another case are
    // replaced, no second copy appears, and that log book opens.
    ASSERT_TRUE(QFile::rename(home.file("logs/aparte.txt"), home.file("logs/Concurso.lbh")));
    h.host = QStringLiteral("127.0.0.1");
    h.hechos.clear();
    {
        orv::DialogRecorder rec;
        EXPECT_TRUE(DescargaMaster(h, servidor.Puerto()));
        EXPECT_TRUE(rec.texts().isEmpty());
    }
    EXPECT_EQ(orvtest::ReadAll(esclavo.file("logs/CONCURSO.lbk")), QByteArray(kContactos));
    EXPECT_EQ(orvtest::ReadAll(esclavo.file("logs/CONCURSO.lbh")), QByteArray("cabecera\r\n"));
    EXPECT_EQ(QDir(esclavo.file("logs")).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(h.hechos, (QStringList{QStringLiteral("limpiar"), QStringLiteral("lista"),
                                     QStringLiteral("abre CONCURSO")}));
}

// The slave's book is held from the check until the downloaded copy is the
// open book: another program of the folder that tries to open it while the
// copy is on the way is turned away; a copy that did not open is not kept
// held.
TEST_F(ServidorFTP, DescargaMasterHoldsTheBookWhileItsCopyTravels)
{
    // The server serves the master's folder; the slave's is another one.
    std::atomic<int> intentos{0}, entradas{0};
    QString lbk;
    servidor.SetEnDisco([&](const QString &) {
        ++intentos;
        if (orvtest::OtroProgramaConElLibro(lbk).Tiene())
            ++entradas;
        return true;
    });
    ASSERT_TRUE(Rearrancar(TPlazosFTP()));
    orvtest::TempHome esclavo;
    QDir(esclavo.path()).mkdir(QStringLiteral("logs"));
    lbk = esclavo.file("logs/Concurso.lbk");
    ASSERT_TRUE(orvtest::WriteAll(lbk, "local viejo"));
    for (const bool abre : {true, false}) {
        SCOPED_TRACE(abre ? "abre" : "no abre");
        struct : AnfitrionDescargaPrueba {
            bool abre = true;
            bool AbreLog(const QString &n) override
            {
                AnfitrionDescargaPrueba::AbreLog(n);
                return abre;
            }
        } h;
        h.abre = abre;
        h.host = QStringLiteral("127.0.0.1");
        h.remoto = QStringLiteral("Concurso");
        orv::DialogRecorder rec;
        intentos = entradas = 0;
        EXPECT_TRUE(DescargaMaster(h, servidor.Puerto()));
        EXPECT_EQ(intentos, 2); // the contacts and the header
        EXPECT_EQ(entradas, 0);
        EXPECT_EQ(orvtest::ReadAll(lbk), QByteArray(kContactos));
        EXPECT_EQ(LibroRetenidoAqui(lbk), abre);
        EXPECT_EQ(orvtest::OtroProgramaConElLibro(lbk).Tiene(), !abre);
        SoltarLibro(lbk);
    }

    // Another program holds it already: nothing is fetched.
    orvtest::OtroProgramaConElLibro otro(lbk);
    ASSERT_TRUE(otro.Tiene());
    AnfitrionDescargaPrueba h;
    h.host = QStringLiteral("127.0.0.1");
    h.remoto = QStringLiteral("Concurso");
    orv::DialogRecorder rec;
    intentos = 0;
    EXPECT_FALSE(DescargaMaster(h, servidor.Puerto()));
    EXPECT_EQ(intentos, 0);
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().front().startsWith(
        QStringLiteral("Error descargando log por FTP: El log Concurso está abierto en otro")));
}

TEST_F(ServidorFTP, DescargaMasterWithoutARemoteNameSwitchesTheLinkOff)
{
    AnfitrionDescargaPrueba h;
    h.remoto = QStringLiteral("--");
    orv::DialogRecorder rec;
    EXPECT_FALSE(DescargaMaster(h, servidor.Puerto()));
    EXPECT_EQ(rec.texts(),
              QStringList{QStringLiteral(
                  "No se conoce el nombre del log remoto revisa el nombre del log que tiene el Master "
                  "abierto.")});
    EXPECT_EQ(h.hechos,
              (QStringList{QStringLiteral("dialogo"), QStringLiteral("apagar"), QStringLiteral("limpiar")}));
}

TEST_F(ServidorFTP, ImportarDesdeMasterAsksOnlyWithContactsInTheGrid)
{
    struct Caso {
        int filas;
        int respuesta;
        int preguntas, ventanas;
    };
    for (const Caso &k :
         {Caso{2, orv::BtnYes, 0, 0}, Caso{3, orv::BtnNo, 1, 0}, Caso{3, orv::BtnYes, 1, 1}}) {
        orv::DialogRecorder rec(k.respuesta);
        int ventanas = 0;
        ImportardesdeMaster1Click(k.filas, [&] { ++ventanas; });
        EXPECT_EQ(rec.requests.size(), k.preguntas);
        EXPECT_EQ(ventanas, k.ventanas);
    }
}

TEST(ServidorFTPEnlace, ListensOnIPEnlaceAndHandsOutDataOnTheSameAddressInBothPassiveModes)
{
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    orvtest::TempHome home;
    QDir(home.path()).mkdir(QStringLiteral("logs"));
    ASSERT_TRUE(orvtest::WriteAll(home.file("logs/A.lbk"), "contenido"));
    struct Caso {
        const char *ipEnlace;
        const char *esperada;
    };
    for (const Caso &k : {Caso{"", "0.0.0.0"}, Caso{" 127.0.0.7 ", "127.0.0.7"}, Caso{"nada", "0.0.0.0"},
                          Caso{"::1", "0.0.0.0"}}) {
        ASSERT_TRUE(
            orvtest::WriteAll(home.file("config.ini"), QByteArray("[section 1]\r\nIPEnlace=") + k.ipEnlace));
        EXPECT_EQ(DireccionEnlace(QHostAddress(QHostAddress::AnyIPv4)).toString(),
                  QString::fromLatin1(k.esperada));
    }
    // A station on its own loopback address, as several run on one machine.
    TServidorFTP servidor;
    QString error;
    ASSERT_TRUE(servidor.Activar(QHostAddress(QStringLiteral("127.0.0.7")), 0, &error))
        << error.toStdString();
    const QString url = QStringLiteral("ftp://127.0.0.7:%1/A.lbk").arg(servidor.Puerto());
    for (const QString &modo : {QStringLiteral("--ftp-pasv"), QStringLiteral("--disable-epsv")}) {
        QProcess p;
        p.start(QStringLiteral("curl"),
                {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("10"), modo,
                 QStringLiteral("--user"), QStringLiteral("orv:Tq4#nZpL"), url});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << modo.toStdString() << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray("contenido"));
    }
    // Nobody answers on the plain loopback address.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, servidor.Puerto());
    EXPECT_FALSE(s.waitForConnected(1000) && s.waitForReadyRead(1000));
}

} // namespace
