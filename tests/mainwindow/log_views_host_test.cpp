// The log views on the program's own main window: the host that the main
// window installs hands them its log grid and the log book's callsign and
// name, its menu command prints the listing, its column arrangement takes
// the visible-column boxes, and its "Procesar Log" menu opens once a log
// book is open.
#include "logbooks/log_book_host.h"
#include "logbooks/settings_dialog.h"
#include "logbooks/views/listing_window.h"
#include "logbooks/views/log_views_host.h"
#include "logbooks/views/visible_columns_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"

#include "orv_test.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>

#include <memory>

TEST(LogViewsOnTheMainWindow, HostMenuCommandAndColumnBoxesReachTheMainWindow)
{
    orvtest::TempHome home;
    auto form1 = std::make_unique<TForm1>();
    auto form4 = std::make_unique<TForm4>();
    auto form18 = std::make_unique<TForm18>();
    auto form37 = std::make_unique<TForm37>();
    // The main window installs its host as it is created.
    ASSERT_NE(LogViewsHost(), nullptr);
    EXPECT_EQ(LogViewsHost()->RejillaLog(), &form1->StringGrid1);
    form4->Edit3->setText("EA4ABC");
    form4->Edit1->setText("PRUEBA");
    EXPECT_EQ(LogViewsHost()->IndicativoLibro(), "EA4ABC");
    EXPECT_EQ(LogViewsHost()->NombreLibro(), "PRUEBA");

    QList<QWidget *> shown;
    SetModalHookForTests([&shown](QWidget *w) {
        shown << w;
        return 0;
    });
    form1->ImprimirLog1->trigger();
    SetModalHookForTests(nullptr);
    ASSERT_EQ(shown, QList<QWidget *>{form18.get()});
    EXPECT_EQ(form18->Lineas().value(1), "Referencia: PRUEBA");
    EXPECT_TRUE(QFile::exists(home.file("lista.rtf")));

    // Clearing the log arranges it by the boxes as they are ticked.
    form37->FormCreate();
    form37->CheckBox[kColModo]->setChecked(false);
    Anfitrion()->BorraLog();
    EXPECT_EQ(form1->StringGrid1.ColWidths(kColModo), -1);
    EXPECT_NE(form1->StringGrid1.ColWidths(kColBanda), -1);

    // The menu of the log views opens once a log book is open.
    EXPECT_FALSE(form1->IntercambiodeLog1->isEnabled());
    Anfitrion()->SetMenuActivo(MenuLibro::ProcesarLog, true);
    EXPECT_TRUE(form1->IntercambiodeLog1->isEnabled());
    EXPECT_TRUE(form1->IntercambiodeLog1->menuAction()->isEnabled());

    form37.reset();
    form1.reset();
    EXPECT_EQ(LogViewsHost(), nullptr) << "the window removes its host as it goes";
}
