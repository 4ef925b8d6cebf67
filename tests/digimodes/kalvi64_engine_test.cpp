/*
 * Checks the lowest layer, the one that loads the modem library, resolves its functions and turns
 * C callbacks into handlers. The tests follow its life: load failures and their texts, creation,
 * settings, cached blocks, events and destruction. Calls are checked through the fake's log, and
 * callbacks are fired by hand or through a dispatch. The last test covers the strictest ordering
 * rule: what a handler switches off or deletes during a dispatch reaches the library only after
 * that dispatch returns.
 */
#include "digimodes/kalvi64_engine.h"
#include "fake_library.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(Kalvi64Engine, LoadFailuresGiveTheOperatorTexts)
{
    try {
        TKalvi64Engine e(QStringLiteral("/nonexistent/libKalvi64.so"));
        // Reached only if the constructor did not throw.
        FAIL() << "loaded a missing library";
    } catch (const EKalvi64Error &ex) {
        const std::string what = ex.what();
        // A search limited to position 0 is a test for the start of the text; the error number
        // after it is left open.
        EXPECT_EQ(what.rfind("No se pudo cargar /nonexistent/libKalvi64.so (error ", 0), 0u) << what;
        // The loader's own reason travels with it.
        EXPECT_NE(what.find("cannot open shared object file"), std::string::npos) << what;
        EXPECT_EQ(what.back(), ')');
    }
    // Both variants lack exports the binding needs. The empty search for Create shows that the
    // functions are resolved before an engine is made.
    for (const char *variante : {"sin_requeridas", "sin_despacho"}) {
        FakeKalvi fake(variante);
        try {
            TKalvi64Engine e(fake.path);
            FAIL() << variante;
        } catch (const EKalvi64Error &ex) {
            EXPECT_STREQ(ex.what(), "libKalvi64.so no exporta la API esperada") << variante;
        }
        // Nothing was created on a library that cannot be driven.
        EXPECT_EQ(fake.Log().find("Create"), std::string::npos) << variante;
    }
    FakeKalvi fake;
    fake.SetCreateFails(1);
    EXPECT_THROW(
        {
            try {
                TKalvi64Engine e(fake.path);
            } catch (const EKalvi64Error &ex) {
                EXPECT_STREQ(ex.what(), "Kalvi64_Create fallo");
                // Thrown on after its text was checked, so that the outer macro sees the exception
                // and its type.
                throw;
            }
        },
        EKalvi64Error);
}

TEST(Kalvi64Engine, CreationInstallsCallbacksAndDestructionSwitchesOff)
{
    FakeKalvi fake;
    {
        // The inner block ends the engine's life before the log is compared.
        TKalvi64Engine e(fake.path);
        EXPECT_EQ(fake.Log(), "Create()\nSetCallbacks(ctx)\n");
        const TKalviCallbacks &cb = fake.Cb();
        // All the callbacks must be set, the context included, since a handler finds its object
        // through it.
        EXPECT_TRUE(cb.rxchar && cb.txstate && cb.ptt && cb.rxcarrier && cb.drawfft && cb.drawwave &&
                    cb.gettxchar && cb.error && cb.mode && cb.speed && cb.txcarrier && cb.net && cb.timing &&
                    cb.playback && cb.clockadjust && cb.ctx);
        e.SetActive(true);
        // What remains in the log comes from the destructor alone: an active engine is switched
        // off before it is destroyed, while one never activated, below, is just destroyed.
        fake.Clear();
    }
    EXPECT_EQ(fake.Log(), "SetActive(0)\nDestroy()\n");
    {
        TKalvi64Engine e(fake.path);
        fake.Clear();
    }
    EXPECT_EQ(fake.Log(), "Destroy()\n");
}

TEST(Kalvi64Engine, PropertiesSendAsTheyShould)
{
    FakeKalvi fake;
    TKalvi64Engine e(fake.path);
    fake.Clear();
    e.SetActive(false); // already off: nothing
    e.SetActive(true);
    e.SetActive(true);
    // Unlike SetActive, which sends changes only, these three setters send each call, repeats
    // included.
    e.SetNET(false);
    e.SetNET(false);
    e.SetReqRX(true);
    e.SetReqRX(true);
    e.SetSendSingleTone(false);
    e.SetSendSingleTone(false);
    EXPECT_EQ(fake.Log(), "SetActive(1)\nSetNET(0)\nSetNET(0)\nSetReqRX(1)\nSetReqRX(1)\n"
                          "SetSendSingleTone(0)\nSetSendSingleTone(0)\n");
    EXPECT_TRUE(e.Active());
    EXPECT_TRUE(e.ReqRX());
    e.SetTX(true);
    EXPECT_TRUE(e.TX());
    e.SetModGain(500);
    EXPECT_EQ(e.ModGain(), 500);
    EXPECT_EQ(e.SendText(QStringLiteral("CQ ñ")), 7);
    // The ñ must leave as the single byte F1, not as the two bytes of UTF-8.
    EXPECT_NE(fake.Log().find("SendText(CQ \xF1)"), std::string::npos); // Windows-1252 on the wire
    // The engine's NET report is what NET answers afterwards.
    fake.Cb().net(fake.Cb().ctx, 1);
    EXPECT_TRUE(e.NET());
}

TEST(Kalvi64Engine, MissingOptionalExportsAnswerDefaults)
{
    // Without the text export the answer is -1, and without the transmit query it is false, even
    // straight after SetTX(true).
    FakeKalvi fake("sin_opcionales");
    TKalvi64Engine e(fake.path);
    EXPECT_EQ(e.SendText(QStringLiteral("X")), -1);
    e.SetTX(true);
    EXPECT_FALSE(e.TX());
}

TEST(Kalvi64Engine, SpectrumAndScopeCaches)
{
    FakeKalvi fake;
    TKalvi64Engine e(fake.path);
    int eventCount = -1;
    const int *eventArray = nullptr;
    int fired = 0;
    e.OnDrawFFT = [&](TKalvi64Engine *sender, int n, const int *p) {
        EXPECT_EQ(sender, &e);
        eventCount = n;
        eventArray = p;
        fired++;
    };
    std::vector<int> big(5000);
    for (int i = 0; i < 5000; i++)
        big[i] = i + 1;
    const TKalviCallbacks &cb = fake.Cb();
    cb.drawfft(cb.ctx, 5000, big.data());
    // The cache stops at 4096 values, while the handler gets the engine's own pointer and the full
    // count of 5000.
    EXPECT_EQ(e.FFTCount(), 4096);
    EXPECT_EQ(eventCount, 5000);
    EXPECT_EQ(eventArray, big.data());
    EXPECT_EQ(e.FFTValue(0), 1);
    EXPECT_EQ(e.FFTValue(4095), 4096);
    EXPECT_EQ(e.FFTValue(-1), 0);
    EXPECT_EQ(e.FFTValue(4096), 0);
    // A null block or a count of 0 leaves the cache alone but still fires.
    cb.drawfft(cb.ctx, 0, big.data());
    cb.drawfft(cb.ctx, 10, nullptr);
    // One full block and two empty ones make three events.
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(e.FFTCount(), 4096);

    const int a1[3] = {1, 2, 3}, a2[3] = {4, 5, 6}, b1[2] = {7, 8};
    cb.drawwave(cb.ctx, 3, a1, a2);
    // A shorter block without a second trace: the count drops to 2 and the first trace is
    // replaced.
    cb.drawwave(cb.ctx, 2, b1, nullptr);
    EXPECT_EQ(e.WaveCount(), 2);
    EXPECT_EQ(e.WaveValue1(0), 7);
    EXPECT_EQ(e.WaveValue2(0), 4); // the older second buffer stays
    // Index 2 lies past the current count of 2 and still answers with the older value, so the
    // second trace is not limited by the count.
    EXPECT_EQ(e.WaveValue2(2), 6);
}

TEST(Kalvi64Engine, CallbacksBecomeEvents)
{
    FakeKalvi fake;
    TKalvi64Engine e(fake.path);
    const TKalviCallbacks &cb = fake.Cb();
    QStringList texts;
    e.OnRxChar = [&](TKalvi64Engine *, int n, const QString &s, int c) {
        texts << QStringLiteral("%1:%2:%3").arg(n).arg(s).arg(c);
    };
    cb.rxchar(cb.ctx, 2, "\xE9", 0xE9);
    // A null text reaches the handler as an empty string.
    cb.rxchar(cb.ctx, 0, nullptr, 0);
    EXPECT_EQ(texts, QStringList({QStringLiteral("2:é:233"), QStringLiteral("0::0")}));

    QString mode;
    e.OnMode = [&](TKalvi64Engine *, int, int m, const QString &s) { mode = QString::number(m) + s; };
    cb.mode(cb.ctx, 0, 5, "rtty-L");
    EXPECT_EQ(mode, QStringLiteral("5rtty-L"));

    // No error handler is set: the code is kept all the same.
    cb.error(cb.ctx, 3);
    EXPECT_EQ(e.LastError(), 3);

    // Without a handler the engine is handed 0; with one, its character.
    int16_t c = 77;
    cb.gettxchar(cb.ctx, &c);
    EXPECT_EQ(c, 0);
    e.OnGetTxChar = [](TKalvi64Engine *, int16_t &w) { w = 'K'; };
    cb.gettxchar(cb.ctx, &c);
    EXPECT_EQ(c, 'K');
    cb.gettxchar(cb.ctx, nullptr); // must not crash
    c = 5;
    // A null context gets 0 even though a handler is now installed, because there is no object to
    // ask.
    cb.gettxchar(nullptr, &c);
    EXPECT_EQ(c, 0);
}

// The engine's work runs from the Qt loop when its descriptor wakes it.
TEST(Kalvi64Engine, QtLoopDispatchesTheEngine)
{
    FakeKalvi fake;
    TKalvi64Engine e(fake.path);
    int received = 0;
    e.OnRxChar = [&](TKalvi64Engine *, int, const QString &, int) { received++; };
    // Raises the engine's descriptor and nothing more; the test never calls the dispatch itself,
    // so the characters can arrive only through the event loop.
    fake.Post(3);
    QElapsedTimer t;
    t.start();
    // Gives up after 5 seconds, so a missing wake-up ends as a failed comparison and not as a
    // hang.
    while (received < 3 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(received, 3);
}

TEST(Kalvi64Engine, SwitchOffAndDestructionInsideACallbackWaitForItsReturn)
{
    FakeKalvi fake;
    {
        TKalvi64Engine e(fake.path);
        e.SetActive(true);
        int received = 0;
        e.OnRxChar = [&](TKalvi64Engine *self, int, const QString &, int) {
            received++;
            // Empties the log inside the handler, which also removes the dispatch line; the
            // comparison after the switch-off then shows that nothing has been sent yet.
            fake.Clear();
            self->SetActive(false);
            EXPECT_EQ(fake.Log(), "");
        };
        // Two characters in one dispatch: the second is still delivered after the first handler
        // asked for the switch-off.
        fake.Post(2);
        e.DispatchPending();
        EXPECT_EQ(received, 2);
        // Both handlers asked for the switch-off, yet it is sent once, after the dispatch.
        EXPECT_EQ(fake.Log(), "SetActive(0)\n");
        EXPECT_FALSE(e.Active());
    }
    // On the heap, because the handler deletes it while the dispatch is still running.
    auto *e = new TKalvi64Engine(fake.path);
    e->SetActive(true);
    int received = 0;
    e->OnRxChar = [&](TKalvi64Engine *self, int, const QString &, int) {
        received++;
        fake.Clear();
        delete self;
        EXPECT_EQ(fake.Log(), "");
    };
    fake.Post(2);
    // Noted before the dispatch, as the fake forgets its last engine on destruction; the two
    // pointers differ at the end only if the engine really went.
    void *engine = fake.Engine();
    e->DispatchPending();
    // The second character found no binding; the engine went only after
    // the dispatch returned.
    EXPECT_EQ(received, 1);
    EXPECT_EQ(fake.Log(), "SetActive(0)\nDestroy()\n");
    EXPECT_NE(engine, fake.Engine());
}

} // namespace
