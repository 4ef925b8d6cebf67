/*
 * Turns pixel sizes into rectangles and points by plain integer arithmetic, keeping no state, so
 * the same input gives the same layout. The panel functions return nothing when the space is too
 * small to divide, and the caller must test for that. Restoring a window takes two steps:
 * GeometriaGuardada accepts or rejects the stored bounds, and AjustarRectAArea then fits such
 * bounds to a work area, size before position.
 */
#include "ft8window/ft8_layout.h"

#include "ft8window/ft8_settings.h"

#include <algorithm>
#include <cmath>

int RedondeoParFT8(double v)
{
    return int(std::nearbyint(v)); // the default rounding mode sends halves to even
}

std::optional<TRepartoZonas> RepartoPanelIzquierdo(int disponible)
{
    const int a = disponible;
    if (a <= 0)
        return std::nullopt;
    // The zones ask for 27% and 29% of the height but not less than 149 and 200. With 600 free
    // they get 162 and 200, and the list keeps 238.
    int q = std::max(149, RedondeoParFT8(a * 27 / 100.0));
    int w = std::max(200, RedondeoParFT8(a * 29 / 100.0));
    if (q + w > a - 110) {
        w = a - q - 110;
        // The minimum heights win over the list's 110 pixels: with 400 free the waterfall would
        // drop to 141, so it returns to 200, the QSO zone stays at 149 and the list is left with
        // 51.
        if (w < 200) {
            w = 200;
            q = std::max(149, a - 310);
        }
    }
    return TRepartoZonas{q, w};
}

std::optional<TRepartoInferior> RepartoPanelInferior(int ancho, int altoSincro, int altoLabelUTC,
                                                     int altoBarra)
{
    const int p = ancho;
    if (p < 600)
        return std::nullopt;
    TRepartoInferior r;
    r.anchoEstado = RedondeoParFT8(p / 5.0);
    r.anchoSincro = r.anchoEstado;
    const int resto = p - r.anchoEstado - r.anchoSincro - 12;
    if (resto < 300)
        return r;
    r.controles = true;

    // Centres the label, a gap of 6 and the bar as one block: heights of 100, 15 and 17 give (100
    // - 38) / 2 = 31.
    const int arriba = (altoSincro - altoLabelUTC - altoBarra - 6) / 2;
    r.labelUTC = QRect(4, arriba, r.anchoSincro - 12, altoLabelUTC);
    r.barraRanura = QRect(4, arriba + altoLabelUTC + 6, r.anchoSincro - 12, altoBarra);

    r.botonIniciar = QPoint(8, 16);
    r.botonParar = QPoint(70, 16);
    r.labelModo = QPoint(136, 23);
    r.comboModo = QPoint(176, 19);
    r.labelEntrada = QPoint(232, 23);
    // The two combos share what the fixed parts of the row leave. A panel of 1000 has resto 588,
    // so each is 126 wide and the second runs from 454 to 580.
    const int c = std::max(80, (resto - 335) / 2);
    r.comboEntrada = QRect(278, 19, c, 0);
    r.labelSalida = QPoint(c + 286, 23);
    r.comboSalida = QRect(r.labelSalida.x() + 42, 19, c, 0);

    r.nivel = QRect(8, 47, 90, 16);
    r.labelVolRX = QPoint(108, 53);
    const int t = std::max(80, (resto - 172) / 2);
    r.trackRX = QRect(130, 43, t, 0);
    r.labelVolTX = QPoint(t + 150, 53);
    r.trackTX = QRect(r.labelVolTX.x() + 22, 43, t, 0);
    return r;
}

std::optional<TColocacionLeyenda> ColocacionLeyenda(int ancho, int alto)
{
    if (ancho < 120)
        return std::nullopt;
    // 144 is both groups and their gap, 56 + 2 + 86. A change to either height must be repeated
    // here.
    const int y = std::max(1, (alto - 144) / 2);
    return TColocacionLeyenda{QRect(0, y, ancho - 1, 56), QRect(0, y + 58, ancho - 1, 86)};
}

std::vector<TFilaLeyenda> FilasLeyenda(bool oscuro)
{
    const QColor verdeLista = oscuro ? QColor(0, 255, 0) : QColor(0, 128, 0);
    const QColor rojo(255, 0, 0), azul(0, 160, 255), verde(0, 200, 0), naranja(255, 140, 0);
    struct Fila {
        int grupo;
        std::vector<QColor> colores;
        const char *texto;
    };
    const Fila tabla[] = {
        {0, {verdeLista}, "Nuevo DXCC/país/continente"},
        {0, {rojo}, "CQ ya trabajado"},
        {0, {azul}, "Estación vigilada"},
        {1, {verde}, "QSO actual"},
        {1, {naranja}, "Otra estación te llama"},
        {1, {rojo}, "El DX llama a otra"},
        {1, {azul}, "Estación vigilada"},
        {1, {azul, verde}, "Vigilada con CQ pendiente"},
    };
    std::vector<TFilaLeyenda> r;
    int fila[2] = {0, 0};
    for (const Fila &f : tabla) {
        // Each group counts its own rows, so tops run 17, 31, 45 in both. The last dots end near
        // 54 and 82, just inside the heights of 56 and 86 that ColocacionLeyenda gives; another
        // row needs a taller group.
        const int arriba = 17 + 14 * fila[f.grupo]++;
        const int izquierda = f.colores.size() > 1 ? 33 : 23;
        r.push_back({f.grupo, f.colores, QString::fromUtf8(f.texto), QPoint(10, arriba),
                     QPoint(izquierda, arriba - 4)});
    }
    return r;
}

std::optional<QRect> GeometriaGuardada(const QRect &actual, const QString &left, const QString &top,
                                       const QString &width, const QString &height)
{
    // The fallback of 0 makes an unreadable size fail the test below.
    const int w = LeerEnteroFT8(width, 0);
    const int h = LeerEnteroFT8(height, 0);
    if (w <= 300 || h <= 300)
        return std::nullopt;
    return QRect(LeerEnteroFT8(left, actual.x()), LeerEnteroFT8(top, actual.y()), w, h);
}

QSize AjustarTamanoAArea(const QSize &ventana, const QRect &area)
{
    int w = ventana.width(), h = ventana.height();
    // An area of 200 or less in one direction leaves that size alone, so an empty area cannot
    // produce a negative one.
    if (area.width() > 200 && w > area.width() - 16)
        w = area.width() - 16;
    if (area.height() > 200 && h > area.height() - 16)
        h = area.height() - 16;
    return QSize(w, h);
}

QPoint AjustarPosicionAArea(const QRect &ventana, const QRect &area)
{
    int x = ventana.x(), y = ventana.y();
    // Computed from the width because QRect::right() is one pixel less than x + width.
    const int derecha = area.x() + area.width();
    const int abajo = area.y() + area.height();
    if (x + ventana.width() > derecha)
        x = derecha - ventana.width();
    if (y + ventana.height() > abajo)
        y = abajo - ventana.height();
    // The left and top tests come last so that they win when the window is larger than the area:
    // its top left corner stays in view and the excess falls off the right or bottom.
    if (x < area.x())
        x = area.x();
    if (y < area.y())
        y = area.y();
    return QPoint(x, y);
}

QRect AjustarRectAArea(const QRect &ventana, const QRect &area)
{
    const QSize tamano = AjustarTamanoAArea(ventana.size(), area);
    return QRect(AjustarPosicionAArea(QRect(ventana.topLeft(), tamano), area), tamano);
}
