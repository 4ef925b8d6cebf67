// The main window's road to the station link, with the program's own
// services: a contact added with "Sincronizar" ticked waits in the outbox
// on disk; a deleted contact leaves a tombstone and an ELIMINAR; logging it
// again lifts the tombstone; a full outbox keeps its warning on screen and
// the contact in the log.
#include "add_fixture.h"
#include "orv_test.h"

#include "logcore/log_save.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "services/callbook/callbook_api.h"
#include "stationlink/link_message.h"
#include "stationlink/sync_outbox.h"
#include "stationlink/tombstones.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace
{

class VentanaEnlace : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        orv::SetClockForTests(&reloj);
        QDir(home.path()).mkdir(QStringLiteral("logs"));
        w = std::make_unique<TForm1>();
        PrepararVentanaAlta(*w, home);
        w->Sincronizar1->menuAction()->setCheckable(true);
        w->Sincronizar1->menuAction()->setChecked(true);
        w->Esclavo1->setCheckable(true);
        w->Esclavo1->setChecked(true);
        InstalarEnlaceSincro(*w);
        Servicios().SincroInit();
    }
    void TearDown() override
    {
        w.reset();
        EXPECT_TRUE(EsperarGuardadosPendientes(10000));
        orv::SetClockForTests(nullptr);
        SetInternetForzadoForTests(std::nullopt);
    }

    void Anadir(const QString &call)
    {
        reloj.Advance(2000);
        w->Edit1->setText(call);
        w->SpeedButton1->click();
    }
    QList<TSincroEntrada> Cola() const
    {
        return LeerContenidoCola(orvtest::ReadAll(home.file(QStringLiteral("sync_cola.dat"))));
    }
    QStringList Tumbas() const
    {
        return orv::SplitLines(
            orv::FromCp1252(orvtest::ReadAll(home.file(QStringLiteral("logs/sync_tumbas.dat")))));
    }

    orvtest::TempHome home;
    orv::ManualClock reloj;
    std::unique_ptr<TForm1> w;
};

const QString kClave = QStringLiteral("EA4XX|20240305|1407|40M|SSB");

} // namespace

TEST_F(VentanaEnlace, AddDeleteAndAddAgain)
{
    Anadir(QStringLiteral("EA4XX"));
    ASSERT_EQ(w->StringGrid1.RowCount(), 3);
    QList<TSincroEntrada> cola = Cola();
    ASSERT_EQ(cola.size(), 1);
    EXPECT_EQ(ComandoDe(cola[0].Texto), TComandoEnlace::Log);
    EXPECT_EQ(ClaveMensaje(cola[0].Texto), QStringLiteral("L|EA4XX|20240305|1407|40M|SSB"));
    EXPECT_EQ(MsgIdDe(cola[0].Texto), cola[0].Id);
    EXPECT_EQ(w->PanelTexto(4), QStringLiteral("QSO: EA4XX"));

    orv::DialogRecorder si(orv::BtnYes);
    w->StringGrid1.SetRow(1);
    w->ImportarCabrillo1Click();
    ASSERT_EQ(w->StringGrid1.RowCount(), 2);
    ASSERT_EQ(Tumbas().size(), 1);
    EXPECT_TRUE(Tumbas()[0].startsWith(QStringLiteral("PRUEBA\t") + kClave + u'\t'));
    cola = Cola();
    ASSERT_EQ(cola.size(), 2);
    EXPECT_EQ(ComandoDe(cola[1].Texto), TComandoEnlace::Eliminar);
    EXPECT_EQ(ValorEtiqueta(MayusculasAscii(cola[1].Texto), QStringLiteral("<CLAVEOLD:")), kClave);

    // Logged again by the operator: the tombstone goes.
    Anadir(QStringLiteral("EA4XX"));
    EXPECT_TRUE(Tumbas().isEmpty());
    EXPECT_EQ(Cola().size(), 3);
}

// Online or not (a station without a route out, Nimbalog unticked), the
// add's routine notes never take the warning's place.
TEST_F(VentanaEnlace, AFullOutboxKeepsItsWarningAndTheContact)
{
    QList<TSincroEntrada> llena;
    for (int i = 0; i < kMaxCola; ++i)
        llena << TSincroEntrada{QStringLiteral("ID%1").arg(i), 1, 0, QStringLiteral("<CALL:1>A <EOR>")};
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("sync_cola.dat")), ContenidoCola(llena)));
    Servicios().SincroInit();

    int filas = 2;
    for (const bool enLinea : {true, false}) {
        SCOPED_TRACE(enLinea ? "en línea" : "sin conexión");
        SetInternetForzadoForTests(enLinea);
        Anadir(enLinea ? QStringLiteral("EA4XX") : QStringLiteral("EA4YY"));
        EXPECT_EQ(w->StringGrid1.RowCount(), ++filas); // the contact is in the log
        EXPECT_EQ(w->PanelTexto(4), QStringLiteral("Buzón lleno"));
        EXPECT_EQ(Cola().size(), kMaxCola);
    }
}
