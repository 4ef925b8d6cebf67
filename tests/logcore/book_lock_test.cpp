// The hold of a log book: the program that opens a book holds it, every
// other program finds it held, a single save leaves nothing behind, and the
// hold outlives its lock file being deleted.
#include "logcore/book_lock.h"
#include "logcore/log_save.h"
#include "orv_test.h"
#include "other_program_hold.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/error_texts.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

using orvtest::OtroProgramaConElLibro;

struct Libro {
    orvtest::TempHome home;
    const QString lbk = home.file("DIARIO.lbk");
    TStringGrid grid;
    Libro()
    {
        PrepararRejillaLog(grid);
        SaveStringGrid(grid, lbk);
    }
    QString Candado() const { return RutaCandadoLibro(lbk); }
};

TEST(RetencionLibro, OneProgramHoldsABookAndEveryOtherFindsItHeld)
{
    Libro l;
    // A save of a book that no program holds leaves no lock file behind.
    EXPECT_EQ(QDir(l.home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"DIARIO.lbk"});
    EXPECT_FALSE(LibroRetenidoPorOtro(l.lbk));

    {
        OtroProgramaConElLibro otro(l.lbk);
        ASSERT_TRUE(otro.Tiene());
        const QByteArray antes = orvtest::ReadAll(l.lbk);
        QString mensaje;
        EXPECT_FALSE(RetenerLibro(l.lbk, &mensaje));
        EXPECT_TRUE(mensaje.startsWith("El log DIARIO está abierto en otro OrvDesktop"))
            << mensaje.toStdString();
        EXPECT_FALSE(LibroRetenidoAqui(l.lbk));
        EXPECT_TRUE(LibroRetenidoPorOtro(l.lbk));
        EXPECT_THROW(SaveStringGrid(l.grid, l.lbk), LogFileError);
        orv::DialogRecorder rec;
        Tguardando(l.grid, l.lbk);
        EXPECT_TRUE(EsperarGuardadosPendientes(10000));
        EXPECT_TRUE(orvtest::Esperar([&] { return !rec.requests.isEmpty(); }, 10000));
        EXPECT_TRUE(rec.texts().value(0).contains("El log DIARIO está abierto en otro OrvDesktop"))
            << rec.texts().join('|').toStdString();
        EXPECT_EQ(orvtest::ReadAll(l.lbk), antes);
    }

    // The other program ended (however it ended): the book is free, and
    // this program's hold keeps every other out until it gives it back.
    ASSERT_TRUE(RetenerLibro(l.lbk));
    EXPECT_TRUE(LibroRetenidoAqui(l.lbk));
    EXPECT_NO_THROW(SaveStringGrid(l.grid, l.lbk));
    EXPECT_FALSE(OtroProgramaConElLibro(l.lbk).Tiene());
    SoltarLibro(l.lbk);
    EXPECT_FALSE(LibroRetenidoAqui(l.lbk));
    EXPECT_TRUE(OtroProgramaConElLibro(l.lbk).Tiene());
}

// A clean-up tool deletes the hidden lock file while the book is open: no
// other program gets in, before or after this program's saves (each one
// puts a new contact file on the path), and the next save makes the lock
// file again.
TEST(RetencionLibro, DeletingTheLockFileLetsNoOtherProgramIn)
{
    Libro l;
    const auto bloqueado = [&] {
        const int fd = ::open(QFile::encodeName(l.Candado()).constData(), O_RDONLY | O_CLOEXEC);
        const bool si = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        return si;
    };
    ASSERT_TRUE(RetenerLibro(l.lbk));
    ASSERT_TRUE(QFile::remove(l.Candado()));
    EXPECT_FALSE(OtroProgramaConElLibro(l.lbk).Tiene());
    ASSERT_TRUE(QFile::remove(l.Candado())); // the one the other program made
    EXPECT_NO_THROW(SaveStringGrid(l.grid, l.lbk));
    EXPECT_TRUE(bloqueado());
    EXPECT_FALSE(OtroProgramaConElLibro(l.lbk).Tiene());
    ASSERT_TRUE(QFile::remove(l.Candado()));
    EXPECT_FALSE(OtroProgramaConElLibro(l.lbk).Tiene());
    SoltarLibro(l.lbk);
    EXPECT_TRUE(OtroProgramaConElLibro(l.lbk).Tiene());
}

// Both files changed behind this program's back (the lock file deleted, the
// contact file replaced by a sync tool) and another program opened the
// book: this program no longer writes it, says so, and writes nothing of
// its grid even after the other one ended, until it opens the book again.
TEST(RetencionLibro, ABookAnotherProgramTookWhileOpenHereIsNoLongerWrittenHere)
{
    Libro l;
    ASSERT_TRUE(RetenerLibro(l.lbk));
    ASSERT_TRUE(QFile::remove(l.Candado()));
    ASSERT_TRUE(orv::WriteFileAtomic(l.lbk, orvtest::ReadAll(l.lbk) + "\r\n"));
    OtroProgramaConElLibro otro(l.lbk);
    ASSERT_TRUE(otro.Tiene());
    const QByteArray suyo = orvtest::ReadAll(l.lbk);
    try {
        SaveStringGrid(l.grid, l.lbk);
        ADD_FAILURE() << "saved over the book another program took";
    } catch (const LogFileError &e) {
        EXPECT_TRUE(e.message().contains("El log DIARIO lo ha abierto otro OrvDesktop de esta misma carpeta "
                                         "mientras seguía abierto aquí"))
            << e.message().toStdString();
    }
    EXPECT_FALSE(LibroRetenidoAqui(l.lbk));
    otro.Soltar();
    EXPECT_THROW(SaveStringGrid(l.grid, l.lbk), LogFileError);
    EXPECT_EQ(orvtest::ReadAll(l.lbk), suyo);
    ASSERT_TRUE(RetenerLibro(l.lbk)); // opened again: read again from the file
    EXPECT_NO_THROW(SaveStringGrid(l.grid, l.lbk));
    SoltarLibro(l.lbk);
}

// Where no lock at all can be had (a file system without locks), the book
// is not held as if it were: the open is refused in words.
TEST(RetencionLibro, ABookNoLockCanGuardIsNotHeldAsIfItWere)
{
    Libro l;
    SetFalloBloqueoForTests([](const QString &) { return ENOLCK; });
    QString mensaje;
    EXPECT_FALSE(RetenerLibro(l.lbk, &mensaje));
    SetFalloBloqueoForTests(nullptr);
    EXPECT_EQ(mensaje, QStringLiteral("No se puede reservar el log DIARIO para este programa (no se puede "
                                      "bloquear .DIARIO.lbk.lock: %1): otro OrvDesktop de esta misma carpeta "
                                      "podría abrirlo a la vez, y cada uno borraría los contactos que añade "
                                      "el otro, así que aquí no se abre ni se crea. Revisa los permisos de "
                                      "la carpeta logs y de sus ficheros.")
                           .arg(orv::TextoErrno(ENOLCK)));
    EXPECT_FALSE(LibroRetenidoAqui(l.lbk));
}

} // namespace
