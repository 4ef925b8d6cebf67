// The main window's label queue commands: they feed the queue window from
// the log grid and copy the log book's callsign.
#include "shell_fixture.h"

#include "mainwindow/placeholders.h"
#include "qslprint/label_models.h"
#include "qslprint/label_queue.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace
{

class ComandosEtiquetasTest : public ArrancadoTest
{
  protected:
    void SetUp() override
    {
        ArrancadoTest::SetUp();
        TStringGrid &log = Form1->StringGrid1;
        log.SetRowCount(4);
        for (int r = 1; r <= 2; ++r) {
            log.SetCell(kColDistintivo, r, QStringLiteral("EA1AA%1").arg(r));
            log.SetCell(kColOperador, r, QStringLiteral("EA4XYZ"));
            log.SetCell(kColQslRec, r, r == 1 ? QStringLiteral("Y") : QStringLiteral("N"));
        }
        log.SetRow(2);
        Form1->Label40->setText(QStringLiteral("EA4XYZ"));
    }
};

} // namespace

TEST_F(ComandosEtiquetasTest, MenuCommandsFeedAndClearTheQueue)
{
    // The sheet window applied the model when the program started.
    EXPECT_EQ(QSOsPorEtiqueta, 1);

    Form1->EtiquetartodoelLibroActual1->trigger();
    ASSERT_TRUE(Form28->isVisible());
    EXPECT_EQ(Form28->Edit2->text(), "EA4XYZ");
    ASSERT_EQ(Form28->StringGrid1.RowCount(), 3);
    EXPECT_EQ(Form28->StringGrid1.Cells(cola::kQsl, 0), "TNX");
    EXPECT_EQ(Form28->StringGrid1.Cells(cola::kEstacion, 0), "EA4XYZ");

    Form1->EnviaraColadeImpresin1->trigger();
    ASSERT_EQ(Form28->StringGrid1.RowCount(), 4);
    EXPECT_EQ(Form28->StringGrid1.Cells(cola::kPara, 2), "EA1AA2");
    EXPECT_EQ(Form28->StringGrid1.Cells(cola::kEstacion, 2), "");

    rec.answer = orv::BtnNo;
    Form1->LimipiarColadeImpresin1->trigger();
    EXPECT_EQ(rec.texts(), QStringList({"¿De verdad quieres borrar la cola de impresión?"}));
    EXPECT_EQ(Form28->StringGrid1.RowCount(), 4);
    rec.answer = orv::BtnYes;
    Form1->LimipiarColadeImpresin1->trigger();
    EXPECT_EQ(Form28->StringGrid1.RowCount(), 1);

    // The pop-up item runs the whole-log command.
    Form1->Etiquetartodoellibroactual2->trigger();
    EXPECT_EQ(Form28->StringGrid1.RowCount(), 3);
}
