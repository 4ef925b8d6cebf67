// The open book's saves as the operator lives them when the disk fills up:
// the retry runs on its own timer while the box that tells of the failure
// is still up, so the space coming back reaches the disk without a click.
#include "panel_fixture.h"

#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "mainwindow/log_save_watch.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace
{

class VigiaGuardados : public PanelTest
{
  protected:
    QString archivo;

    void SetUp() override
    {
        SetIntervaloReintentoGuardadoForTests(20);
        SetLogSaveSleepForTests([](int) {});
        PanelTest::SetUp();
        Libro({{"EA1ABC", "40M", "SSB", {{kColUtc, "07:09"}, {kColFecha, "2024/01/05"}}}});
        QDir().mkpath(home.file(QStringLiteral("logs")));
        archivo = home.file(QStringLiteral("logs/prueba.lbk"));
        form->ArchivoLogActual = archivo;
    }
    void TearDown() override
    {
        orv::SetAtomicWriteFaultForTests(nullptr);
        orv::SetDialogHook(nullptr);
        PanelTest::TearDown();
        SetLogSaveSleepForTests(nullptr);
        SetIntervaloReintentoGuardadoForTests(0);
    }
    bool EnDisco(const QString &call) const
    {
        TStringGrid g;
        if (!ReadLbkFile(archivo, g).ok)
            return false;
        for (int r = 1; r <= g.RowCount() - 2; ++r)
            if (g.Cells(kColDistintivo, r) == call)
                return true;
        return false;
    }
};

TEST_F(VigiaGuardados, TheRetryRunsWhileTheBoxOfTheFailureIsStillUp)
{
    std::atomic<bool> lleno{true};
    orv::SetAtomicWriteFaultForTests(
        [&](const QString &ruta) { return lleno.load() && ruta.endsWith(".lbk"); });
    int cajas = 0;
    bool guardadoConLaCajaAbierta = false;
    orv::SetDialogHook([&](const orv::DialogRequest &r) {
        ++cajas;
        EXPECT_TRUE(r.text.contains("Se vuelve a intentar cada 2 segundos.")) << r.text.toStdString();
        // The operator reads the box; meanwhile the space comes back.
        lleno = false;
        guardadoConLaCajaAbierta = QTest::qWaitFor([&] { return EnDisco("EA1ABC"); }, 5000);
        return orv::BtnOk;
    });
    form->Libro.GuardarEnSegundoPlano();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cajas > 0; }, 5000));
    EXPECT_TRUE(guardadoConLaCajaAbierta);
    EXPECT_EQ(cajas, 1) << "one box for a run of failures";
    // The save is said once its completion reaches the window, which may
    // come a moment after the file itself is on the disk.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return orvtest::ReadAll(home.file("Orv_error.log")).contains("guardado de nuevo"); }, 5000));
    EsperarGuardadosPendientes(5000);
    orv::SetAtomicWriteFaultForTests(nullptr);
    orv::SetDialogHook(nullptr);
}

} // namespace
