/*
 * Turns a stored card layout and one contact into a painted QSL card. PasarDiseno copies the
 * layout into a TVistaTarjeta, loading the picture and resolving the texts, and PintarTarjeta then
 * draws from that view without going back to the layout. The pass has to come first, because a
 * fresh view has an invalid outer size and so an empty card area. JpegTarjeta and ImagenJpeg
 * encode a picture that is already rendered.
 */
#include "qslprint/card_view.h"

#include "logcore/callsign_check.h"
#include "logcore/log_grid.h"
#include "platform/settings_store.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace
{

const QColor kColores[3] = {QColor(Qt::black), QColor(Qt::white), QColor(Qt::red)};

// The window's limits on its outer size.
constexpr int kAnchoMin = 400, kAnchoMax = 1050, kAltoMin = 300, kAltoMax = 800;
// The digital card's window, unscaled.
constexpr QSize kExteriorEqsl(1034, 728);

QSize Limitar(QSize s)
{
    return {std::clamp(s.width(), kAnchoMin, kAnchoMax), std::clamp(s.height(), kAltoMin, kAltoMax)};
}

} // namespace

TCampoTarjeta TDisenoTarjeta::*CampoDeElemento(ElementoTarjeta e)
{
    // The entries must stay in ElementoTarjeta order, since the element number is used as an
    // unchecked index. An enumerator added at the end without an entry here would yield a null
    // member pointer.
    static TCampoTarjeta TDisenoTarjeta::*const campos[kElementosTarjeta] = {&TDisenoTarjeta::MiIndicativo,
                                                                             &TDisenoTarjeta::Para,
                                                                             &TDisenoTarjeta::Fecha,
                                                                             &TDisenoTarjeta::UTC,
                                                                             &TDisenoTarjeta::Banda,
                                                                             &TDisenoTarjeta::Modo,
                                                                             &TDisenoTarjeta::RST,
                                                                             &TDisenoTarjeta::Operador,
                                                                             &TDisenoTarjeta::TNX,
                                                                             &TDisenoTarjeta::PSE,
                                                                             &TDisenoTarjeta::Personalizado1,
                                                                             &TDisenoTarjeta::Personalizado2,
                                                                             &TDisenoTarjeta::Personalizado3,
                                                                             &TDisenoTarjeta::Nota1,
                                                                             &TDisenoTarjeta::Nota2,
                                                                             &TDisenoTarjeta::Checker};
    return campos[e];
}

TDatosContacto DatosDeFila(const TStringGrid *rejilla, int fila, const QString &propio)
{
    TDatosContacto c;
    c.propio = propio;
    if (c.propio.isEmpty())
        c.propio = IndicativoEstacion();
    if (!rejilla || fila < 0 || fila >= rejilla->RowCount())
        return c;
    auto celda = [&](int col) { return rejilla->Cells(col, fila); };
    c.distintivo = celda(kColDistintivo);
    c.utc = celda(kColUtc);
    c.fecha = celda(kColFecha);
    c.banda = celda(kColBanda);
    c.modo = celda(kColModo);
    c.rstE = celda(kColRstE);
    c.nombre = celda(kColNombre);
    c.direccion2 = celda(kColDireccion2);
    c.cp = celda(kColCp);
    c.pais = celda(kColPais);
    return c;
}

QString TextoDato(ElementoTarjeta e, const TDatosContacto &c)
{
    switch (e) {
    case eMiIndicativo:
        return c.propio;
    case ePara:
        return c.distintivo;
    case eFecha:
        return c.fecha;
    case eUTC:
        return c.utc;
    case eBanda:
        return c.banda;
    case eModo:
        return c.modo;
    case eRST:
        return c.rstE;
    case eOperador:
        return c.nombre;
    case eTNX:
        return QStringLiteral("TNX");
    case ePSE:
        return QStringLiteral("PSE");
    default:
        return {};
    }
}

// The comparison is exact, accents and case included: "Pais" stays as typed, while "País" becomes
// the contact's country. An empty column gives an empty text, which PintarTarjeta skips.
QString TextoPersonalizado(const QString &texto, const TDatosContacto &c)
{
    if (texto == QStringLiteral("Dirección 2"))
        return c.direccion2;
    if (texto == QStringLiteral("País"))
        return c.pais;
    if (texto == QStringLiteral("C.P."))
        return c.cp;
    return texto;
}

// At 96 pixels per inch, 140 gives 13440 / 26 = 516.9, so 517, and 117 gives exactly 432.
int PixelesPantalla(int v, int ppp)
{
    return int(std::nearbyint(double(v) * ppp / 26.0));
}

QSize TamanoVentanaVista(const TDisenoTarjeta &d, int ppp)
{
    if (d.ModoEQSL)
        return kExteriorEqsl;
    if (d.TamanoQSL == 0)
        return Limitar({PixelesPantalla(140, ppp), PixelesPantalla(117, ppp)});
    if (d.TamanoQSL == 1)
        return Limitar({PixelesPantalla(150, ppp), PixelesPantalla(127, ppp)});
    return {};
}

QSize AreaCliente(QSize exterior)
{
    return {std::max(0, exterior.width() - kMarcoAncho), std::max(0, exterior.height() - kMarcoAlto)};
}

QSize AreaTarjeta(QSize exterior)
{
    const QSize c = AreaCliente(exterior);
    return {c.width(), std::max(0, c.height() - kAltoBotones)};
}

void PasarDiseno(TVistaTarjeta &v, const TDisenoTarjeta &d, const TDatosContacto &c, int ppp,
                 QString *errorImagen)
{
    // 1. Colour.
    if (d.ColorLetra >= 0 && d.ColorLetra < 3)
        v.color = kColores[d.ColorLetra];

    // 2. Card picture and window size.
    const QSize exterior = TamanoVentanaVista(d, ppp);
    // TamanoVentanaVista returns an invalid size for an unknown card size; the view then keeps its
    // earlier window size, picture and letter sizes of the first two elements.
    if (exterior.isValid()) {
        v.exterior = exterior;
        if (d.ModoEQSL) {
            v.areaImagen = QRect(QPoint(0, 0), AreaTarjeta(exterior));
        } else {
            const bool grande = d.TamanoQSL == 1;
            // Takes the nominal picture size without the window's limits or frame, so it can reach
            // past the card area: 517 x 332 against 507 x 327 for size 0 at 96 pixels per inch.
            // PintarTarjeta clips the excess.
            v.areaImagen = QRect(0, 0, PixelesPantalla(grande ? 150 : 140, ppp),
                                 PixelesPantalla(grande ? 100 : 90, ppp));
        }
        v.rutaImagen = d.ImagenQSL;
        // Cleared first so that an empty path or a failed read does not leave the previous card's
        // picture in the view.
        v.imagen = QImage();
        if (!d.ImagenQSL.isEmpty()) {
            QImageReader lector(d.ImagenQSL);
            lector.setAutoTransform(true);
            // The read stands first in the condition so that the picture is loaded even when the
            // caller passes no errorImagen.
            if (!lector.read(&v.imagen) && errorImagen)
                *errorImagen =
                    QStringLiteral("No ha sido posible cargar la QSL, cargue antes una nueva...\n\"") +
                    d.ImagenQSL + QStringLiteral("\": ") + lector.errorString();
        }
        v.elementos[eMiIndicativo].tamano = d.TamanoMiIndicativo;
        v.elementos[ePara].tamano = d.TamanoPara;
    }

    // 3. The picture's offset.
    v.imagenY = d.ImagenY;
    v.imagenX = d.ImagenX;

    // 4. Placements and texts.
    for (int i = 0; i < kElementosTarjeta; ++i) {
        const auto e = ElementoTarjeta(i);
        const TCampoTarjeta &campo = d.*CampoDeElemento(e);
        TElementoVista &el = v.elementos[i];
        el.visible = campo.Mostrar;
        // A hidden element keeps its old position; the pass that shows it again fills it in.
        if (!campo.Mostrar)
            continue;
        el.x = campo.Horizontal;
        el.y = campo.Vertical;
        // Relies on the enum order: elements up to ePSE get their text here, custom items and
        // notes in steps 6 and 7, and the check mark has none.
        if (e <= ePSE)
            el.texto = TextoDato(e, c);
    }
    for (int i = eFecha; i <= ePersonalizado3; ++i)
        v.elementos[i].tamano = d.TamanoResto;

    // 5. Boldness and typeface.
    v.negrita = d.Negrita;
    if (d.TipoLetra >= 0 && d.TipoLetra < 3)
        v.familia = QLatin1String(kTiposLetra[d.TipoLetra]);

    // 6. Custom items.
    const QString *textos[3] = {&d.TextoPersonalizado1, &d.TextoPersonalizado2, &d.TextoPersonalizado3};
    for (int k = 0; k < 3; ++k) {
        TElementoVista &el = v.elementos[ePersonalizado1 + k];
        // Reads the visibility set in step 4, so this step must come after it.
        if (el.visible)
            el.texto = TextoPersonalizado(*textos[k], c);
    }

    // 7. Notes.
    v.elementos[eNota1].texto = d.TextoNota1;
    v.elementos[eNota1].tamano = d.TamanoNota1;
    v.anchoNota1 = d.AnchoNota1;
    v.elementos[eNota2].texto = d.TextoNota2;
    v.elementos[eNota2].tamano = d.TamanoNota2;
    v.anchoNota2 = d.AnchoNota2;
}

// 8 points at 96 pixels per inch give 10.67, so 11 pixels. The floor of 1 is there because
// QFont::setPixelSize needs a size above zero.
int PixelesLetra(int puntos, int ppp)
{
    // As the original's fonts: the em height is points x ppp / 72, rounded.
    return std::max(1, int(std::lround(double(puntos) * ppp / 72.0)));
}

namespace
{

void PintarChecker(QPainter &p, int x, int y)
{
    // A bold black tick filling its 33 x 32 box.
    QPainterPath trazo;
    trazo.moveTo(x + 4, y + 17);
    trazo.lineTo(x + 13, y + 26);
    trazo.lineTo(x + 29, y + 6);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen lapiz(Qt::black, 5.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(lapiz);
    p.setBrush(Qt::NoBrush);
    p.drawPath(trazo);
    p.restore();
}

} // namespace

// Draws from back to front: white ground, picture, texts in element order, check mark. Where
// elements overlap, the later one covers the earlier. Scaling is left to the transform the caller
// has set on the painter.
void PintarTarjeta(QPainter &p, const TVistaTarjeta &v, int ppp)
{
    const QRect area(QPoint(0, 0), AreaTarjeta(v.exterior));
    p.save();
    p.setClipRect(area);
    p.fillRect(area, Qt::white);
    if (v.imagenVisible && !v.imagen.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The offset moves the whole target rectangle; the picture is stretched to fill it without
        // keeping its proportions, and what it leaves uncovered stays white.
        p.drawImage(v.areaImagen.translated(v.imagenX, v.imagenY), v.imagen);
    }
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (int i = 0; i < kTextosTarjeta; ++i) {
        const TElementoVista &el = v.elementos[i];
        if (!el.visible || el.texto.isEmpty())
            continue;
        QFont letra(v.familia);
        // Sized in pixels, not points, so that Qt does not convert by the target device's
        // resolution; on a scaled painter the text grows along with the positions.
        letra.setPixelSize(PixelesLetra(el.tamano, ppp));
        letra.setBold(v.negrita);
        p.setFont(letra);
        p.setPen(v.color);
        if (i == eNota1 || i == eNota2) {
            const int ancho = std::max(1, i == eNota1 ? v.anchoNota1 : v.anchoNota2);
            // The extra 10000 pixels let a long note wrap on past the bottom edge, where the clip
            // cuts it, instead of ending at a short rectangle.
            p.drawText(QRect(el.x, el.y, ancho, std::max(1, area.height() - el.y + 10000)),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, el.texto);
        } else {
            const QFontMetricsF m(letra, p.device());
            // drawText with a point places the baseline, while el.y is the top of the text, so the
            // ascent is added: y 40 with an ascent of 12 draws at 52.
            p.drawText(QPointF(el.x, el.y + m.ascent()), el.texto);
        }
    }
    if (v.elementos[eChecker].visible)
        PintarChecker(p, v.elementos[eChecker].x, v.elementos[eChecker].y);
    p.restore();
}

QByteArray ImagenJpeg(const QImage &imagen, int calidad)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "JPG", calidad);
    return bytes;
}

QByteArray JpegTarjeta(const QImage &imagen, double anchoMm, double altoMm, int ppp, QSize *tamano)
{
    // Uses 25.4 millimetres to the inch, unlike PixelesPantalla: 140 x 90 mm at 300 dots per inch
    // gives 1654 x 1063 pixels.
    const QSize destino(int(std::lround(anchoMm * ppp / 25.4)), int(std::lround(altoMm * ppp / 25.4)));
    QImage lienzo(destino, QImage::Format_RGB888);
    // A new QImage has uninitialised pixels; the white also shows through where the source is
    // transparent.
    lienzo.fill(Qt::white);
    {
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(QPoint(0, 0), destino), imagen);
    }
    // Stored in the picture to give its physical size; 300 dots per inch becomes 11811 per metre.
    const int ppm = int(std::lround(ppp / 0.0254));
    lienzo.setDotsPerMeterX(ppm);
    lienzo.setDotsPerMeterY(ppm);
    if (tamano)
        *tamano = destino;
    return ImagenJpeg(lienzo, 85);
}
