// The DX cluster window of a started program, used as a new operator does:
// nothing edited by hand, the node picked in the window's list, the login
// answered with the station's callsign.
#include "shell_fixture.h"

#include "../services/dx_test_support.h"
#include "platform/credentials.h"
#include "services/dxcluster.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

using dxtest::FakeNode;
using rigtest::WaitFor;

namespace
{

class DxClusterProgramaTest : public ProgramaTest
{
  protected:
    // The shipped node list gives way to two nodes on this machine.
    void ListaDeNodos(const FakeNode &uno, const FakeNode &dos)
    {
        QFile::remove(home.file(QStringLiteral("dxclist.qdx")));
        orvtest::WriteAll(home.file(QStringLiteral("dxclist.qdx")),
                          QStringLiteral("UNO;127.0.0.1;%1;\r\nDOS;127.0.0.1;%2;\r\n")
                              .arg(uno.Port())
                              .arg(dos.Port())
                              .toLatin1());
    }

    orvtest::ScopedEnv secrets{"ORV_SECRETS", QByteArray("file")};
};

TEST_F(DxClusterProgramaTest, LoginCarriesTheConfiguredCallsignToTheNodePicked)
{
    const struct {
        QStringList config;
        QByteArray login;
    } casos[] = {
        // Only the station's callsign: it is the cluster user too.
        {{}, "EA1ABC\r\n\r\n"},
        // A cluster user of its own.
        {{QStringLiteral("DXClusterUser=EA1ABC-2")}, "EA1ABC-2\r\n\r\n"},
    };
    for (const auto &c : casos) {
        FakeNode uno, dos;
        ListaDeNodos(uno, dos);
        ConfigCompleta(c.config);
        ASSERT_TRUE(Arrancar());
        ASSERT_NE(Form33, nullptr);
        Form1->DXCLster1->trigger();
        ASSERT_TRUE(Form33->isVisible());
        ASSERT_EQ(Form33->ComboBox1->count(), 2);
        Form33->ComboBox1->setCurrentIndex(1);
        emit Form33->ComboBox1->activated(1);
        Form33->SpeedButton1->click();

        ASSERT_TRUE(dos.WaitClient());
        ASSERT_TRUE(WaitFor([] { return Form33->Conectado(); }));
        dos.Send("Hello from DOS\r\nlogin: ");
        ASSERT_TRUE(WaitFor([&] { return dos.received.size() >= c.login.size(); }));
        EXPECT_EQ(dos.received, c.login);
        EXPECT_FALSE(uno.Reached());

        Form33->SpeedButton1->click();
        DestruirVentanasPrograma();
    }
}

} // namespace
