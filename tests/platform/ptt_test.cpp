// Push-to-talk: which way is in force, and keying and releasing a serial
// line through a fake port (a pseudo terminal has no modem lines).
#include "platform/ptt.h"

#include "fake_serial_line.h"
#include "orv_test.h"
#include "platform/settings_store.h"

#include <QMap>

#include <gtest/gtest.h>

namespace
{

class PttTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SetFabricaLineaSerieForTests([this] { return std::make_unique<FakeLine>(&ports_); });
    }
    void TearDown() override { SetFabricaLineaSerieForTests(nullptr); }

    FakePorts ports_;
};

class FakeSelector : public TSelectorPTT
{
  public:
    TSeleccionPTT sel;
    TSeleccionPTT Seleccion() const override { return sel; }
};

} // namespace

TEST(PttConfig, WindowControlsFirstThenConfigIniThenFirstItem)
{
    const QMap<QString, QString> ini = {{"Transceiver", " 1 "}, {"Comport", "4"}, {"PortBool", "1"}};
    auto leer = [&](const QString &k) { return ini.value(k); };

    // No settings window: config.ini.
    TConfigPTT c = LeerConfigPTT(TSeleccionPTT{}, leer);
    EXPECT_EQ(c.modo, pttCom);
    EXPECT_EQ(TextoPTT(c), QStringLiteral("PTT: COM5 RTS"));

    // The window's choices win; an index outside its list counts as none.
    c = LeerConfigPTT(TSeleccionPTT{2, 15, 0}, leer);
    EXPECT_EQ(c.modo, pttCat);
    EXPECT_EQ(c.Puerto(), QStringLiteral("COM5")); // empty item 15: the key
    EXPECT_EQ(c.Linea(), QStringLiteral("DTR"));
    EXPECT_EQ(TextoPTT(c), QStringLiteral("PTT: CAT (Hamlib)"));

    // Keys out of range or not numbers: the first item.
    const QMap<QString, QString> malo = {{"Transceiver", "7"}, {"Comport", "15"}, {"PortBool", "abc"}};
    c = LeerConfigPTT(TSeleccionPTT{-1, 15, 3}, [&](const QString &k) { return malo.value(k); });
    EXPECT_EQ(c, TConfigPTT{});
    EXPECT_EQ(TextoPTT(c), QStringLiteral("PTT: VOX - revisa Configurar CAT"));
}

TEST(PttConfig, ReadsTheInstalledWindowAndTheProgramsConfigIni)
{
    orvtest::TempHome home;
    grabakeys({{"Transceiver", "1"}, {"Comport", "4"}, {"PortBool", "1"}});
    EXPECT_EQ(TextoPTT(LeerConfigPTT()), QStringLiteral("PTT: COM5 RTS"));
    FakeSelector s;
    s.sel = {1, 0, 0};
    SelectorPTTSlot().Set(&s);
    EXPECT_EQ(TextoPTT(LeerConfigPTT()), QStringLiteral("PTT: COM1 DTR"));
    SelectorPTTSlot().Set(nullptr);
}

TEST_F(PttTest, SerialLineKeysOnlyTheChosenLineAndClosesThePort)
{
    TPTT ptt;
    ptt.Configurar({pttCom, 4, 1});
    EXPECT_TRUE(ptt.Disponible());
    QString error, registro;
    ASSERT_TRUE(ptt.Activar(&error, &registro));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(ptt.Descripcion(), QStringLiteral("COM5 RTS"));
    // The unused line is cleared before the chosen one is raised.
    EXPECT_EQ(ports_.events, QStringList({"open COM5", "DTR 0", "RTS 1"}));
    ptt.Desactivar();
    EXPECT_EQ(ports_.events.mid(3), QStringList({"RTS 0", "close"}));
    EXPECT_EQ(ports_.open, 0);
    EXPECT_FALSE(ptt.Activo());
    ptt.Desactivar(); // nothing more to release
    EXPECT_EQ(ports_.events.size(), 5);
}

TEST_F(PttTest, ReleaseUndoesTheKeyingEvenAfterTheModeChanged)
{
    // Keyed on DTR; the operator switches to CAT, to VOX or to RTS on
    // another port meanwhile: the DTR line of the port keyed is cleared and
    // that port closed.
    for (const TConfigPTT &nuevo :
         {TConfigPTT{pttCat, 0, 0}, TConfigPTT{pttVox, 0, 0}, TConfigPTT{pttCom, 7, 1}}) {
        ports_.events.clear();
        TPTT ptt;
        ptt.Configurar({pttCom, 2, 0});
        QString error, registro;
        ASSERT_TRUE(ptt.Activar(&error, &registro));
        ptt.Configurar(nuevo);
        ptt.Desactivar();
        EXPECT_EQ(ports_.events, QStringList({"open COM3", "RTS 0", "DTR 1", "DTR 0", "close"}));
        EXPECT_EQ(ports_.open, 0);
    }

    // A keying that is never released by hand is released at teardown.
    ports_.events.clear();
    {
        TPTT ptt;
        ptt.Configurar({pttCom, 0, 1});
        QString error, registro;
        ASSERT_TRUE(ptt.Activar(&error, &registro));
    }
    EXPECT_EQ(ports_.events.mid(3), QStringList({"RTS 0", "close"}));
    EXPECT_EQ(ports_.open, 0);
}

TEST_F(PttTest, FailuresSayWhatWentWrong)
{
    TPTT ptt;
    ptt.Configurar({pttCom, 4, 0});
    ports_.openFails = true;
    QString error, registro;
    EXPECT_FALSE(ptt.Activar(&error, &registro));
    EXPECT_EQ(error, QStringLiteral("No se pudo abrir COM5"));
    EXPECT_TRUE(registro.startsWith(QStringLiteral("PTT COM: no se pudo abrir COM5")));
    EXPECT_FALSE(ptt.Activo());

    // CAT without a link: not available, and keying refuses.
    ptt.Configurar({pttCat, 0, 0});
    EXPECT_FALSE(ptt.Disponible());
    EXPECT_FALSE(ptt.Activar(&error, &registro));
    EXPECT_EQ(error, QStringLiteral("OmniRig no está en línea"));
    EXPECT_TRUE(registro.isEmpty());

    // VOX keys nothing and is always available.
    ptt.Configurar({pttVox, 0, 0});
    EXPECT_TRUE(ptt.Disponible());
    EXPECT_TRUE(ptt.Activar(&error, &registro));
    EXPECT_EQ(ptt.Descripcion(), QStringLiteral("VOX"));
    ptt.Desactivar();
}

TEST(PttSerialPorts, ComNamesMapToTheSortedDevices)
{
    const QStringList d = DispositivosSerie();
    const QStringList n = NombresPuertosCOM();
    ASSERT_EQ(n.size(), 15);
    EXPECT_TRUE(n[0].startsWith(QStringLiteral("COM1")));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(DispositivoDePuerto(QStringLiteral("COM%1").arg(i + 1)), d.value(i));
    EXPECT_EQ(DispositivoDePuerto(QStringLiteral("LPT1")), QString());
    // A port the machine lacks cannot be opened.
    if (d.size() < 15) {
        auto linea = CrearLineaSerie();
        QString error;
        EXPECT_FALSE(linea->Abrir(QStringLiteral("COM15"), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}
