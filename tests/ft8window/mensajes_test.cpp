// The message slots on the window: which slot a step of the exchange uses
// in the standard and the CB set, the enable boxes, the active text, and
// the colours of the "Secuencia de TX" rows.
#include "ft8_fixture.h"

#include "ft8window/ft8_widgets.h"

namespace
{

class Ft8MensajesTest : public Ft8Test
{
  protected:
    VentanaPrueba &Estacion(const QString &mi, const QString &dx)
    {
        VentanaPrueba &w = Abrir();
        w.EditMiCall->setText(mi);
        w.EditMiGrid->setText(QStringLiteral("IN73"));
        w.EditDX->setText(dx);
        w.ConstruirMensajes();
        return w;
    }
};

TEST_F(Ft8MensajesTest, RolesAndRanksFollowTheSetInUse)
{
    struct Caso {
        const char *mi, *dx;
        bool estandar;
        int llamada, informe, rinforme, rr73, fin;
    } casos[] = {
        {"EA1AB", "Q1AAA", true, 6, 1, 2, 3, 4},
        {"EA1AB", "Q1AAA", false, 1, 1, 2, 3, 4},
        // Our call not standard: the first call carries it whole even in
        // the quick sequence.
        {"EA8/DL1ABC", "Q1AAA", false, 6, 1, 2, 3, 4},
        {"EA1AB", "", true, 1, 1, 2, 3, 4},
        {"14AT01", "30RC123", true, 1, 2, 3, 4, 5},
    };
    for (const Caso &c : casos) {
        VentanaPrueba &w = Estacion(c.mi, c.dx);
        w.FSeqEstandar = c.estandar;
        SCOPED_TRACE(std::string(c.mi) + " " + c.dx);
        EXPECT_EQ(w.MensajeLlamada(), c.llamada);
        EXPECT_EQ(w.MensajeInforme(), c.informe);
        EXPECT_EQ(w.Mensaje73(), c.fin);
        const int ranks[] = {c.informe, c.rinforme, c.rr73, c.fin};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w.OrdenEnSecuencia(ranks[i]), i + 1);
        EXPECT_EQ(w.OrdenEnSecuencia(0), 0);
        EXPECT_EQ(w.OrdenEnSecuencia(6), 0);
    }
}

TEST_F(Ft8MensajesTest, EnableBoxesUsableSlotsAndActiveText)
{
    VentanaPrueba &w = Estacion(QStringLiteral("EA1AB"), QString());
    // The boxes as the window starts: Tx1..Tx5 ticked, the free text not.
    for (int s : {0, 1, 2, 3, 4, 6})
        EXPECT_TRUE(w.MensajeHabilitado(s)) << s;
    EXPECT_FALSE(w.MensajeHabilitado(5));
    EXPECT_FALSE(w.MensajeHabilitado(7));
    EXPECT_FALSE(w.MensajeHabilitado(-1));
    w.CheckTx1->setChecked(false);
    EXPECT_FALSE(w.MensajeHabilitado(6));
    w.CheckTx3->setChecked(false);
    EXPECT_FALSE(w.MensajeHabilitado(2));
    // Without a DX only the CQ and the free text can go out.
    EXPECT_TRUE(w.MensajeUtilizable(0));
    EXPECT_TRUE(w.MensajeUtilizable(5));
    EXPECT_FALSE(w.MensajeUtilizable(1));
    EXPECT_FALSE(w.MensajeUtilizable(6));
    w.FMensajeActivo = 0;
    EXPECT_EQ(w.MensajeActivoTexto(), "CQ EA1AB IN73");
    w.FMensajeActivo = 7;
    EXPECT_EQ(w.MensajeActivoTexto(), "");
    // A CB QSO always has its 73 slot.
    w.EditMiCall->setText(QStringLiteral("14AT01"));
    w.EditDX->setText(QStringLiteral("30RC123"));
    w.ConstruirMensajes();
    EXPECT_TRUE(w.MensajeHabilitado(5));
    EXPECT_TRUE(w.MensajeUtilizable(3));
}

TEST_F(Ft8MensajesTest, RowsShowActiveSentAndOtherSlots)
{
    VentanaPrueba &w = Estacion(QStringLiteral("EA1AB"), QStringLiteral("Q1AAA"));
    ASSERT_FALSE(w.TemaOscuro());
    w.FEnviados = {};
    w.FEnviados[6] = true; // the grid call went out: row Tx1 counts as sent
    w.FEnviados[1] = true;
    w.FMensajeActivo = 2;
    w.PintarSecuencia();
    TIndicador *formas[] = {w.ShapeTx1, w.ShapeTx2, w.ShapeTx3, w.ShapeTx4, w.ShapeTx5, w.ShapeTx6};
    const QColor esperado[] = {QColor(0, 0, 128),     QColor(0, 0, 128),     QColor(0, 255, 0),
                               QColor(192, 192, 192), QColor(192, 192, 192), QColor(192, 192, 192)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(formas[i]->Relleno(), esperado[i]) << i;
        EXPECT_EQ(formas[i]->Borde(), QColor(128, 128, 128)) << i;
    }
    EXPECT_EQ(w.LabelTx3->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_TRUE(w.LabelTx3->font().bold());
    EXPECT_TRUE(w.ButtonTx3->font().bold());
    EXPECT_EQ(w.LabelTx2->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_FALSE(w.LabelTx2->font().bold());
    EXPECT_FALSE(w.ButtonTx2->font().bold());
    EXPECT_EQ(w.LabelTx4->palette().color(QPalette::WindowText), w.palette().color(QPalette::WindowText));
    // The active slot turns red while it is on the air; slot 6 shows on Tx1.
    w.FEstadoTX = txTransmitiendo;
    w.FMensajeActivo = 6;
    w.PintarSecuencia();
    EXPECT_EQ(w.ShapeTx1->Relleno(), QColor(255, 0, 0));
    EXPECT_EQ(w.ShapeTx3->Relleno(), QColor(192, 192, 192));
    w.FEstadoTX = txLibre;
}

} // namespace
