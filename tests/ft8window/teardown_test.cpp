// Teardown with decode threads: it never hangs, and a library is never
// unloaded under a thread that may still run inside it.
#include "ft8_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace
{

// Destroys the window while two substitute decode threads run, and checks how long that takes and
// whether the libraries are released. Preparar gives the window fake libraries, whose destructors
// set a flag, and threads that either obey an interruption request or loop until `soltar` is set.
// A test then resets `v` and reads the elapsed time, the flags and the thread pointers. TearDown
// ends the threads before the atomics they use go away.
struct BibliotecaFalsa : TBibliotecaCodec {
    std::atomic<bool> *descargada;
    explicit BibliotecaFalsa(std::atomic<bool> *d) : descargada(d) {}
    ~BibliotecaFalsa() override { *descargada = true; }
};

// A decode that ends when asked, or one that never does until the test
// lets it go.
class HiloDecode : public QThread
{
  public:
    HiloDecode(bool atascado, std::atomic<bool> *soltar) : atascado_(atascado), soltar_(soltar) {}

  protected:
    void run() override
    {
        while (!*soltar_ && (atascado_ || !isInterruptionRequested()))
            msleep(5);
    }

  private:
    bool atascado_;
    std::atomic<bool> *soltar_;
};

class CierreTest : public Ft8Test
{
  protected:
    std::atomic<bool> soltar{false};
    std::atomic<bool> principalDescargada{false}, profundaDescargada{false};
    // These turn null when the thread objects are deleted, which is how the tests notice it.
    QPointer<QThread> principal, profundo;

    void Preparar(bool atascados)
    {
        VentanaPrueba &w = Crear();
        // The window holds the only reference, so the flag is set once that is dropped.
        w.FDLL = std::make_shared<BibliotecaFalsa>(&principalDescargada);
        w.FDLLExtra = std::make_shared<BibliotecaFalsa>(&profundaDescargada);
        w.FDecodeThread = principal = new HiloDecode(atascados, &soltar);
        w.FExtraThread = profundo = new HiloDecode(atascados, &soltar);
        principal->start();
        profundo->start();
        w.FDecodeDone->Reiniciar(); // a main decode is running
        // The direct connection runs the lambda in the ending thread. Queued, it would need the
        // test thread's event loop, which need not be turning during teardown.
        if (!atascados) {
            // The ending main thread sets the event, as a decode does.
            QObject::connect(
                principal, &QThread::finished, principal, [e = w.FDecodeDone] { e->Fijar(); },
                Qt::DirectConnection);
        }
    }
    void TearDown() override
    {
        // Set before the waits: a stuck thread leaves its loop for nothing else, and wait() has no
        // time limit here.
        soltar = true;
        for (QThread *t : {principal.data(), profundo.data()})
            if (t)
                t->wait();
        for (int i = 0; i < 100 && (principal || profundo); ++i) {
            QCoreApplication::processEvents();
            // Without a running event loop processEvents does not carry out deleteLater, so those
            // deletions are sent explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(5);
        }
        Ft8Test::TearDown();
    }
};

TEST_F(CierreTest, ThreadsThatEndOnRequestAreWaitedForAndTheLibrariesUnloaded)
{
    Preparar(false);
    QElapsedTimer t;
    t.start();
    v.reset();
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(principal.isNull());
    EXPECT_TRUE(profundo.isNull());
    EXPECT_TRUE(principalDescargada);
    EXPECT_TRUE(profundaDescargada);
    EXPECT_EQ(Form59, nullptr);
}

TEST_F(CierreTest, StuckDecodesDelayTeardownAtMostFifteenSecondsAndKeepTheirLibraries)
{
    Preparar(true);
    QElapsedTimer t;
    t.start();
    v.reset();
    const qint64 ms = t.elapsed();
    EXPECT_GE(ms, 14500);
    // Two separate waits of 15 s would add up to 30 s and break this bound.
    EXPECT_LT(ms, 20000) << "one limit for all the waits";
    EXPECT_FALSE(principalDescargada) << "a decode may still run inside it";
    EXPECT_FALSE(profundaDescargada);
    EXPECT_TRUE(Registro().contains("la DLL de FT8 queda cargada"));
    EXPECT_TRUE(Registro().contains("el motor profundo sigue en curso; su DLL queda cargada"));
    // The given-up threads free themselves once they end.
    soltar = true;
    for (int i = 0; i < 200 && (principal || profundo); ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    EXPECT_TRUE(principal.isNull());
    EXPECT_TRUE(profundo.isNull());
    EXPECT_FALSE(principalDescargada) << "kept to the end of the program";
}

} // namespace
