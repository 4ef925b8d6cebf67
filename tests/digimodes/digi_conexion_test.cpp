// The window's own buttons and fields reach the hand-over, the lookups and
// the map page.
#include "digi_shell_support.h"
#include "digimodes/digi_conexion.h"
#include "digimodes/digi_entrega.h"
#include "digimodes/digi_lookup.h"
#include "services/callbook/callbook_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace
{

struct AltaGrabada : TAnfitrionEntregaDigital {
    QList<TAltaModosDigitales> altas;
    QList<int> esmgm;
    FakeMain *main = nullptr;
    bool AnadirContacto(const TAltaModosDigitales &a, QString *) override
    {
        altas << a;
        esmgm << main->esmgm;
        return true;
    }
};

struct DigiConexion : DigiShell {
    void SetUp() override
    {
        DigiShell::SetUp();
        alta.main = &main;
        SetAnfitrionEntregaDigital(&alta);
        SetOpenUrlHookForTests([this](const QString &u) { urls << u; });
    }
    void TearDown() override
    {
        // The hook's lambda holds this fixture and the host slot points at its alta member, so
        // both are cleared before the fixture is destroyed.
        SetOpenUrlHookForTests(nullptr);
        SetAnfitrionEntregaDigital(nullptr);
        DigiShell::TearDown();
    }
    AltaGrabada alta;
    QStringList urls;
};

} // namespace

TEST_F(DigiConexion, AddButtonAndF12HandTheContactOver)
{
    Create();
    ASSERT_NE(EntregaDeVentana(w.get()), nullptr);
    w->CBMode->setCurrentIndex(1);
    w->Edit2->setText(QStringLiteral("EA3XYZ"));
    w->SpeedButton8->click();
    ASSERT_EQ(alta.altas.size(), 1);
    EXPECT_EQ(alta.altas[0].indicativo, QStringLiteral("EA3XYZ"));
    EXPECT_EQ(alta.altas[0].modo, QStringLiteral("RTTY"));
    // The add saw 1, and by the time the click returns main is back at 0.
    EXPECT_EQ(alta.esmgm, QList<int>{1});
    EXPECT_EQ(main.esmgm, 0);

    w->Edit2->setText(QStringLiteral("AB"));
    // The key counts as handled even when the add is refused: two characters give the message and
    // the list stays at one contact.
    EXPECT_TRUE(w->FormKeyDown(Qt::Key_F12));
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(kTextoIndicativoCorto)});
    EXPECT_EQ(alta.altas.size(), 1);

    // The add's hooks read this window's fields and report box.
    w->Edit2->setText(QStringLiteral("EA3XYZ"));
    w->Edit4->setText(QStringLiteral("JN11CX"));
    w->CheckBox1->setChecked(true);
    TEntregaModosDigitales *e = EntregaDeVentana(w.get());
    EXPECT_EQ(e->ContactoModosDigitales().locator, QStringLiteral("JN11CX"));
    EXPECT_TRUE(e->ReporteRecepcionActivado());
    w->CheckBox1->setChecked(false);
    EXPECT_FALSE(e->ReporteRecepcionActivado());
}

TEST_F(DigiConexion, LeavingTheCallsignStartsALookupAndAbrirOpensTheMap)
{
    Create();
    TBusquedasModosDigitales *b = BusquedasDeVentana(w.get());
    ASSERT_NE(b, nullptr);
    w->Edit2->setText(QStringLiteral("EA"));
    w->Edit2Exit();
    EXPECT_EQ(b->LookupThread, nullptr) << "two characters start no lookup";
    w->Edit2->setText(QStringLiteral("EA3XYZ"));
    w->Edit2Exit();
    ASSERT_NE(b->LookupThread, nullptr);
    EXPECT_EQ(b->LookupThread->FCallsign, QStringLiteral("EA3XYZ"));
    // Waits out the lookup started above, so that it is not still running when the window is torn
    // down.
    EXPECT_TRUE(EsperarHilosCallbook(30000));

    Config({QStringLiteral("MiravelMapaURL=https://mapa.example.org/")});
    w->SpeedButton15->click();
    EXPECT_EQ(urls, QStringList{QStringLiteral("https://mapa.example.org/")});
}
