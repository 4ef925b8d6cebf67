// The hold of a log book: the program that opens a book holds it, every
// other program finds it held, and a single save leaves nothing behind.
#include "logcore/book_lock.h"
#include "logcore/log_save.h"
#include "orv_test.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

// Another program's hold: a lock of its own on the book's lock file.
struct OtroPrograma {
    int fd = -1;
    explicit OtroPrograma(const QString &lbk)
    {
        fd = ::open(QFile::encodeName(RutaCandadoLibro(lbk)).constData(), O_RDWR | O_CREAT, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~OtroPrograma() { Soltar(); }
    void Soltar()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

TEST(RetencionLibro, OneProgramHoldsABookAndEveryOtherFindsItHeld)
{
    orvtest::TempHome home;
    const QString lbk = home.file("DIARIO.lbk");
    TStringGrid grid;
    PrepararRejillaLog(grid);

    // A save of a book that no program holds leaves no lock file behind.
    SaveStringGrid(grid, lbk);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"DIARIO.lbk"});
    EXPECT_FALSE(LibroRetenidoPorOtro(lbk));

    {
        OtroPrograma otro(lbk);
        ASSERT_GE(otro.fd, 0);
        const QByteArray antes = orvtest::ReadAll(lbk);
        QString mensaje;
        EXPECT_FALSE(RetenerLibro(lbk, &mensaje));
        EXPECT_TRUE(mensaje.startsWith("El log DIARIO está abierto en otro OrvDesktop"))
            << mensaje.toStdString();
        EXPECT_FALSE(LibroRetenidoAqui(lbk));
        EXPECT_TRUE(LibroRetenidoPorOtro(lbk));
        EXPECT_THROW(SaveStringGrid(grid, lbk), LogFileError);
        orv::DialogRecorder rec;
        Tguardando(grid, lbk);
        EXPECT_TRUE(EsperarGuardadosPendientes(10000));
        EXPECT_TRUE(orvtest::Esperar([&] { return !rec.requests.isEmpty(); }, 10000));
        EXPECT_TRUE(rec.texts().value(0).contains("El log DIARIO está abierto en otro OrvDesktop"))
            << rec.texts().join('|').toStdString();
        EXPECT_EQ(orvtest::ReadAll(lbk), antes);
    }

    // The other program ended (however it ended): the book is free, and
    // this program's hold keeps every other out until it gives it back.
    ASSERT_TRUE(RetenerLibro(lbk));
    EXPECT_TRUE(LibroRetenidoAqui(lbk));
    EXPECT_NO_THROW(SaveStringGrid(grid, lbk));
    EXPECT_LT(OtroPrograma(lbk).fd, 0);
    SoltarLibro(lbk);
    EXPECT_FALSE(LibroRetenidoAqui(lbk));
    EXPECT_GE(OtroPrograma(lbk).fd, 0);
}

} // namespace
