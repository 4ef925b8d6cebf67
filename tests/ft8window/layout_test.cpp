// The layout: the zone split, the bottom panel, the legend, the restored
// bounds, the theme, the bold group captions and the keys.
#include "ft8_fixture.h"

#include "ft8window/ft8_layout.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

namespace
{

// Checks the window's arrangement at two levels. The layout functions are called with plain
// numbers and their results compared with worked values; then real windows are shown, resized,
// recoloured and sent keys to see that they apply those results. Window tests process events after
// a resize or text change, because geometry and painting settle there. Those that need a fresh
// window or another palette destroy the old window first.
TEST(RepartoPanelIzquierdo, ZonesKeepTheirMinimumsAndTheListItsRoom)
{
    // The zones take 27% and 29% of the height: 1000 gives 270 and 290, 700 gives 189 and 203. At
    // 500 the shares would be 135 and 145, so the minimums 149 and 200 apply. They hold even at
    // 300, where their sum of 349 no longer fits.
    const struct {
        int a, qso, agua;
    } casos[] = {
        {500, 149, 200}, {400, 149, 200}, {1000, 270, 290}, {700, 189, 203}, {800, 216, 232}, {300, 149, 200},
    };
    for (const auto &c : casos) {
        const auto r = RepartoPanelIzquierdo(c.a);
        ASSERT_TRUE(r) << c.a;
        EXPECT_EQ(r->qso, c.qso) << c.a;
        EXPECT_EQ(r->agua, c.agua) << c.a;
    }
    EXPECT_FALSE(RepartoPanelIzquierdo(0));
    EXPECT_FALSE(RepartoPanelIzquierdo(-20));
    // Halves go to the even neighbour, so 2.5 gives 2 and not 3.
    EXPECT_EQ(RedondeoParFT8(2.5), 2);
    EXPECT_EQ(RedondeoParFT8(3.5), 4);
}

TEST(RepartoPanelInferior, PlacesTheAudioAndSyncControls)
{
    EXPECT_FALSE(RepartoPanelInferior(599, 84, 15, 16));
    // From 600 on the audio group always keeps 300 or more (0.6 P - 12).
    const auto estrecho = RepartoPanelInferior(600, 84, 15, 16);
    ASSERT_TRUE(estrecho);
    // A fifth of the panel for each side group: 600 / 5 = 120.
    EXPECT_EQ(estrecho->anchoEstado, 120);
    EXPECT_EQ(estrecho->anchoSincro, 120);
    EXPECT_TRUE(estrecho->controles);

    const auto r = RepartoPanelInferior(1108, 84, 15, 16);
    ASSERT_TRUE(r);
    // 1108 / 5 = 221.6, rounded to 222. The audio group gets the rest: 1108 - 2 * 222 - 12 = 652.
    EXPECT_EQ(r->anchoEstado, 222);
    // R = 652: device lists (652 - 335) / 2 = 158 wide, volume bars 240.
    EXPECT_EQ(r->comboEntrada, QRect(278, 19, 158, 0));
    // The first list ends at 278 + 158 = 436 and the caption follows 8 further on. The second list
    // ends at 486 + 158 = 644, 8 short of the group's 652. Heights stay 0: these rectangles carry
    // just place and width.
    EXPECT_EQ(r->labelSalida, QPoint(444, 23));
    EXPECT_EQ(r->comboSalida, QRect(486, 19, 158, 0));
    // (652 - 172) / 2 = 240; the second bar then ends at 412 + 240 = 652, the full width.
    EXPECT_EQ(r->trackRX, QRect(130, 43, 240, 0));
    EXPECT_EQ(r->labelVolTX, QPoint(390, 53));
    EXPECT_EQ(r->trackTX, QRect(412, 43, 240, 0));
    // Width 222 - 12 = 210. Label 15, gap 6 and bar 16 take 37 of the 84, leaving 23 above and 24
    // below.
    EXPECT_EQ(r->labelUTC, QRect(4, 23, 210, 15));
    EXPECT_EQ(r->barraRanura, QRect(4, 44, 210, 16));
    // The device lists and volume bars never get narrower than 80.
    const auto minimo = RepartoPanelInferior(760, 84, 15, 16);
    // At 760 the audio group is 760 - 304 - 12 = 444 wide. (444 - 335) / 2 would give 54, raised
    // to 80, while the bar's (444 - 172) / 2 = 136 needs no raise.
    EXPECT_EQ(minimo->comboEntrada.width(), 80);
    EXPECT_EQ(minimo->trackRX.width(), 136);
}

TEST(ColocacionLeyenda, CentredGroupsUnlessThePanelIsTooNarrow)
{
    EXPECT_FALSE(ColocacionLeyenda(119, 200));
    const auto c = ColocacionLeyenda(195, 200);
    ASSERT_TRUE(c);
    // The groups take 56 + 2 + 86 = 144, so the first starts at (200 - 144) / 2 = 28.
    EXPECT_EQ(c->listaRX, QRect(0, 28, 194, 56));
    EXPECT_EQ(c->miTX, QRect(0, 86, 194, 86));
    // (100 - 144) / 2 is negative; the top edge stays at 1.
    EXPECT_EQ(ColocacionLeyenda(195, 100)->listaRX.y(), 1);

    const auto filas = FilasLeyenda(false);
    ASSERT_EQ(filas.size(), 8u);
    EXPECT_EQ(filas[0].colores.front(), QColor(0, 128, 0));
    EXPECT_EQ(FilasLeyenda(true)[0].colores.front(), QColor(0, 255, 0));
    EXPECT_EQ(filas[2].punto, QPoint(10, 45));
    EXPECT_EQ(filas[2].etiqueta, QPoint(23, 41));
    EXPECT_EQ(filas[7].texto, "Vigilada con CQ pendiente");
    EXPECT_EQ(filas[7].colores.size(), 2u);
    EXPECT_EQ(filas[7].punto, QPoint(10, 73));
    // Two colours share this row, so its text starts 10 further right than in row 2.
    EXPECT_EQ(filas[7].etiqueta, QPoint(33, 69));
}

TEST(Geometria, StoredBoundsAndTheWorkArea)
{
    const QRect actual(100, 50, 1120, 700);
    // A width of 300 or an empty height rejects the stored bounds as a whole, whereas an
    // unreadable left edge, as in the "x" case, just keeps the current 100.
    EXPECT_FALSE(GeometriaGuardada(actual, "0", "0", "300", "900"));
    EXPECT_FALSE(GeometriaGuardada(actual, "0", "0", "1200", ""));
    EXPECT_EQ(GeometriaGuardada(actual, "10", "20", "1200", "800"), QRect(10, 20, 1200, 800));
    EXPECT_EQ(GeometriaGuardada(actual, "x", "20", "1200", "800"), QRect(100, 20, 1200, 800));

    // The size is kept where it fits and the position gives way: left 2500 becomes 1920 - 1200 =
    // 720, top 300 becomes 1040 - 800 = 240.
    const QRect area(0, 0, 1920, 1040);
    // A window left on a second monitor comes back inside the primary one.
    EXPECT_EQ(AjustarRectAArea(QRect(2500, 300, 1200, 800), area), QRect(720, 240, 1200, 800));
    EXPECT_EQ(AjustarRectAArea(QRect(-900, -50, 1200, 800), area), QRect(0, 0, 1200, 800));
    // Too big: narrowed to the area less 16, then pulled in.
    EXPECT_EQ(AjustarRectAArea(QRect(40, 40, 2000, 1100), area), QRect(16, 16, 1904, 1024));
    // A tiny work area does not shrink the window.
    EXPECT_EQ(AjustarRectAArea(QRect(0, 0, 500, 500), QRect(0, 0, 150, 150)).size(), QSize(500, 500));
}

TEST_F(Ft8Test, ShowingRestoresTheStoredBoundsInsideTheWorkArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        VentanaPrueba &w = Abrir();
        EXPECT_EQ(w.size(), w.minimumSize()) << "nothing stored: the smallest size";
        EXPECT_GE(w.width(), 1120);
        EXPECT_GE(w.height(), 700);
        // The first window must be gone before the bounds are stored, so that it cannot write over
        // them.
        v.reset();
    }
    ASSERT_TRUE(GuardarAjusteFT8("FT8Left", QString::number(area.right() + 500)));
    ASSERT_TRUE(GuardarAjusteFT8("FT8Top", "40"));
    ASSERT_TRUE(GuardarAjusteFT8("FT8Width", "1150"));
    ASSERT_TRUE(GuardarAjusteFT8("FT8Height", "720"));
    VentanaPrueba &w = Abrir();
    EXPECT_GE(w.width(), 1120);
    // The largest left edge that keeps the right side inside. When the window is wider than the
    // area, max gives 0 and the left edges must coincide.
    EXPECT_LE(w.frameGeometry().left(), area.left() + std::max(0, area.width() - w.frameGeometry().width()));
    EXPECT_GE(w.frameGeometry().left(), area.left());
    EXPECT_GE(w.frameGeometry().top(), area.top());
}

TEST_F(Ft8Test, LayoutFollowsTheWindowSize)
{
    VentanaPrueba &w = Abrir();
    w.resize(1300, 1000);
    QApplication::processEvents();
    // The height shared by the three zones, computed here independently of the window.
    const int a = w.PanelIzquierda->height() - w.GroupFrecuencia->height() - w.PanelRXBar->height() - 16;
    const auto r = RepartoPanelIzquierdo(a);
    ASSERT_TRUE(r);
    EXPECT_EQ(w.PanelQSOZona->height(), r->qso);
    EXPECT_EQ(w.PanelAguaZona->height(), r->agua);
    EXPECT_GE(w.ListView1->height(), 110);
    const int p = w.PanelInferior->width();
    EXPECT_EQ(w.GroupEstado->width(), RedondeoParFT8(p / 5.0));
    // The input list starts at 278, or after its caption where that is
    // wider in our font, and ends where the design puts it.
    const auto abajo = RepartoPanelInferior(p, w.GroupSincro->height(), w.LabelUTC->height(), 16);
    EXPECT_EQ(w.ComboBoxDispositivo->x(), std::max(278, w.LabelEntrada->geometry().right() + 5));
    // The right edge is fixed, so a wider caption narrows the list instead of pushing it over its
    // neighbour.
    EXPECT_EQ(w.ComboBoxDispositivo->geometry().right(), abajo->comboEntrada.right());
    // The legend sits centred in its panel.
    auto *lista = w.PanelLeyenda->findChild<QGroupBox *>("GroupLeyendaListaRX");
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->y(), std::max(1, (w.PanelLeyenda->height() - 144) / 2));
}

TEST_F(Ft8Test, GroupCaptionsAreBoldButNotTheirControls)
{
    VentanaPrueba &w = Crear();
    for (QGroupBox *g : w.findChildren<QGroupBox *>())
        EXPECT_TRUE(g->font().bold()) << g->objectName().toStdString();
    // Qt passes a parent's font on to its children, so a bold group would make its controls bold
    // unless they are set back.
    EXPECT_FALSE(w.CheckBoxAutoRespuesta->font().bold()) << "inside a nested group";
    EXPECT_FALSE(w.EditMiCall->font().bold());
    EXPECT_TRUE(w.CheckBoxEnableTX->font().bold());
    EXPECT_TRUE(w.LabelEstadoGlobal->font().bold());
    EXPECT_EQ(w.MemoLog->font().pointSize(), 7);
    EXPECT_EQ(w.MemoQSO->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(w.windowTitle(), "Orv Desktop - FT8 / FT4");
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.parentWidget(), nullptr) << "a window of its own in the taskbar";
}

TEST_F(Ft8Test, ThemeColoursTheQsoTextAndTheLegend)
{
    // The palette belongs to the whole application and is put back at the end for later tests.
    const QPalette antes = QApplication::palette();
    for (const bool oscuro : {false, true}) {
        QPalette p = antes;
        p.setColor(QPalette::Window, oscuro ? QColor(40, 40, 40) : QColor(239, 239, 239));
        QApplication::setPalette(p);
        // Built after the palette is set, with a new window for each theme.
        VentanaPrueba &w = Crear();
        EXPECT_EQ(w.TemaOscuro(), oscuro);
        EXPECT_EQ(w.MemoQSO->palette().color(QPalette::Base),
                  oscuro ? QColor(32, 32, 32) : QColor(Qt::white));
        EXPECT_EQ(w.FColorTextoMemo, oscuro ? QColor(Qt::white) : QColor(Qt::black));
        if (oscuro) {
            EXPECT_EQ(w.PanelLeyenda->palette().color(QPalette::Window), QColor(32, 32, 32));
        }
        const auto etiquetas = w.PanelLeyenda->findChildren<QLabel *>();
        ASSERT_EQ(etiquetas.size(), 8);
        EXPECT_EQ(etiquetas[0]->palette().color(QPalette::WindowText),
                  oscuro ? QColor(Qt::white) : QColor(Qt::black));
        v.reset();
    }
    QApplication::setPalette(antes);
}

TEST_F(Ft8Test, FunctionKeysActWhereverTheFocusIs)
{
    VentanaPrueba &w = Abrir();
    // Showing the window has already started receive once, which is why the second F5 below brings
    // inicios to 2.
    ASSERT_TRUE(w.CapturaAbierta());
    w.EditDX->setFocus();
    QTest::keyClick(w.EditDX, Qt::Key_F5);
    EXPECT_EQ(w.paradas, 1);
    EXPECT_FALSE(w.CapturaAbierta());
    QTest::keyClick(w.EditDX, Qt::Key_F5);
    EXPECT_EQ(w.inicios, 2);
    EXPECT_TRUE(w.CapturaAbierta());
    QTest::keyClick(w.ComboBoxBanda, Qt::Key_F6);
    QTest::keyClick(w.MemoLog, Qt::Key_F7);
    EXPECT_EQ(w.altos, 1);
    EXPECT_EQ(w.tunes, 1);
    QTest::keyClick(w.EditDX, Qt::Key_A);
    EXPECT_EQ(w.EditDX->text(), "a") << "other keys reach the control";
}

} // namespace

TEST_F(Ft8Test, StatusTextsAreReadWholeAtTheDefaultSize)
{
    VentanaPrueba &w = Abrir();
    w.resize(1132, 719);
    const std::pair<QLabel *, QString> casos[] = {
        {w.LabelPTT, QStringLiteral("PTT: VOX - revisa Configurar CAT")},
        {w.LabelEstadoTX, QStringLiteral("QSO terminado: secuencia en CQ")},
        {w.LabelEstadoTX, QStringLiteral("TX a 2600 Hz: fuera de la zona recomendada (300-2400 Hz)")},
        {w.LabelFreqInfo, QStringLiteral("CAT desconectado: abre Configurar CAT y pulsa Conectar")},
    };
    for (const auto &[etiqueta, texto] : casos) {
        const QString ptt = QStringLiteral("PTT: VOX - revisa Configurar CAT");
        // The window's own timers write these lines too, and on a loaded
        // machine one may run while the case is painted: the case is then
        // set again, so that it is judged on its own text.
        for (int intento = 0; intento < 10; intento++) {
            w.LabelPTT->setText(ptt);
            etiqueta->setText(texto);
            QCoreApplication::processEvents();
            w.grab(); // painted as on the screen
            if (etiqueta->text() == texto && w.LabelPTT->text() == ptt)
                break;
        }
        // If the timers won all ten tries, the test stops here rather than measure another text.
        ASSERT_EQ(etiqueta->text(), texto) << etiqueta->objectName().toStdString();
        const bool cabe =
            etiqueta->fontMetrics().horizontalAdvance(texto) <= etiqueta->contentsRect().width();
        // Whole on the window, or shown ending in an ellipsis with the whole
        // text as its tooltip: never cut in the middle of a word.
        if (!cabe) {
            EXPECT_EQ(etiqueta->toolTip(), texto) << etiqueta->objectName().toStdString();
            // A text that does not fit is accepted only in this label type, which can report what
            // it really shows.
            auto *e = dynamic_cast<TEtiquetaEstado *>(etiqueta);
            ASSERT_TRUE(e) << etiqueta->objectName().toStdString();
            EXPECT_TRUE(e->TextoVisible().endsWith(QChar(0x2026))) << e->TextoVisible().toStdString();
        } else {
            EXPECT_TRUE(etiqueta->toolTip().isEmpty()) << etiqueta->objectName().toStdString();
        }
    }
    // The Sincro line at its longest is read whole, also where the font is
    // wider than here (another system's metrics).
    const QString sincro = QStringLiteral("UTC 11:49:09 | 15 s | TX 15/45 I");
    for (const qreal puntos : {8.0, 11.0}) {
        QFont f = w.LabelUTC->font();
        f.setPointSizeF(puntos);
        w.LabelUTC->setFont(f);
        // Lays the panel out again with the new font's metrics before the text is measured.
        w.RepartirPanelInferior();
        w.LabelUTC->setText(sincro);
        QCoreApplication::processEvents();
        w.grab();
        EXPECT_LE(w.LabelUTC->fontMetrics().horizontalAdvance(sincro), w.LabelUTC->contentsRect().width())
            << puntos;
    }
}
