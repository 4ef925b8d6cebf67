// Two real programs on one program folder (a launcher clicked twice, a
// tool run beside the program): the first holds the log book, the second
// neither opens nor writes it and says so, whatever became of the lock
// file, and a program killed outright leaves the book free for the next.
#include "../services/club_test_support.h"
#include "../stationlink/station_process.h"
#include "shell_fixture.h"

#include "logbooks/log_book_window.h"
#include "logbooks/log_paths.h"
#include "logbooks/open_log_book.h"
#include "logcore/book_lock.h"
#include "other_program_hold.h"
#include "platform/atomic_file.h"
#include "platform/modal.h"
#include "services/backup/disk_backup.h"
#include "services/callbook/callbook_api.h"
#include "services/club/club_commands.h"
#include "services/club/club_session.h"
#include "stationlink/ftp_server.h"

#include <QAction>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>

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
        QProcessEnvironment env = orvtest::EntornoPrograma(e.home.path());
        for (const auto &v : e.entorno)
            env.insert(v.first, v.second);
        p.setProcessEnvironment(env);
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

// With `a` holding NODO, a second program started on the folder neither
// opens nor saves it and says so; `a` logs a contact (`despues` runs then)
// and both end, the first one first, so the second would save over the
// first's additions if it had the book: the book holds them all.
void SegundoFueraSinPerdidas(Estacion &a, Segundo &b, const std::function<void()> &despues = {})
{
    ASSERT_TRUE(b.Arrancar(a));
    EXPECT_TRUE(b.Dice("no se pudo abrir el log \"NODO\": El log NODO está abierto en otro OrvDesktop"))
        << b.err.toStdString();
    ASSERT_TRUE(Anota(a, QStringLiteral("EA2BBB")));
    if (despues)
        despues();
    a.Parar();
    orvtest::Senal(b.p, SIGTERM);
    ASSERT_TRUE(b.p.waitForFinished(30000));
    EXPECT_EQ(a.Llamadas(), (QStringList{"EA1AAA", "EA2BBB"}));
}

TEST(DosProgramas, TheSecondOnTheSameFolderNeitherOpensNorSavesTheBookAndSaysSo)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a;
    ASSERT_TRUE(PrepararConUnContacto(a));
    ASSERT_TRUE(AbreNodo(a));

    Segundo b;
    SegundoFueraSinPerdidas(a, b);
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

// Whether the process holds a lock on the file is read from /proc/locks,
// without taking one, which could turn the process away.
using orvtest::TieneCandado;

// A user the programs can run as whom the permission bits bind: root
// ignores them, so a test run as root starts the programs as "nobody".
struct Usuario {
    uid_t uid;
    gid_t gid;
};
std::optional<Usuario> UsuarioComun()
{
    if (::geteuid() != 0)
        return Usuario{::geteuid(), ::getegid()};
    if (const passwd *pw = ::getpwnam("nobody"))
        return Usuario{pw->pw_uid, pw->pw_gid};
    return std::nullopt;
}

// A child process, before it runs anything, becomes the user.
bool HacerseUsuario(const Usuario &u)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(u.gid) == 0 && ::setuid(u.uid) == 0;
}

// The program folder given to the user, and the program started as that
// user (with a home of its own: root's is not for it).
bool ComoUsuario(Estacion &e, QProcess &p, const Usuario &u)
{
    if (::geteuid() == 0) {
        for (QDirIterator it(e.home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            if (::lchown(QFile::encodeName(it.next()).constData(), u.uid, u.gid) != 0)
                return false;
        if (::chown(QFile::encodeName(e.home.path()).constData(), u.uid, u.gid) != 0)
            return false;
        p.setChildProcessModifier([u] {
            if (!HacerseUsuario(u))
                ::_exit(127);
        });
    }
    e.entorno = {{"HOME", e.home.path()}, {"XDG_RUNTIME_DIR", e.home.path()}, {"ORV_SECRETS", "file"}};
    return true;
}

// True when the user may reach `ruta` as `modo` asks (access(2)), every
// folder above it entered: asked in a child that becomes the user.
bool AlcanzaComo(const Usuario &u, const QString &ruta, int modo)
{
    const QByteArray r = QFile::encodeName(ruta);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!HacerseUsuario(u))
            ::_exit(2);
        ::_exit(::access(r.constData(), modo) == 0 ? 0 : 1);
    }
    int estado = 0;
    return pid > 0 && ::waitpid(pid, &estado, 0) == pid && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

// The program and what it loads from its folder (its libraries, the
// reference tables, the label templates), hard-linked or copied into a
// folder anyone may enter. A clone in a folder only its owner may enter
// (/root, a mktemp folder) holds a build the user cannot reach; the test
// executables stay behind.
class ProgramaAbierto
{
  public:
    ProgramaAbierto()
    {
        ok_ = dir_.isValid() && Copiar(orvtest::BinDir(), dir_.path()) &&
              QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                     QFile::ExeOther);
    }
    bool Ok() const { return ok_; }
    QString Carpeta() const { return dir_.path(); }

  private:
    static bool Copiar(const QString &de, const QString &a)
    {
        for (const QFileInfo &f : QDir(de).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString destino = QDir(a).filePath(f.fileName());
            if (f.isDir()) {
                if (!QDir().mkdir(destino) || !QFile::setPermissions(destino, f.permissions()) ||
                    !Copiar(f.filePath(), destino))
                    return false;
                continue;
            }
            const bool biblioteca = f.fileName().contains(QLatin1String(".so"));
            if (f.isExecutable() && !biblioteca && f.fileName() != QLatin1String("OrvDesktop"))
                continue;
            if (::link(QFile::encodeName(f.filePath()).constData(), QFile::encodeName(destino).constData()) !=
                    0 &&
                !QFile::copy(f.filePath(), destino))
                return false;
        }
        return true;
    }
    QTemporaryDir dir_;
    bool ok_ = false;
};

// The user a running program runs as.
uid_t UidDe(const QProcess &p)
{
    const QByteArray status = orvtest::ReadAll(QStringLiteral("/proc/%1/status").arg(p.processId()));
    const qsizetype i = status.indexOf("\nUid:");
    return i < 0 ? uid_t(-1) : uid_t(status.mid(i + 5).trimmed().split('\t').value(0).toUInt());
}

// A run of the program under sudo left its lock file beside the book:
// owned by root, mode 0644, so the user's programs cannot open it for
// writing. A lock needs only reading: the first program holds the book all
// the same, and the second one is kept out and says so.
TEST(DosProgramas, ALockFileTheUserCannotWriteStillKeepsTheSecondProgramOut)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const std::optional<Usuario> u = UsuarioComun();
    if (!u)
        GTEST_SKIP() << "no hay un usuario sin privilegios con el que arrancar los programas";
    // Run as root, the programs start from a folder the user may enter
    // (nodetest::Programa() follows ORV_BIN_DIR).
    std::optional<ProgramaAbierto> abierto;
    std::optional<orvtest::ScopedEnv> bin;
    if (::geteuid() == 0) {
        abierto.emplace();
        ASSERT_TRUE(abierto->Ok());
        bin.emplace("ORV_BIN_DIR", QFile::encodeName(abierto->Carpeta()));
    }
    Estacion a;
    Segundo b;
    ASSERT_TRUE(PrepararConUnContacto(a));
    ASSERT_TRUE(ComoUsuario(a, a.p, *u));
    ASSERT_TRUE(ComoUsuario(a, b.p, *u));
    // A temporary folder inside one the user may not enter (TMPDIR in a
    // private folder) leaves nothing to run the test with.
    const struct {
        QString ruta;
        int modo;
    } alcances[] = {{nodetest::Programa(), X_OK}, {a.home.file("logs/NODO.lbk"), R_OK | W_OK}};
    for (const auto &c : alcances)
        if (!AlcanzaComo(*u, c.ruta, c.modo))
            GTEST_SKIP() << "el usuario " << u->uid << " no alcanza " << c.ruta.toStdString();
    // Made after the folder was given away: root's own file (an ordinary
    // user running the test makes it a file its owner may not write).
    const QString candado = a.home.file("logs/.NODO.lbk.lock");
    ASSERT_TRUE(orvtest::WriteAll(candado, {}));
    ASSERT_TRUE(QFile::setPermissions(
        candado, ::geteuid() == 0 ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther
                                  : QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(AbreNodo(a));
    EXPECT_EQ(UidDe(a.p), u->uid);

    SegundoFueraSinPerdidas(a, b);
    EXPECT_FALSE(orvtest::ReadAll(a.home.file("Orv_error.log")).contains("Permission denied"));
}

// A clean-up or sync tool deletes the hidden lock file while the book is
// open: the book stays held, a second program is kept out, and the
// holder's next save takes the lock file again.
TEST(DosProgramas, DeletingTheLockFileWhileTheBookIsOpenLetsNoSecondProgramIn)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a;
    ASSERT_TRUE(PrepararConUnContacto(a));
    ASSERT_TRUE(AbreNodo(a));
    const QString candado = a.home.file("logs/.NODO.lbk.lock");
    ASSERT_TRUE(QFile::remove(candado));

    Segundo b;
    SegundoFueraSinPerdidas(a, b, [&] { EXPECT_TRUE(TieneCandado(a.p, candado)); });
}

struct Salida {
    int rc = -1;
    QString err;
};

Salida Orvtool(const QStringList &args, const QProcessEnvironment &env)
{
    Salida s;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(orvtest::BinDir() + QStringLiteral("/orvtool"), args);
    if (p.waitForFinished(60000)) {
        s.rc = p.exitCode();
        s.err = QString::fromUtf8(p.readAllStandardError());
    }
    return s;
}

// Every developer command that writes a book's contacts or header refuses
// the book the program holds before writing anything, naming it, with a
// non-zero exit; the program's contacts and header stay its own.
TEST(DosProgramas, EveryToolThatWritesABookLeavesTheOneAProgramHoldsAlone)
{
    ASSERT_TRUE(QFile::exists(orvtest::BinDir() + QStringLiteral("/orvtool")));
    Estacion a;
    ASSERT_TRUE(PrepararConUnContacto(a));
    const QString logs = a.home.file("logs");
    const QString copia = a.home.file("copia.bkz");
    ASSERT_EQ(CrearCopiaLibros(logs, copia, nullptr), 2);
    ASSERT_TRUE(orvtest::WriteAll(a.home.file("otro.lbk"), fakelbk::Encode(fakelbk::EmptyLog())));
    ASSERT_TRUE(orvtest::WriteAll(a.home.file("uno.adi"), "<EOH>\n<CALL:6>EA9ZZZ <QSO_DATE:8>20240306 "
                                                          "<TIME_ON:4>1200 <BAND:3>20M <MODE:3>SSB <EOR>\n"));
    ASSERT_TRUE(orvtest::WriteAll(a.home.file("uno.log"),
                                  "START-OF-LOG: 3.0\nQSO: 14025 CW 2024-03-02 1200 EA4TST 599 14 DL1ABC "
                                  "599 14\nEND-OF-LOG:\n"));
    ASSERT_TRUE(orvtest::WriteAll(a.home.file("c.cso"), "CONCURSO\n20M,40M\nSSB,CW\n1\n2\n1\n0\n0\n0\n"));
    // The club's stand-in, for the cloud download (left out where python3
    // or openssl is missing).
    clubtest::FakeClub club;
    orvtest::ScopedEnv ca("ORV_CA_FILE", clubtest::Certificado::Uno().cert.toLocal8Bit()),
        secretos("ORV_SECRETS", QByteArray("file")), proxy("https_proxy", std::nullopt),
        sinProxy("no_proxy", QByteArray("127.0.0.1,localhost"));
    if (club.Ok()) {
        grabakey(RutaConfig(), QStringLiteral("OrvApiURL"), club.Url());
        GrabaUsuarioOrv(QStringLiteral("EA4NOD"));
        ASSERT_TRUE(GrabaClaveOrv(QStringLiteral("clave")));
        club.Ruta(QStringLiteral("POST /api_login.php"), 200, R"({"ok":true,"token":"TK"})");
        club.Ruta(QStringLiteral("POST /api_logout.php"), 200, "");
        club.Ruta(QStringLiteral("GET /api_backups.php?action=list"), 200,
                  R"({"ok":true,"backups":[{"id":"7","nombre":"NODO","fecha":"f","tamano":1}]})");
        club.Ruta(QStringLiteral("GET /api_backups.php?action=download&id=7&file=lbk"), 200,
                  clubtest::Lbk("EA7NUBE"));
        club.Ruta(QStringLiteral("GET /api_backups.php?action=download&id=7&file=lbh"), 200,
                  clubtest::Lbh("NUBE"));
    }
    ASSERT_TRUE(AbreNodo(a));
    const QByteArray lbk = orvtest::ReadAll(a.home.file("logs/NODO.lbk"));
    const QByteArray lbh = orvtest::ReadAll(a.home.file("logs/NODO.lbh"));

    const QString retenido = QStringLiteral("El log NODO está abierto en otro OrvDesktop");
    const struct {
        QStringList args;
        QString dice;
    } casos[] = {
        {{"cso-importar", a.home.file("c.cso"), a.home.file("logs/NODO.lbh"), "EA9ZZZ"}, retenido},
        {{"import-adif", a.home.file("uno.adi"), a.home.file("logs/NODO.lbk")}, retenido},
        {{"import-cabrillo", a.home.file("uno.log"), a.home.file("logs/NODO.lbk")}, retenido},
        {{"lbk-roundtrip", a.home.file("otro.lbk"), a.home.file("logs/NODO.lbk")}, retenido},
        {{"editar-contacto", a.home.file("logs/NODO.lbk"), "1", "Edit1=EA9ZZZ"}, retenido},
        {{"backup-restore", copia}, "NODO no se recupera: está abierto en otro OrvDesktop"},
        {{"club-download", "7"}, retenido},
    };
    for (const auto &c : casos) {
        if (c.args[0] == QLatin1String("club-download") && !club.Ok())
            continue;
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Salida s = Orvtool(c.args, QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(s.rc, 1);
        EXPECT_TRUE(s.err.contains(c.dice)) << s.err.toStdString();
        EXPECT_EQ(orvtest::ReadAll(a.home.file("logs/NODO.lbk")), lbk);
        EXPECT_EQ(orvtest::ReadAll(a.home.file("logs/NODO.lbh")), lbh);
    }
    if (club.Ok()) {
        EXPECT_TRUE(club.Rutas().filter(QStringLiteral("download")).isEmpty())
            << club.Rutas().join(' ').toStdString();
    }

    ASSERT_TRUE(Anota(a, QStringLiteral("EA2BBB")));
    a.Parar();
    EXPECT_EQ(a.Llamadas(), (QStringList{"EA1AAA", "EA2BBB"}));
    EXPECT_EQ(orvtest::ReadAll(a.home.file("logs/NODO.lbh")), lbh);
}

// A developer command holds the book (a bulk callbook run waiting on a
// service that never answers): a second one is refused with the name of the
// command that holds it, not of another OrvDesktop. Killed outright, the
// first leaves the book to the next.
TEST(DosProgramas, ASecondToolIsToldWhichCommandHoldsTheBook)
{
    Estacion a;
    ASSERT_TRUE(PrepararConUnContacto(a));
    ASSERT_TRUE(orvtest::WriteAll(a.home.file("uno.adi"), "<EOH>\n<CALL:6>EA9ZZZ <QSO_DATE:8>20240306 "
                                                          "<TIME_ON:4>1200 <BAND:3>20M <MODE:3>SSB <EOR>\n"));
    QTcpServer mudo; // takes the connection and never answers
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    ASSERT_TRUE(GrabaCredencialesQRZ(QStringLiteral("ea1qrz"), QStringLiteral("pq")));
    grabakey(RutaConfig(), QStringLiteral("QRZXmlURL"),
             QStringLiteral("https://127.0.0.1:%1").arg(mudo.serverPort()));
    const QProcessEnvironment env = orvtest::EntornoPrograma(a.home.path());
    const QString libro = a.home.file("logs/NODO.lbk");
    const QString copia = a.home.file("copia.bkz");
    ASSERT_EQ(CrearCopiaLibros(a.home.file("logs"), copia, nullptr), 2);

    QProcess primero;
    primero.setProcessEnvironment(env);
    primero.start(orvtest::BinDir() + QStringLiteral("/orvtool"), {"callbook-bulk", libro});
    ASSERT_TRUE(primero.waitForStarted(10000));
    ASSERT_TRUE(orvtest::Esperar([&] { return TieneCandado(primero, libro); }, 30000))
        << primero.readAllStandardError().toStdString();
    const Salida s = Orvtool({"import-adif", a.home.file("uno.adi"), libro}, env);
    EXPECT_EQ(s.rc, 1);
    EXPECT_TRUE(s.err.startsWith(
        "El log NODO lo está usando otro programa de esta misma carpeta (orvtool callbook-bulk)."))
        << s.err.toStdString();
    // The restore and the cloud download name it as well.
    const Salida restaurar = Orvtool({"backup-restore", copia}, env);
    EXPECT_EQ(restaurar.rc, 1);
    EXPECT_TRUE(restaurar.err.contains("NODO no se recupera: está abierto en otro programa de esta misma "
                                       "carpeta (orvtool callbook-bulk)."))
        << restaurar.err.toStdString();
    EXPECT_EQ(TextoErrorClub(QStringLiteral("book_held:") + LugarDelLibroRetenido(libro)),
              "El libro de guardia está abierto en otro programa de esta misma carpeta (orvtool "
              "callbook-bulk); no se ha cambiado ningún fichero.");
    orvtest::Senal(primero, SIGKILL);
    ASSERT_TRUE(primero.waitForFinished(10000));
    const Salida despues = Orvtool({"import-adif", a.home.file("uno.adi"), libro}, env);
    EXPECT_EQ(despues.rc, 0) << despues.err.toStdString();
    EXPECT_EQ(a.Llamadas(), (QStringList{"EA1AAA", "EA9ZZZ"}));
}

// A folder where no lock at all can be had: every developer command that
// writes a book refuses it, as the program refuses to open it, and the book
// stays as it was.
TEST(DosProgramas, ToolsRefuseToWriteABookNoLockCanGuard)
{
    const QString sinCandados = QStringLiteral(ORV_NO_LOCKS_LIBRARY);
    ASSERT_TRUE(QFile::exists(sinCandados));
    Estacion a;
    ASSERT_TRUE(PrepararConUnContacto(a));
    ASSERT_TRUE(orvtest::WriteAll(a.home.file("otro.lbk"), fakelbk::Encode(fakelbk::EmptyLog())));
    ASSERT_TRUE(orvtest::WriteAll(a.home.file("uno.adi"), "<EOH>\n<CALL:6>EA9ZZZ <QSO_DATE:8>20240306 "
                                                          "<TIME_ON:4>1200 <BAND:3>20M <MODE:3>SSB <EOR>\n"));
    QProcessEnvironment env = orvtest::EntornoPrograma(a.home.path());
    env.insert(QStringLiteral("LD_PRELOAD"), sinCandados);
    const QString libro = a.home.file("logs/NODO.lbk");
    const QByteArray antes = orvtest::ReadAll(libro);
    const QStringList casos[] = {
        {"import-adif", a.home.file("uno.adi"), libro},
        {"lbk-roundtrip", a.home.file("otro.lbk"), libro},
        {"editar-contacto", libro, "1", "Edit1=EA9ZZZ"},
    };
    for (const QStringList &args : casos) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Salida s = Orvtool(args, env);
        EXPECT_EQ(s.rc, 1);
        EXPECT_TRUE(s.err.contains("No se puede reservar el log NODO para este programa"))
            << s.err.toStdString();
        EXPECT_EQ(orvtest::ReadAll(libro), antes);
    }
    // A new book, with nothing to lock yet, is still written.
    const Salida nuevo = Orvtool({"import-adif", a.home.file("uno.adi"), a.home.file("nuevo.lbk")}, env);
    EXPECT_EQ(nuevo.rc, 0) << nuevo.err.toStdString();
}

// Two real programs: a second one opens the book while the first one's
// "Eliminar" waits for its answer. The answer removes nothing and says who
// has the book; the second program's book keeps its header and opens.
TEST_F(ProgramaTest, ADeleteAnsweredAfterAnotherProgramOpenedTheBookRemovesNothing)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    ConfigCompleta();
    QDir(home.path()).mkdir("logs");
    ASSERT_TRUE(EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})));
    ASSERT_TRUE(orvtest::WriteAll(
        home.file("logs/NODO.lbk"),
        fakelbk::Encode(fakelbk::LogWith({{"1", "EA1AAA", "20M", "SSB", "EA4NOD", "14.200"}}))));
    ASSERT_TRUE(Arrancar());
    Form19->show();
    ASSERT_TRUE(SelectEntry(*Form19, "NODO.lbh"));

    QProcess otro;
    otro.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
    QStringList dicho;
    bool retiene = false;
    orv::SetDialogHook([&](const orv::DialogRequest &r) {
        dicho << r.text;
        if (r.text.startsWith("Estas a punto de eliminar")) {
            // The operator takes a while to answer.
            otro.start(nodetest::Programa(), {"--abrir", "NODO"});
            retiene =
                otro.waitForStarted(10000) &&
                orvtest::Esperar([&] { return TieneCandado(otro, home.file("logs/.NODO.lbk.lock")); }, 30000);
        }
        return int(orv::BtnYes);
    });
    Form19->SpeedButton2Click();
    orv::SetDialogHook(nullptr);
    ASSERT_TRUE(retiene) << otro.readAllStandardError().toStdString();
    ASSERT_EQ(dicho.size(), 2) << dicho.join('|').toStdString();
    EXPECT_TRUE(
        dicho[1].startsWith("El log NODO está abierto en otro OrvDesktop que usa esta misma carpeta."))
        << dicho[1].toStdString();
    EXPECT_TRUE(QFile::exists(home.file("logs/NODO.lbh")));
    EXPECT_TRUE(QFile::exists(home.file("logs/NODO.lbk")));
    EXPECT_TRUE(Form19->ListBox1->findItems("NODO.lbh", Qt::MatchExactly).size() == 1);

    // The other program saves its book when it ends: header and contacts
    // are both there, and the book opens.
    orvtest::Senal(otro, SIGTERM);
    ASSERT_TRUE(otro.waitForFinished(30000));
    QString error;
    EXPECT_TRUE(AbreLog(QStringLiteral("NODO"), &error)) << error.toStdString();
}

// Two real programs: the slave's download of the master's book ("Importa
// Master") and another program of the folder that opens the book while
// the copy travels. The book is held from the check to the open: the other
// program is turned away, and the copy becomes the open book here.
TEST_F(ProgramaTest, AnotherProgramCannotOpenTheBookWhileTheMastersCopyTravels)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    const QString ip = nodetest::RedPropia() + "7";
    ConfigCompleta({"MasterIP=" + ip, "RemoteLog=NODO"});
    QDir(home.path()).mkdir("logs");
    ASSERT_TRUE(EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})));
    ASSERT_TRUE(orvtest::WriteAll(
        home.file("logs/NODO.lbk"),
        fakelbk::Encode(fakelbk::LogWith({{"1", "EA1OLD", "20M", "SSB", "EA4NOD", "14.200"}}))));

    // The master's folder and its file server, which holds the contact file
    // back until the test lets it go.
    QTemporaryDir maestro;
    TServidorFTP servidor;
    std::atomic<bool> pedido{false}, suelto{false};
    {
        orvtest::ScopedEnv casa("ORV_HOME", maestro.path().toLocal8Bit());
        QDir(maestro.path()).mkdir("logs");
        ASSERT_TRUE(
            EscribirCabecera(maestro.filePath("logs/NODO.lbh"), BookHeader("NODO", "EA4MAS", {"EA4MAS"})));
        ASSERT_TRUE(orvtest::WriteAll(
            maestro.filePath("logs/NODO.lbk"),
            fakelbk::Encode(fakelbk::LogWith({{"1", "EA7MAS", "20M", "SSB", "EA4MAS", "14.200"}}))));
        servidor.SetEnDisco([&](const QString &ruta) {
            if (!ruta.endsWith(QLatin1String(".lbk")))
                return true;
            pedido = true;
            return suelto.load();
        });
        TPlazosFTP plazos;
        plazos.enDisco = 60000;
        servidor.SetPlazos(plazos);
        QString error;
        ASSERT_TRUE(servidor.Activar(QHostAddress(ip), 31021, &error)) << error.toStdString();
    }
    ASSERT_TRUE(Arrancar());
    SetModalHookForTests([](QWidget *) { return int(QDialog::Accepted); });

    QProcess otro;
    otro.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
    QByteArray dichoOtro;
    bool entro = false;
    QTimer::singleShot(0, [&] {
        if (!orvtest::Esperar([&] { return pedido.load(); }, 30000)) {
            suelto = true;
            return;
        }
        otro.start(nodetest::Programa(), {"--abrir", "NODO"});
        otro.waitForStarted(10000);
        orvtest::Esperar(
            [&] {
                dichoOtro += otro.readAllStandardError();
                entro = TieneCandado(otro, home.file("logs/NODO.lbk")) ||
                        TieneCandado(otro, home.file("logs/.NODO.lbk.lock"));
                return entro || dichoOtro.contains("no se pudo abrir") ||
                       otro.state() == QProcess::NotRunning;
            },
            30000);
        suelto = true;
    });
    Form1->ImportardesdeMaster1->trigger();
    ASSERT_TRUE(pedido.load());
    EXPECT_FALSE(entro);
    // The program that holds it is this test's own process.
    EXPECT_TRUE(
        dichoOtro.contains("no se pudo abrir el log \"NODO\": El log NODO lo está usando otro programa"))
        << dichoOtro.toStdString();
    EXPECT_TRUE(rec.texts().filter("No se pudo abrir").isEmpty()) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(MismoFichero(Form1->ArchivoLogActual, home.file("logs/NODO.lbk")));
    EXPECT_EQ(fakelbk::Decode(home.file("logs/NODO.lbk")).value(1).value(kColDistintivo), "EA7MAS");
    EXPECT_TRUE(LibroRetenidoAqui(home.file("logs/NODO.lbk")));
    orvtest::Senal(otro, SIGTERM);
    otro.waitForFinished(30000);
}

// A sync tool deleted the lock file and put the contact file back anew, and
// another program opened the book: the program that had it open says so
// once, tries no save again, and a contact typed afterwards is neither
// added nor said added.
TEST_F(ProgramaTest, AHolderThatLostItsBookSaysSoOnceAndAddsNothing)
{
    ConfigCompleta();
    QDir(home.path()).mkdir("logs");
    ASSERT_TRUE(EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})));
    const QString lbk = home.file("logs/NODO.lbk");
    ASSERT_TRUE(orvtest::WriteAll(
        lbk, fakelbk::Encode(fakelbk::LogWith({{"1", "EA1AAA", "20M", "SSB", "EA4NOD", "14.200"}}))));
    ASSERT_TRUE(Arrancar());
    QString error;
    ASSERT_TRUE(AbreLog(QStringLiteral("NODO"), &error)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(home.file("logs/.NODO.lbk.lock")));
    ASSERT_TRUE(orv::WriteFileAtomic(lbk, orvtest::ReadAll(lbk)));
    orvtest::OtroProgramaConElLibro otro(lbk);
    ASSERT_TRUE(otro.Tiene());
    const QByteArray suyo = orvtest::ReadAll(lbk);
    const int filas = Form1->StringGrid1.RowCount();
    rec.requests.clear();

    for (const QString call : {"EA2BBB", "EA3CCC"}) {
        SCOPED_TRACE(call.toStdString());
        Form1->Edit1->setText(call);
        Form1->Edit2->setText("59");
        Form1->Edit3->setText("59");
        Form1->SpeedButton1Click();
        // Past the guard against a double press, and a few of the save's
        // retries.
        orvtest::Esperar([] { return false; }, 4500);
        EXPECT_EQ(Form1->StringGrid1.RowCount(), filas);
        EXPECT_FALSE(Form1->Label39->isVisible());
        // The status line tells why, never that the contact was added.
        EXPECT_TRUE(Form1->StatusBar1->PanelText(4).contains("lo tiene otro programa"))
            << Form1->StatusBar1->PanelText(4).toStdString();
    }
    ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(rec.requests[0].text.startsWith("El log NODO lo ha abierto otro OrvDesktop"));
    EXPECT_FALSE(rec.requests[0].text.contains("intentar"));
    const QByteArray errores = ErrorLog();
    EXPECT_EQ(errores.count("ya no lo guarda"), 1) << errores.toStdString();
    EXPECT_EQ(errores.count("intentar"), 0) << errores.toStdString();
    EXPECT_EQ(orvtest::ReadAll(lbk), suyo);
}

// The book NODO with two contacts open here, and then taken by another
// program (a sync tool removed its lock file and put the contact file back
// anew). `antes` runs on the grid before the loss: a change this program
// made and never wrote.
struct LibroTomado {
    QString lbk;
    QByteArray suyo;
    std::unique_ptr<orvtest::OtroProgramaConElLibro> otro;
};

void PerderNodo(orvtest::TempHome &home, LibroTomado &l, const std::function<void()> &antes = {})
{
    QDir(home.path()).mkdir("logs");
    ASSERT_TRUE(EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})));
    l.lbk = home.file("logs/NODO.lbk");
    ASSERT_TRUE(orvtest::WriteAll(
        l.lbk, fakelbk::Encode(fakelbk::LogWith({{"1", "EA1AAA", "20M", "SSB", "EA4NOD", "14.200"},
                                                 {"2", "EA3CCC", "40M", "CW", "EA4NOD", "7.010"}}))));
    QString error;
    ASSERT_TRUE(AbreLog(QStringLiteral("NODO"), &error)) << error.toStdString();
    if (antes)
        antes();
    ASSERT_TRUE(QFile::remove(home.file("logs/.NODO.lbk.lock")));
    ASSERT_TRUE(orv::WriteFileAtomic(l.lbk, orvtest::ReadAll(l.lbk)));
    l.otro = std::make_unique<orvtest::OtroProgramaConElLibro>(l.lbk);
    ASSERT_TRUE(l.otro->Tiene());
    l.suyo = orvtest::ReadAll(l.lbk);
}

// Every change the operator asks for on a book another program took is
// refused with the box of the loss, which says what of this program's is
// not in the file and how to keep it: a deletion, a QSL mark, the contact
// editor and the renumbering change neither the grid nor the file, and
// the "General" menu opens without a stack dump.
TEST_F(ProgramaTest, ALostBookTakesNoChangeFromTheOperatorAndTheBoxSaysWhatTheFileLacks)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    LibroTomado l;
    PerderNodo(home, l, [&] { Form1->StringGrid1.SetCell(kColComentarios, 1, "sin guardar"); });
    const int filas = Form1->StringGrid1.RowCount();

    const struct {
        const char *que;
        std::function<void()> hacer;
    } ordenes[] = {
        // The menu's box is the loss's once-told one: it opens first.
        {"General", [] { Form1->General1Click(); }},
        // An import would add to a grid whose book it can never reach.
        {"Importar ADIF", [] { Form1->ImportarADIF2Click(); }},
        {"Importar Cabrillo", [] { Form1->ImpoertarCabrillo1Click(); }},
        {"Eliminar QSO",
         [] {
             Form1->StringGrid1.SetRow(2);
             Form1->ImportarCabrillo1Click();
         }},
        {"QSL Enviada",
         [] {
             Form1->StringGrid1.SetRow(2);
             Form1->QSLEnviada1Click();
         }},
        {"Editar QSO",
         [] {
             Form1->StringGrid1.SetRow(2);
             Form1->StringGrid1DblClick();
         }},
    };
    for (const auto &o : ordenes) {
        SCOPED_TRACE(o.que);
        rec.requests.clear();
        o.hacer();
        ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
        const QString texto = rec.requests[0].text;
        EXPECT_EQ(rec.requests[0].kind, orv::DialogKind::Warning);
        EXPECT_TRUE(texto.startsWith("El log NODO lo ha abierto otro OrvDesktop")) << texto.toStdString();
        EXPECT_TRUE(texto.contains(
            "Estos cambios de aquí no están en el fichero:\n- EA1AAA 20M SSB: cambiado aquí\n"))
            << texto.toStdString();
        EXPECT_TRUE(texto.contains("General > Exportar Log")) << texto.toStdString();
        EXPECT_EQ(Form1->StringGrid1.RowCount(), filas);
        EXPECT_NE(Form1->StringGrid1.Cells(kColQslEnv, 2), "Y");
        EXPECT_TRUE(modales.isEmpty());
        // Before the menu's save, a lost book's refusal was an exception.
        EXPECT_FALSE(QFile::exists(home.file("Orv_stack.log")));
    }
    EXPECT_EQ(orvtest::ReadAll(l.lbk), l.suyo);
}

// Leaving a program whose book another program took warns only of what
// this program has and the file lacks; with nothing of that the plain
// question is asked.
TEST_F(ProgramaTest, ALostBookWithNothingMissingFromItsFileAsksOnlyThePlainQuestionAtTheExit)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    LibroTomado l;
    PerderNodo(home, l);
    rec.requests.clear();
    EXPECT_FALSE(Form1->FormCloseQuery());
    ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
    EXPECT_EQ(rec.requests[0].text, "De verdad quieres salir?");
}

// What this program changed and a lost book's file lacks is named at the
// exit, and opening the book again names what it would drop and drops
// nothing unless told to.
TEST_F(ProgramaTest, ALostBookWarnsAtTheExitAndAtTheReopenOfWhatTheFileLacks)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    LibroTomado l;
    PerderNodo(home, l, [&] {
        Form1->StringGrid1.SetCell(kColComentarios, 2, "sin guardar");
        DeleteRow(Form1->StringGrid1, 1);
    });
    rec.requests.clear();
    EXPECT_FALSE(Form1->FormCloseQuery());
    ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(rec.requests[0].text.startsWith("El log NODO lo tiene otro programa, y estos cambios de aquí "
                                                "no están en su fichero:\n- EA3CCC 40M CW: cambiado aquí\n"))
        << rec.requests[0].text.toStdString();
    EXPECT_TRUE(rec.requests[0].text.contains("- EA1AAA 20M SSB: borrado aquí"))
        << rec.requests[0].text.toStdString();

    // The other program ends; the book is opened here again, and the
    // question's default keeps the grid.
    l.otro.reset();
    rec.requests.clear();
    QString error;
    EXPECT_FALSE(AbreLog(QStringLiteral("NODO"), &error));
    ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(rec.requests[0].text.startsWith("Al volver a abrir el log NODO se lee su fichero"))
        << rec.requests[0].text.toStdString();
    EXPECT_EQ(Form1->StringGrid1.Cells(kColComentarios, 1), "sin guardar");
    // Told to, it reads the file.
    rec.answer = orv::BtnYes;
    EXPECT_TRUE(AbreLog(QStringLiteral("NODO"), &error)) << error.toStdString();
    EXPECT_EQ(Form1->StringGrid1.Cells(kColDistintivo, 1), "EA1AAA");
    EXPECT_FALSE(LibroPerdidoAqui(l.lbk));
}

// A sync tool puts an older copy of the book back while it is open here,
// and another program takes it: a contact added, an edit and a deletion
// this program had saved are in the grid alone. The box of the loss names
// all three against the file as it is now, and opening the book again asks
// first and, by default, drops none of them.
TEST_F(ProgramaTest, AnOlderCopyPutBackIsListedAgainstTheFileOnDiskAndTheReopenAsksFirst)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    QDir(home.path()).mkdir("logs");
    ASSERT_TRUE(EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})));
    const QString lbk = home.file("logs/NODO.lbk");
    ASSERT_TRUE(orvtest::WriteAll(
        lbk, fakelbk::Encode(fakelbk::LogWith({{"1", "EA1AAA", "20M", "SSB", "EA4NOD", "14.200"},
                                               {"2", "EA3CCC", "40M", "CW", "EA4NOD", "7.010"}}))));
    QString error;
    ASSERT_TRUE(AbreLog(QStringLiteral("NODO"), &error)) << error.toStdString();
    const QByteArray copia = orvtest::ReadAll(lbk);

    // Added, edited and deleted here, each saved.
    Form1->Edit1->setText("EA2BBB");
    Form1->Edit2->setText("59");
    Form1->Edit3->setText("59");
    Form1->SpeedButton1Click();
    Form1->StringGrid1.SetCell(kColComentarios, 2, "editado");
    Form1->Libro.Guardar();
    rec.answer = orv::BtnYes;
    Form1->StringGrid1.SetRow(1);
    Form1->ImportarCabrillo1Click();
    rec.answer = orv::BtnOk;
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    ASSERT_FALSE(orvtest::ReadAll(lbk).contains("EA1AAA"));

    // The older copy comes back, and a second program takes the book.
    ASSERT_TRUE(QFile::remove(home.file("logs/.NODO.lbk.lock")));
    ASSERT_TRUE(orv::WriteFileAtomic(lbk, copia));
    auto otro = std::make_unique<orvtest::OtroProgramaConElLibro>(lbk);
    ASSERT_TRUE(otro->Tiene());
    rec.requests.clear();
    Form1->General1Click();
    ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
    const QString caja = rec.requests[0].text;
    EXPECT_FALSE(caja.contains("Todo lo que se cambió aquí está en el fichero")) << caja.toStdString();
    for (const char *linea : {"EA3CCC 40M CW: cambiado aquí", "EA2BBB", "EA1AAA 20M SSB: borrado aquí"})
        EXPECT_TRUE(caja.contains(QString::fromUtf8(linea))) << linea << "\n" << caja.toStdString();
    EXPECT_TRUE(caja.contains(QStringLiteral(": añadido aquí"))) << caja.toStdString();

    // The other program ends; the reopen asks, and No keeps the grid.
    otro.reset();
    rec.requests.clear();
    EXPECT_FALSE(AbreLog(QStringLiteral("NODO"), &error));
    ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(rec.requests[0].text.startsWith("Al volver a abrir el log NODO se lee su fichero"));
    EXPECT_EQ(rec.requests[0].defaultButton, orv::BtnNo);
    QStringList llamadas;
    for (int r = 1; r <= Form1->StringGrid1.RowCount() - 2; ++r)
        llamadas << Form1->StringGrid1.Cells(kColDistintivo, r);
    EXPECT_EQ(llamadas, (QStringList{"EA3CCC", "EA2BBB"}));
}

// The book NODO (EA1AAA on 20M, EA3CCC on 40M) written and opened here;
// its contact file's path, or empty when it could not be opened.
QString AbrirNodoDeDosContactos(const orvtest::TempHome &home)
{
    QDir(home.path()).mkdir("logs");
    const QString lbk = home.file("logs/NODO.lbk");
    QString error;
    if (!EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})) ||
        !orvtest::WriteAll(
            lbk, fakelbk::Encode(fakelbk::LogWith({{"1", "EA1AAA", "20M", "SSB", "EA4NOD", "14.200"},
                                                   {"2", "EA3CCC", "40M", "CW", "EA4NOD", "7.010"}}))) ||
        !AbreLog(QStringLiteral("NODO"), &error))
        return QString();
    return lbk;
}

// The texts of the boxes asked so far that start with `inicio`.
QStringList TextosQueEmpiezan(const orv::DialogRecorder &rec, const char *inicio)
{
    QStringList textos;
    for (const orv::DialogRequest &r : rec.requests)
        if (r.text.startsWith(QString::fromUtf8(inicio)))
            textos << r.text;
    return textos;
}

// Every write of the contact file fails while it lives (a full disk); the
// failures told on the UI thread are heard before it ends.
struct DiscoLleno {
    explicit DiscoLleno(const QString &lbk)
    {
        SetLogSaveSleepForTests([](int) {});
        orv::SetAtomicWriteFaultForTests([lbk](const QString &ruta) { return ruta == lbk; });
    }
    ~DiscoLleno()
    {
        EsperarGuardadosPendientes(5000);
        orv::SetAtomicWriteFaultForTests(nullptr);
        SetLogSaveSleepForTests(nullptr);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

// The book's saves fail (a full disk): opening it again would read a file
// that lacks what the grid holds, so it names that and asks first, and No
// keeps the grid.
TEST_F(ProgramaTest, ABookWhoseSavesFailAsksBeforeItIsReadAgain)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    const QString lbk = AbrirNodoDeDosContactos(home);
    ASSERT_FALSE(lbk.isEmpty());
    const DiscoLleno lleno(lbk);
    QString error;
    Form1->StringGrid1.SetCell(kColComentarios, 2, "sin guardar");
    Form1->Libro.GuardarEnSegundoPlano();
    ASSERT_TRUE(EsperarGuardadosPendientes(5000));
    rec.requests.clear();
    EXPECT_FALSE(AbreLog(QStringLiteral("NODO"), &error));
    const QStringList preguntas = TextosQueEmpiezan(rec, "Al volver a abrir el log NODO se lee su fichero");
    ASSERT_EQ(preguntas.size(), 1) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(preguntas[0].contains("- EA3CCC 40M CW: cambiado aquí")) << preguntas[0].toStdString();
    EXPECT_EQ(Form1->StringGrid1.Cells(kColComentarios, 2), "sin guardar");
}

// The book's saves fail (a full disk) after a confirmed deletion: opening
// another book would empty the grid and drop the deletion unsaid (the
// station link already holds it as deleted), so the program asks first, as
// the exit does, and No keeps this book open with the deletion.
TEST_F(ProgramaTest, OpeningAnotherBookWhileTheSavesFailAsksFirst)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    const QString lbk = AbrirNodoDeDosContactos(home);
    ASSERT_FALSE(lbk.isEmpty());
    ASSERT_TRUE(EscribirCabecera(home.file("logs/OTRO.lbh"), BookHeader("OTRO", "EA4NOD", {"EA4NOD"})));
    ASSERT_TRUE(orvtest::WriteAll(home.file("logs/OTRO.lbk"), fakelbk::Encode(fakelbk::EmptyLog())));
    const DiscoLleno lleno(lbk);
    QString error;
    rec.answer = orv::BtnYes;
    Form1->StringGrid1.SetRow(1);
    Form1->ImportarCabrillo1Click();
    ASSERT_TRUE(EsperarGuardadosPendientes(5000));
    ASSERT_EQ(Form1->StringGrid1.Cells(kColDistintivo, 1), "EA3CCC");
    ASSERT_TRUE(orvtest::ReadAll(lbk).contains("EA1AAA"));

    rec.answer = orv::BtnNo;
    rec.requests.clear();
    EXPECT_FALSE(AbreLog(QStringLiteral("OTRO"), &error));
    const QStringList preguntas = TextosQueEmpiezan(rec, "Estos cambios del log NODO no están en su fichero");
    ASSERT_EQ(preguntas.size(), 1) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(preguntas[0].contains("- EA1AAA 20M SSB: borrado aquí")) << preguntas[0].toStdString();
    EXPECT_TRUE(preguntas[0].contains("¿Abrir el log OTRO de todos modos?")) << preguntas[0].toStdString();
    EXPECT_EQ(QFileInfo(Form1->ArchivoLogActual).fileName(), "NODO.lbk");
    EXPECT_EQ(Form1->StringGrid1.Cells(kColDistintivo, 1), "EA3CCC");

    // Told to, it opens the other book.
    rec.answer = orv::BtnYes;
    EXPECT_TRUE(AbreLog(QStringLiteral("OTRO"), &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(Form1->ArchivoLogActual).fileName(), "OTRO.lbk");
}

// A sync tool that takes no hold puts another copy of the open book in
// place (cp + mv) holding a contact made on the other computer; the
// operator then adds one here. The save keeps the copy's contact and adds
// this one, the grid shows both, and the operator is told in Spanish.
TEST_F(ProgramaTest, ABookASyncToolReplacedKeepsItsContactsWhenAContactIsAdded)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    const QString lbk = AbrirNodoDeDosContactos(home);
    ASSERT_FALSE(lbk.isEmpty());

    // The other computer's copy, put in place as a sync tool does.
    const QString copia = home.file("logs/NODO.lbk.sync");
    ASSERT_TRUE(orvtest::WriteAll(
        copia, fakelbk::Encode(fakelbk::LogWith({{"1", "EA1AAA", "20M", "SSB", "EA4NOD", "14.200"},
                                                 {"2", "EA3CCC", "40M", "CW", "EA4NOD", "7.010"},
                                                 {"3", "EA9ZZZ", "15M", "CW", "EA4NOD", "21.020"}}))));
    ASSERT_EQ(::rename(QFile::encodeName(copia).constData(), QFile::encodeName(lbk).constData()), 0);

    rec.requests.clear();
    Form1->Edit1->setText("EA2BBB");
    Form1->Edit2->setText("59");
    Form1->Edit3->setText("59");
    Form1->SpeedButton1Click();
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    EXPECT_TRUE(orvtest::Esperar(
        [&] {
            for (const orv::DialogRequest &r : rec.requests)
                if (r.text.startsWith("El log NODO ha cambiado en el disco"))
                    return true;
            return false;
        },
        10000))
        << rec.texts().join('|').toStdString();
    const QByteArray enDisco = orvtest::ReadAll(lbk);
    for (const char *call : {"EA1AAA", "EA9ZZZ", "EA2BBB"})
        EXPECT_TRUE(enDisco.contains(call)) << call;
    QStringList llamadas;
    for (int r = 1; r <= Form1->StringGrid1.RowCount() - 2; ++r)
        llamadas << Form1->StringGrid1.Cells(kColDistintivo, r);
    EXPECT_TRUE(llamadas.contains("EA9ZZZ")) << llamadas.join(' ').toStdString();
    EXPECT_EQ(llamadas.size(), 4) << llamadas.join(' ').toStdString();
}

// A second program started from a launcher with --abrir on a book another
// program holds: the operator gets the box the log-book window shows, not
// only a line on an error output nobody reads.
TEST_F(ProgramaTest, StartedWithAbrirOnABookAnotherProgramHoldsTheOperatorGetsTheBox)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    ConfigCompleta();
    QDir(home.path()).mkdir("logs");
    ASSERT_TRUE(EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})));
    ASSERT_TRUE(orvtest::WriteAll(home.file("logs/NODO.lbk"), fakelbk::Encode(fakelbk::EmptyLog())));
    QProcess otro;
    otro.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
    otro.start(nodetest::Programa(), {"--abrir", "NODO"});
    ASSERT_TRUE(otro.waitForStarted(10000));
    const bool retiene =
        orvtest::Esperar([&] { return TieneCandado(otro, home.file("logs/.NODO.lbk.lock")); }, 30000);
    if (retiene) {
        SetArgumentosPrograma({"--abrir", "NODO"});
        ASSERT_TRUE(Arrancar());
        EXPECT_TRUE(orvtest::Esperar([&] { return !rec.requests.isEmpty(); }, 10000));
        SetArgumentosPrograma({});
        ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
        EXPECT_EQ(rec.requests[0].kind, orv::DialogKind::Warning);
        EXPECT_TRUE(rec.requests[0].text.startsWith(
            "No se puede abrir el log NODO:\nEl log NODO está abierto en otro OrvDesktop que usa esta misma "
            "carpeta."))
            << rec.requests[0].text.toStdString();
        EXPECT_TRUE(Form1->ArchivoLogActual.isEmpty());
    }
    orvtest::Senal(otro, SIGTERM);
    otro.waitForFinished(30000);
    ASSERT_TRUE(retiene) << otro.readAllStandardError().toStdString();
}

} // namespace
