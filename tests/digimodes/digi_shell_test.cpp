// The digital modes window's shell: settings at create and close, the mode
// and speed lists, ON/OFF, TX, function keys, reception reports, and the
// push-to-talk on a recording serial port.
#include "digi_shell_support.h"
#include "digimodes/digi_tables.h"
#include "digimodes/macro_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUdpSocket>

#include <miravel.h>

namespace
{

// The collector on loopback, so no report leaves the machine.
QStringList Collector(const QUdpSocket &peer)
{
    return {QStringLiteral("MiravelHost=127.0.0.1"),
            QStringLiteral("MiravelPuerto=%1").arg(peer.localPort())};
}

bool ReporterOn()
{
    ReporterStatistics s{};
    ReporterGetStatistics(&s);
    return s.initialized != 0;
}

TEST_F(DigiShell, SettingsReadAtCreate)
{
    const struct {
        QStringList ini;
        bool reports, afc;
        int afcLevel, pwr;
    } cases[] = {
        {{}, true, true, 12, 16384},
        {{"mirvmap=true", "DigiAFC=1", "DigiAFCLevel=30", "PWR=1000"}, true, true, 30, 1000},
        {{"mirvmap=TRUE", "DigiAFC=true", "DigiAFCLevel=x"}, false, true, 12, 16384},
        {{"mirvmap=false", "DigiAFC=yes", "PWR=abc"}, false, false, 12, 16384},
        {{"DigiAFC=0"}, true, false, 12, 16384},
    };
    for (const auto &c : cases) {
        Config(c.ini);
        Create();
        const QString what = c.ini.join(QLatin1Char(' '));
        EXPECT_EQ(w->CheckBox1->isChecked(), c.reports) << what.toStdString();
        EXPECT_EQ(w->btnAFC->isChecked(), c.afc) << what.toStdString();
        EXPECT_EQ(w->TrackBar4->value(), c.afcLevel) << what.toStdString();
        EXPECT_EQ(w->VARI->wAFCLevel(), c.afcLevel) << what.toStdString();
        EXPECT_EQ(w->TrackBar3->value(), c.pwr) << what.toStdString();
        w.reset();
    }
    Config({"M2=7040", "M6="});
    Create();
    const char *captions[] = {"M1", "7040", "M3", "M4", "M5", "M6"};
    for (int n = 1; n <= 6; n++)
        EXPECT_EQ(w->BotonMemoria(n)->text(), QLatin1String(captions[n - 1]));
    EXPECT_EQ(w->CBMode->currentIndex(), 0);
    EXPECT_EQ(w->VARI->GetMode(0), 4);
    EXPECT_EQ(w->pos(), QPoint(10, 92));
}

TEST_F(DigiShell, ModeListDrivesEngineSpeedsAndMainMode)
{
    Create();
    const struct {
        int item, engineMode;
        const char *speed, *mainMode;
        int speeds;
        bool scan;
    } cases[] = {
        {2, 6, "45.45", "RTTY", 3, true},
        {4, 8, "31.25", "PSK", 8, false},
        {6, 10, "31.25", "PSK", 7, false},
        {11, 10, "31.25", "PSK", 7, false}, // CW: engine mode and main mode text stay
        {0, 4, "31.25", "PSK", 7, true},
    };
    w->VARI->SetSpeed(0, 62.5);
    fake.Clear();
    for (const auto &c : cases) {
        main.modo = QStringLiteral("PSK");
        w->CBMode->setCurrentIndex(c.item);
        w->CBModeChange();
        EXPECT_EQ(w->VARI->GetMode(0), c.engineMode) << c.item;
        EXPECT_EQ(w->CBSpeed->count(), c.speeds) << c.item;
        EXPECT_EQ(w->CBSpeed->currentText(), QLatin1String(c.speed)) << c.item;
        EXPECT_EQ(main.modo, QLatin1String(c.mainMode)) << c.item;
        EXPECT_EQ(w->BtnSCN->isEnabled(), c.scan) << c.item;
        // SmartScan, on before the modes without it, is on again after them.
        EXPECT_EQ(w->BtnSCN->isChecked(), c.scan) << c.item;
    }
    // Filling the list sends no speed: the engine keeps its own, and the
    // scanners take it.
    EXPECT_EQ(w->VARI->GetSpeed(0), 62.5);
    EXPECT_EQ(fake.Log().find("SetSpeed(0,31.25"), std::string::npos) << fake.Log();
    EXPECT_EQ(w->VARI2->GetSpeed(0), 62.5);
    EXPECT_EQ(w->VARI3->GetMode(0), 4);
    fake.Clear();
    w->CBSpeed->setCurrentText(QStringLiteral("125"));
    w->CBSpeedChange();
    EXPECT_NE(fake.Log().find("SetSpeed(0,125"), std::string::npos) << fake.Log();
}

TEST_F(DigiShell, OnOffAndAfc)
{
    Create();
    w->BtnActive->setChecked(true);
    w->BtnActiveClick();
    EXPECT_EQ(w->BtnActive->text(), QStringLiteral("&OFF Digi"));
    EXPECT_TRUE(w->VARI->bActive());
    EXPECT_TRUE(w->VARI->bNET());
    EXPECT_EQ(w->VARI->GetAFC(0), 1);
    EXPECT_EQ(w->Label4->text(), QStringLiteral("1500Hz"));
    w->btnAFC->click();
    EXPECT_EQ(w->VARI->GetAFC(0), 0);
    w->BtnActive->click();
    EXPECT_EQ(w->BtnActive->text(), QStringLiteral("&ON Digi"));
    EXPECT_FALSE(w->VARI->bActive());

    // A click on the level meter set the squelch: slider and label follow.
    w->VARI->SetSQLevel(0, 740);
    w->LEVELLMouseUp();
    EXPECT_EQ(w->Label11->text(), QStringLiteral("7"));
    EXPECT_EQ(w->TrackBar2->value(), 7);
}

TEST_F(DigiShell, TxButtonCases)
{
    Create();
    // An <AUTO> repeat running: the press ends it and keys nothing.
    w->MacroAuto(1);
    w->BtnTX->click();
    EXPECT_FALSE(w->Macros->Timer4Running());
    EXPECT_EQ(w->Macros->CuentaAuto(), 0);
    EXPECT_EQ(w->BtnTX->text(), QStringLiteral("TX"));
    EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos);

    // Receiving with Vox: keys at once.
    fake.Clear();
    w->BtnTXClick();
    EXPECT_NE(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
    // Transmitting: back to receive, the buffer emptied.
    w->RichEdit2->setPlainText(QStringLiteral("CQ"));
    w->BtnTXClick();
    EXPECT_NE(fake.Log().find("SetReqRX(1)"), std::string::npos) << fake.Log();
    EXPECT_EQ(w->RichEdit2->toPlainText(), QString());

    // CAT chosen while the rig panel is not linked: a message, no keying.
    w->VARI->SetbTX(false);
    Config({"Transceiver=2"});
    fake.Clear();
    w->BtnTXClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Antes debe de abrir el control del CAT...")});
    EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos);
}

TEST_F(DigiShell, FunctionKeys)
{
    Create();
    QStringList clicked;
    for (QToolButton *b : w->MacroBotones)
        QObject::connect(b, &QToolButton::clicked, [&clicked, b] { clicked << b->objectName(); });
    QObject::connect(w->SpeedButton8, &QPushButton::clicked,
                     [&clicked] { clicked << QStringLiteral("Añadir"); });
    // Whatever control has the focus.
    QTest::keyClick(w->Edit3, Qt::Key_F1);
    QTest::keyClick(w->RichEdit2, Qt::Key_F3);
    QTest::keyClick(w->CBMode, Qt::Key_F11);
    QTest::keyClick(w->Edit2, Qt::Key_F12);
    EXPECT_EQ(clicked, QStringList({"SpeedButton2", "SpeedButton5", "SpeedButton14", "Añadir"}));
    const auto red = ColorFromBgr(0x0000FF);
    auto panel = [&](const char *name) {
        return w->findChild<QLabel *>(QLatin1String(name))->palette().color(QPalette::Window);
    };
    EXPECT_EQ(panel("Panel26"), red);
    EXPECT_EQ(panel("Panel34"), red);
    EXPECT_EQ(panel("Panel25"), red);
    EXPECT_NE(panel("Panel35"), red);
    // The next receive tick turns them olive again.
    w->Timer3Timer();
    EXPECT_EQ(panel("Panel26"), ColorFromBgr(0x008080));
}

TEST_F(DigiShell, ReportsFollowTheBoxShowAndClose)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    Config(Collector(peer) + QStringList{"DigiTop=50", "DigiWidth=1200", "DigiLeft=abc"});
    Create();
    ReporterUninitialize();
    w->show();
    EXPECT_TRUE(ReporterOn());
    EXPECT_EQ(main.reportes, QStringLiteral("599"));
    EXPECT_EQ(w->AutoTime, 20);
    EXPECT_EQ(w->y(), 50);
    EXPECT_EQ(w->width(), 1200);
    EXPECT_EQ(w->x(), 10); // not a number: stays
    w->CheckBox1->click();
    EXPECT_FALSE(ReporterOn());
    w->CheckBox1->click();
    EXPECT_TRUE(ReporterOn());
    main.esmgm = 1;
    w->close();
    EXPECT_FALSE(ReporterOn());
    EXPECT_EQ(main.esmgm, 0);
    const QString ini = Ini();
    EXPECT_TRUE(ini.contains(QStringLiteral("mirvmap=true"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("DigiAFC=1"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("DigiAFCLevel=12"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("DigiWidth=1200"))) << ini.toStdString();
    EXPECT_FALSE(w->BtnActive->isChecked());
}

TEST_F(DigiShell, SerialKeyingAndRelease)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    Config(Collector(peer) + QStringList{"Transceiver=1", "Comport=2", "PortBool=1"});
    Create();
    w->show();
    Cb().ptt(Cb().ctx, 1);
    EXPECT_EQ(w->Label7->text(), QStringLiteral("TX"));
    // The line not chosen is cleared right after the port opens.
    EXPECT_EQ(ports.events, QStringList({"open COM3", "DTR 0", "RTS 1"}));
    // Closing the window drops the line, then closes the port.
    w->VARI->SetbTX(true);
    w->close();
    EXPECT_EQ(ports.events, QStringList({"open COM3", "DTR 0", "RTS 1", "RTS 0", "close"}));
    EXPECT_EQ(w->Label7->text(), QStringLiteral("RX"));

    // Keyed when the program ends: the window's destruction releases it,
    // and stores the AFC settings once more.
    ports.events.clear();
    Cb().ptt(Cb().ctx, 1);
    w->btnAFC->setChecked(false);
    w.reset();
    EXPECT_EQ(ports.events, QStringList({"open COM3", "DTR 0", "RTS 1", "RTS 0", "close"}));
    EXPECT_TRUE(Ini().contains(QStringLiteral("DigiAFC=0"))) << Ini().toStdString();
}

TEST_F(DigiShell, PortThatCannotOpen)
{
    Config({"Transceiver=1", "Comport=4"});
    Create();
    ports.openFails = true;
    w->VARI->SetbTX(true);
    fake.Clear();
    Cb().ptt(Cb().ctx, 1);
    // Stopped inside its callback: none of the engine's audio goes out.
    EXPECT_EQ(fake.Log(), "SetTX(0)\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList{QStringLiteral("No se puede abrir el puerto COM5")});
    EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
    EXPECT_EQ(w->Label7->text(), QStringLiteral("RX"));
}

TEST(DigiTables, ExchangePaddingAndMhz)
{
    const char *exchange[][2] = {
        {"7", "007"}, {"59", "059"}, {"1234", "1234"}, {"ABC", "ABC"}, {" 5 ", "005"}};
    for (const auto &c : exchange)
        EXPECT_EQ(IntercambioDigital(QLatin1String(c[0])), QLatin1String(c[1])) << c[0];
    EXPECT_EQ(MHzDeKHz(14080), QStringLiteral("14.080"));
    EXPECT_EQ(MHzDeKHz(7500), QStringLiteral("7.500"));
    EXPECT_EQ(PresetsFrecuencia().size(), 51);
}

} // namespace
