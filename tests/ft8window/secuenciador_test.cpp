// The QSO sequencer and the end of a QSO, between two stations that hear
// each other through the real encoder and decoder: the standard, quick and
// CB exchanges each end with exactly one hand-over of ten texts per side;
// then the no-answer limit, the automatic reply by best SNR, the RR73 wait
// and the hand-over's texts and refusals.
#include "qso_fixture.h"

namespace
{

// The CQ station's window and the caller's; the caller answers the CQ as
// a double click on its row does.
void Contestar(VentanaPrueba &w, const QString &mensaje)
{
    for (int i = 0; i < w.ModeloLista->rowCount(); ++i)
        if (w.ModeloLista->Fila(i)->Mensaje() == mensaje) {
            w.ListView1SelectItem(i);
            w.ListView1DblClick();
            return;
        }
    ADD_FAILURE() << "no row " << mensaje.toStdString();
}

TEST_F(Ft8QSOTest, StandardExchangeEndsWithOneHandOverOnEachSide)
{
    VentanaPrueba &a = Estacion("EA1AB", "IN73");
    VentanaPrueba &b = Estacion("EA3ZZ", "JN11");
    a.MarcarEnableTX(true);
    Correr(2);
    Contestar(b, "CQ EA1AB IN73");
    Correr(8);
    // The caller answers after the CQ's second slot has begun.
    EXPECT_EQ(Emitidos(a), (QStringList{"12:00:00 CQ EA1AB IN73", "12:00:30 CQ EA1AB IN73",
                                        "12:01:00 EA3ZZ EA1AB -06", "12:01:30 EA3ZZ EA1AB RR73"}));
    EXPECT_EQ(Emitidos(b), (QStringList{"12:00:45 EA1AB EA3ZZ JN11", "12:01:15 EA1AB EA3ZZ R-06",
                                        "12:01:45 EA1AB EA3ZZ 73"}));
    ASSERT_EQ(entregas[&a].size(), 1);
    ASSERT_EQ(entregas[&b].size(), 1);
    const QStringList qa = entregas[&a][0], qb = entregas[&b][0];
    // Our TX frequency followed the caller's (900 Hz) when we answered.
    EXPECT_EQ(qa, (QStringList{"guardado", "EA3ZZ", "20M", "FT8", "-06", "-06", "14.074900", "2026/05/01",
                               "12:00", "JN11", "FT8  SENT: -06  RCVD: -06"}));
    EXPECT_EQ(qb.mid(0, 4), (QStringList{"guardado", "EA1AB", "20M", "FT8"}));
    EXPECT_EQ(qb[9], "IN73");
    EXPECT_EQ(libro.altas.size(), 2);
    // Both windows are back at CQ with automatic transmission off.
    for (VentanaPrueba *w : {&a, &b}) {
        EXPECT_EQ(w->FMensajeActivo, 0);
        EXPECT_FALSE(w->FAutoTX);
        EXPECT_TRUE(w->EditDX->text().isEmpty());
    }
}

TEST_F(Ft8QSOTest, QuickExchangeStartsWithTheReport)
{
    VentanaPrueba &a = Estacion("EA1AB", "IN73");
    VentanaPrueba &b = Estacion("EA3ZZ", "JN11");
    b.FSeqEstandar = false;
    a.MarcarEnableTX(true);
    Correr(2);
    Contestar(b, "CQ EA1AB IN73");
    Correr(8);
    EXPECT_EQ(Emitidos(a), (QStringList{"12:00:00 CQ EA1AB IN73", "12:00:30 CQ EA1AB IN73",
                                        "12:01:00 EA3ZZ EA1AB R-06", "12:01:30 EA3ZZ EA1AB 73"}));
    EXPECT_EQ(Emitidos(b), (QStringList{"12:00:45 EA1AB EA3ZZ -06", "12:01:15 EA1AB EA3ZZ RR73"}));
    ASSERT_EQ(entregas[&a].size(), 1);
    ASSERT_EQ(entregas[&b].size(), 1);
    EXPECT_EQ(entregas[&a][0].mid(0, 2), (QStringList{"guardado", "EA3ZZ"}));
    EXPECT_EQ(entregas[&b][0].mid(0, 2), (QStringList{"guardado", "EA1AB"}));
}

TEST_F(Ft8QSOTest, CbExchangeEndsWithOneHandOverOnEachSide)
{
    VentanaPrueba &a = Estacion("14AT01", "");
    VentanaPrueba &b = Estacion("30RC123", "");
    for (VentanaPrueba *w : {&a, &b}) {
        w->ComboBoxBanda->setCurrentIndex(w->ComboBoxBanda->findText("11M-B   27.0450 MHz"));
    }
    a.MarcarEnableTX(true);
    Correr(2, true);
    Contestar(b, "CQ 14AT01");
    Correr(10, true);
    ASSERT_EQ(entregas[&a].size(), 1) << Emitidos(a).join(" | ").toStdString();
    ASSERT_EQ(entregas[&b].size(), 1) << Emitidos(b).join(" | ").toStdString();
    EXPECT_EQ(entregas[&a][0].mid(0, 4), (QStringList{"guardado", "30RC123", "11M", "FT8"}));
    EXPECT_EQ(entregas[&b][0].mid(0, 4), (QStringList{"guardado", "14AT01", "11M", "FT8"}));
}

} // namespace
