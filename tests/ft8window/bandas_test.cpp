// The FT8/FT4 bands: the table and its list items, the dial watch, and a
// band change on real Hamlib (rigctld with the dummy radio on loopback).
#include "ft8window/ft8_bandas.h"

#include "../rig/rig_test_support.h"
#include "orv_test.h"
#include "platform/omnirig.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace rigtest;

// Checks the band table against literal dial frequencies, feeds the dial watch a series of
// readings, then tunes a rig client connected to a rigctld process. The first two tests need no
// process; the fixture tests are skipped when the Hamlib tools are not installed. There a change
// goes out through the client's Rig1 and is read back with separate rigctl commands, so the checks
// see the radio's own state rather than the client's cache. Commands reach the radio with a delay,
// so most results are polled with WaitFor.
TEST(BandasFT8, TableAndListItems)
{
    struct Caso {
        int i;
        const char *nombre;
        qint64 ft8, ft4;
    };
    const Caso casos[] = {{0, "160M", 1840000, 1840000},     {3, "40M", 7074000, 7047500},
                          {5, "20M", 14074000, 14080000},    {9, "11M", 27265000, 27045000},
                          {10, "11M-B", 27045000, 27045000}, {14, "2M", 144174000, 144170000}};
    for (const Caso &c : casos) {
        EXPECT_STREQ(BandasFT8()[size_t(c.i)].nombre, c.nombre);
        EXPECT_EQ(FrecuenciaDialBanda(c.i, true), c.ft8) << c.nombre;
        EXPECT_EQ(FrecuenciaDialBanda(c.i, false), c.ft4) << c.nombre;
    }
    // Index 15 is one past the last band. The frequency lookup answers 0 for it, while
    // IndiceBandaValido turns an index outside 0 to 14 into 5, the 20M row.
    EXPECT_EQ(FrecuenciaDialBanda(15, true), 0);
    EXPECT_EQ(IndiceBandaValido(-1), 5);
    EXPECT_EQ(IndiceBandaValido(15), 5);
    EXPECT_EQ(IndiceBandaValido(14), 14);
    const QStringList ft8 = ElementosBandas(true);
    ASSERT_EQ(ft8.size(), 15);
    EXPECT_EQ(ft8[5], QStringLiteral("20M   14.0740 MHz"));
    EXPECT_EQ(ElementosBandas(false)[3], QStringLiteral("40M   7.0475 MHz"));
    EXPECT_EQ(MHz(14074000, 6), QStringLiteral("14.074000"));
    EXPECT_EQ(NombreModoRig(PM_DIG_U), QStringLiteral("DIG/U"));
    // The CW name drops the sideband, and a value with no mode bit set falls through to FSK.
    EXPECT_EQ(NombreModoRig(PM_CW_L), QStringLiteral("CW"));
    EXPECT_EQ(NombreModoRig(0), QStringLiteral("FSK"));
}

TEST(BandasFT8, DialWatchEmptiesTheListOnMovesOf500HzOrMore)
{
    TVigiaDial v;
    // Nothing known yet: neither a reading nor a band empties the list.
    EXPECT_FALSE(v.Lectura(14074000));
    // Exactly 500 Hz counts as a move.
    EXPECT_TRUE(v.Lectura(14074500));
    EXPECT_FALSE(v.Lectura(14074900)); // 400 Hz
    // 14075300 is 800 Hz above the last reading that emptied the list but only 400 Hz above the
    // previous one: each reading is compared with the one just before it, so a slow drift does not
    // trigger.
    EXPECT_FALSE(v.Lectura(14075300)); // another 400 Hz
    // A move down counts as well: 14075300 to 14074000 is 1300 Hz.
    EXPECT_TRUE(v.Lectura(14074000));

    // A fresh watch, so the first band change again has no earlier frequency to compare with.
    TVigiaDial b;
    EXPECT_FALSE(b.CambioBanda(7074000));
    EXPECT_FALSE(b.CambioBanda(7074000));
    EXPECT_TRUE(b.CambioBanda(7047500)); // FT8 to FT4 on 40M
    EXPECT_EQ(b.Ultima(), 7047500);
}

namespace
{

class BandaRigTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!DummyRigctld::WithRigctl())
            GTEST_SKIP() << "rigctld/rigctl no están instalados (libhamlib-utils)";
        rigctld_.traza = true;
        ASSERT_TRUE(rigctld_.Start()) << "rigctld no arrancó";
        rig_ = ConnectedRig(rigctld_);
        ASSERT_TRUE(rig_);
    }
    void TearDown() override
    {
        // The client goes before its server, and the wait lets its worker threads finish before
        // the next test. This also runs after a skipped SetUp, when rig_ is still null.
        rig_.reset();
        rigctld_.Stop();
        WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }, 15000);
    }

    // Returns the reply as a list; callers read it with value(0), which gives an empty string when
    // there is no reply.
    QStringList Rigctl(const QStringList &cmd) const { return rigctld_.Rigctl(cmd); }

    DummyRigctld rigctld_;
    std::unique_ptr<TOmniRigX> rig_;
};

} // namespace

TEST_F(BandaRigTest, BandChangeTunesAndSetsUsbButKeepsADataMode)
{
    // Starting in LSB means that a later USB reading can only come from the band change.
    Rigctl({QStringLiteral("M"), QStringLiteral("LSB"), QStringLiteral("0")});
    QString error;
    ASSERT_TRUE(SintonizarBandaCAT(*rig_->Rig1, FrecuenciaDialBanda(5, true), &error)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] {
        return Rigctl({QStringLiteral("f")}).value(0) == QLatin1String("14074000") &&
               Rigctl({QStringLiteral("m")}).value(0) == QLatin1String("USB");
    }));

    // The radio is on its data input: a band change keeps it there.
    Rigctl({QStringLiteral("M"), QStringLiteral("PKTUSB"), QStringLiteral("0")});
    // The client must have seen the data mode before the next tuning, or it could still act on the
    // USB of the previous step.
    ASSERT_TRUE(WaitFor([&] { return rig_->Rig1->Mode() == PM_DIG_U; }));
    ASSERT_TRUE(SintonizarBandaCAT(*rig_->Rig1, FrecuenciaDialBanda(3, true), &error)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return Rigctl({QStringLiteral("f")}).value(0) == QLatin1String("7074000"); }));
    EXPECT_EQ(Rigctl({QStringLiteral("m")}).value(0), QStringLiteral("PKTUSB"));

    // With the link gone the tuning fails with the reason.
    rig_.reset();
    // This client was never connected, so its Rig1 exists but has no link.
    TOmniRigX suelto;
    EXPECT_FALSE(SintonizarBandaCAT(*suelto.Rig1, 14074000, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BandaRigTest, EveryBandChangeSendsSimplexAndModeToTheRadio)
{
    // Another program put the radio in split; our client's cache never saw
    // it. Each change still sends the mode and leaves split.
    Rigctl({QStringLiteral("S"), QStringLiteral("1"), QStringLiteral("VFOB")});
    ASSERT_EQ(Rigctl({QStringLiteral("s")}).value(0), QStringLiteral("1"));
    // Counts taken before the loop; pass n must raise both by at least n, so a change that skipped
    // either command would time out.
    const int modos = rigctld_.Servidos("set_mode");
    const int splits = rigctld_.Servidos("set_split_vfo");
    int n = 0;
    // The list returns to 40M, so the final frequency below must be 7074000.
    for (int banda : {3, 5, 3}) {
        ++n;
        QString error;
        ASSERT_TRUE(SintonizarBandaCAT(*rig_->Rig1, FrecuenciaDialBanda(banda, true), &error))
            << error.toStdString();
        EXPECT_TRUE(WaitFor([&] {
            return rigctld_.Servidos("set_mode") >= modos + n &&
                   rigctld_.Servidos("set_split_vfo") >= splits + n;
        })) << "banda "
            << banda;
    }
    EXPECT_EQ(Rigctl({QStringLiteral("s")}).value(0), QStringLiteral("0"));
    EXPECT_EQ(Rigctl({QStringLiteral("f")}).value(0), QStringLiteral("7074000"));
}
