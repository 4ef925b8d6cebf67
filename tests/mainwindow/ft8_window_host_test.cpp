// The main window opens the FT8/FT4 window and hands it its lookups.
#include "../ft8window/ft8_fixture.h"

#include "logcore/callsign_lookup.h"
#include "logcore/log_save.h"
#include "logcore/reference_tables.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/main_window_startup.h"

#include <QAction>
#include <QCoreApplication>

namespace
{

// Adds a real main window to the FT8 fixture. Each test creates principal itself, because the
// program's arguments have to be set before that in one of them.
class AperturaTest : public Ft8Test
{
  protected:
    TServiciosPrograma serv;
    std::unique_ptr<TForm1> principal;

    static void SetUpTestSuite()
    {
        // The reference tables are loaded once for the whole suite; the country lookups checked
        // below depend on them.
        InstalarTablasReferencia(TReferenceTables::LoadFromFolder(orvtest::BinDir()));
    }
    static void TearDownTestSuite() { InstalarTablasReferencia(nullptr); }

    void SetUp() override
    {
        Ft8Test::SetUp();
        SetServiciosForTests(&serv);
    }
    void TearDown() override
    {
        // The program's windows go first, then the main window, and the services are released last
        // because the windows may still use them. The arguments are cleared so that --ft8 does not
        // reach another test.
        DestruirVentanasPrograma();
        principal.reset();
        SetServiciosForTests(nullptr);
        SetArgumentosPrograma({});
        Ft8Test::TearDown();
    }
};

TEST_F(AperturaTest, OpeningHandsTheFourLookupsOverEveryTime)
{
    principal = std::make_unique<TForm1>();
    MarcarLogCargado();
    principal->FT8FT41->trigger();
    ASSERT_NE(Form59, nullptr);
    EXPECT_TRUE(Form59->isVisible());
    ASSERT_TRUE(Form59->PaisDeIndicativo);
    EXPECT_EQ(Form59->PaisDeIndicativo("EA4ABC"), "Spain");
    EXPECT_EQ(Form59->DxccDeIndicativo("EA4ABC"), DxccDeIndicativo("EA4ABC"));
    EXPECT_EQ(Form59->ContinenteDeIndicativo("EA4ABC"), "EU");
    EXPECT_EQ(Form59->PaisCBDeIndicativo("14AT106"), PaisCBDeIndicativo("14AT106"));

    TForm59 *primera = Form59;
    // Clears one lookup by hand, so that finding it set again proves the second opening assigned
    // it. The same window object must be reused.
    Form59->PaisDeIndicativo = nullptr;
    Form59->hide();
    principal->FT8FT41->trigger();
    EXPECT_EQ(Form59, primera);
    ASSERT_TRUE(Form59->PaisDeIndicativo) << "assigned again on every opening";
    EXPECT_EQ(Form59->PaisDeIndicativo("EA4ABC"), "Spain");
}

TEST_F(AperturaTest, ProgramOptionOpensTheWindowOnceALogBookIsLoaded)
{
    SetArgumentosPrograma({QStringLiteral("--ft8")});
    principal = std::make_unique<TForm1>();
    MarcarLogCargado();
    // Loading the book only queues the opening. The window does not exist until the event loop
    // runs, which processEvents does next.
    EXPECT_EQ(Form59, nullptr) << "after the open that loads the book has finished";
    QCoreApplication::processEvents();
    ASSERT_NE(Form59, nullptr);
    EXPECT_TRUE(Form59->isVisible());
    EXPECT_EQ(Form59->PaisDeIndicativo("EA4ABC"), "Spain");
    Form59->hide();
    // A second loaded book, with the events run again, must leave the hidden window hidden.
    MarcarLogCargado();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form59->isVisible()) << "only the first log book opens it";
}

} // namespace
