/*
 * Checks the component layer over the engine binding: the list of live instances, the cached
 * settings and the Qt signals. Setters go in through the component and are read back from its
 * caches and from the fake's call log. Reports travel the other way: the test calls the installed
 * callbacks and watches the caches and the connected handlers. Each test opens the fake first, so
 * it outlives the components.
 */
#include "digimodes/kalvi64_ctl.h"
#include "fake_library.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

TEST(Kalvi, HandlesRunInCreationOrderAndAreFound)
{
    FakeKalvi fake;
    TKalvi a(fake.path, nullptr);
    TKalvi b(fake.path, nullptr);
    auto c = std::make_unique<TKalvi>(fake.path, nullptr);
    EXPECT_EQ(b.dwHandle(), a.dwHandle() + 1);
    EXPECT_EQ(c->dwHandle(), b.dwHandle() + 1);
    EXPECT_EQ(FindKalviByHandle(b.dwHandle()), &b);
    // Read before the reset, since the lookup afterwards needs the number of a component that is
    // gone.
    const int gone = c->dwHandle();
    c.reset();
    EXPECT_EQ(FindKalviByHandle(gone), nullptr);
    EXPECT_EQ(KalviInstances().size(), 2);
    // A component whose library fails never enters the list.
    fake.SetCreateFails(1);
    EXPECT_THROW(TKalvi(fake.path, nullptr), EKalvi64Error);
    EXPECT_EQ(KalviInstances().size(), 2);
}

TEST(Kalvi, ChannelCachesAndOutOfRangeChannels)
{
    FakeKalvi fake;
    TKalvi k(fake.path, nullptr);
    // Defaults before anything reached the engine, and nothing sent.
    EXPECT_EQ(k.GetSpeed(0), 31.25);
    EXPECT_EQ(k.GetRxCarrier(0), 1500);
    EXPECT_EQ(k.GetRXEnabled(3), 1);
    EXPECT_EQ(k.wAFCLevel(), 12);
    EXPECT_EQ(k.wAFCWidth(), 50);
    fake.Clear();
    // Channels run from 0 to 3: 4 and -1 are dropped without a call or a cache change, and reading
    // channel 4 gives 0.
    k.SetMode(4, 5);
    k.SetSpeed(-1, 45.45);
    EXPECT_EQ(k.GetMode(4), 0);
    EXPECT_EQ(fake.Log(), "");
    k.GetSN(4); // asks the engine for any channel
    EXPECT_EQ(fake.Log(), "GetSN(4)\n");
    fake.Clear();
    k.SetMode(1, 5);
    k.SetSpeed(0, 45.45);
    k.SetRxCarrier(0, 2125);
    k.SetSQLevel(0, 300);
    EXPECT_EQ(k.GetMode(1), 5);
    EXPECT_EQ(k.GetSpeed(0), 45.45);
    EXPECT_EQ(fake.Log(), "SetMode(1,5)\nSetSpeed(0,45.45)\nSetRxCarrier(0,2125)\nSetSQLevel(0,300)\n");
    // Only the engine's channel-0 carrier report updates a cache.
    const TKalviCallbacks &cb = fake.Cb();
    cb.rxcarrier(cb.ctx, 2, 900);
    EXPECT_EQ(k.GetRxCarrier(0), 2125);
    EXPECT_EQ(k.GetRxCarrier(2), 1500);
    cb.rxcarrier(cb.ctx, 0, 1234);
    EXPECT_EQ(k.GetRxCarrier(0), 1234);
    cb.mode(cb.ctx, 0, 9, "qpsk-L");
    EXPECT_EQ(k.GetMode(0), 0);
    fake.Clear();
    // Sends the cached carrier again, here the 1234 that the engine itself reported.
    k.ResyncCarrier();
    EXPECT_EQ(fake.Log(), "SetRxCarrier(0,1234)\n");
}

TEST(Kalvi, FlagsAndSignals)
{
    FakeKalvi fake;
    TKalvi k(fake.path, nullptr);
    fake.Clear();
    k.SetbActive(false);
    k.SetbNET(false);
    k.SetbActive(true);
    k.SetbActive(true);
    // Switching off what is already off and the second switch on send nothing, while NET is sent
    // even though no change came before it.
    EXPECT_EQ(fake.Log(), "SetNET(0)\nSetActive(1)\n");

    const TKalviCallbacks &cb = fake.Cb();
    int16_t handed = 99;
    cb.gettxchar(cb.ctx, &handed);
    EXPECT_EQ(handed, 0); // no handler: 0 to the engine
    QObject::connect(&k, &TKalvi::OnGetTxChar, [](int16_t &c) { c = 'E'; });
    cb.gettxchar(cb.ctx, &handed);
    EXPECT_EQ(handed, 'E');

    QString got;
    QObject::connect(&k, &TKalvi::OnRxChar, [&](int16_t n, const QString &s, int16_t c) {
        got += QStringLiteral("%1/%2/%3 ").arg(n).arg(s).arg(c);
    });
    // 0x9382 is 37762, which as a signed 16-bit number is 37762 - 65536 = -27774. The text arrives
    // as two Windows-1252 characters.
    cb.rxchar(cb.ctx, 1, "\x93\x82", static_cast<int>(0x9382)); // double-byte code: negative as 16 bits
    EXPECT_EQ(got, QStringLiteral("1/\u201c\u201a/%1 ").arg(static_cast<int16_t>(0x9382)));

    int first = -1, count = 0;
    QObject::connect(&k, &TKalvi::OnDrawFFT, [&](int16_t n, int v) {
        count = n;
        first = v;
    });
    const int spec[2] = {42, 7};
    cb.drawfft(cb.ctx, 2, spec);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(k.FFTValue(1), 7);
    // An empty block still raises the signal, with 0 as its first value.
    cb.drawfft(cb.ctx, 0, nullptr);
    EXPECT_EQ(first, 0);
}

} // namespace
