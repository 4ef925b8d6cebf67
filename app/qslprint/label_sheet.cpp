/*
 * Turns groups of queued contacts into positioned label parts and paints them on a printer.
 * GenerarDocumentoEtiquetas does the first half: it reads the template, loads the logo if a part
 * needs it, asks ColocarEtiquetas for one position per label and fills a copy of each text part.
 * PintarDocumentoEtiquetas works from that document alone, so it can run again for the preview and
 * for paper. Positions stay in tenths of a millimetre until painting, where one factor converts
 * them to device pixels. PrepararImpresoraEtiquetas has to give the printer its paper before
 * painting begins.
 */
#include "qslprint/label_sheet.h"

#include "platform/program_folder.h"
#include "qslprint/label_models.h"
#include "qslprint/label_queue.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>

namespace
{

// Every part sits 2.4 mm right of where its template puts it.
constexpr int kDesplazamientoPartes = 24;
// A logo's pixels are screen pixels: 96 to the inch, 254 tenths of a mm.
constexpr double kDecimasPorPixelLogo = 254.0 / 96.0;

// Text parts lay out for the device they are painted on, so their point
// sizes come out true on paper at any resolution.
void Maquetar(QTextDocument &texto, QPaintDevice *dispositivo, double anchoPx)
{
    // The device goes in before the width, so that lines are broken with that device's font
    // metrics. The layout keeps the pointer: the caller has to take it out again with
    // setPaintDevice(nullptr) before the device goes away.
    texto.documentLayout()->setPaintDevice(dispositivo);
    texto.setDocumentMargin(0);
    texto.setTextWidth(anchoPx);
}

} // namespace

QList<TPosicionEtiqueta> ColocarEtiquetas(const THojaEtiquetas &hoja, int inicio, int cuantas, int *paginas)
{
    const QSizeF papel = PapelEtiquetas(hoja.modelo);
    const int huecoX = HuecoHorizontal(hoja.modelo);
    const int huecoY = HuecoVertical(hoja.modelo);
    TPosicionEtiqueta p{0, hoja.x, hoja.y};
    // With labels 700 wide, no gap and paper 2100 wide, x runs 0, 700, 1400, and the next label
    // wraps because 2100 + 700 > 2100. The two edges differ: a label ending exactly on the right
    // edge still fits, while a row ending exactly on the bottom edge goes to the next sheet.
    auto avanzar = [&] {
        p.x += hoja.ancho + huecoX;
        if (p.x + hoja.ancho > papel.width()) {
            p.x = hoja.x;
            p.y += hoja.alto + huecoY;
            if (p.y + hoja.alto >= papel.height()) {
                p.x = hoja.x;
                p.y = hoja.y;
                ++p.pagina;
            }
        }
    };
    QList<TPosicionEtiqueta> r;
    for (int i = 0; i < cuantas; ++i) {
        // The skip uses the same advance as the labels, so it wraps rows and sheets alike. An
        // inicio of 3 advances twice before the first label; 1 or less does not advance.
        if (i == 0)
            for (int s = 1; s < inicio; ++s)
                avanzar();
        r.append(p);
        avanzar();
    }
    // The advance after the last label may already have begun a sheet that
    // nothing goes on: it is not a sheet of the document.
    if (paginas)
        *paginas = r.isEmpty() ? 1 : r.last().pagina + 1;
    return r;
}

QString CarpetaLogosEtiquetas()
{
    // The program folder's own directory wins even when it holds no usable picture;
    // CargarLogoEtiquetas then falls back on the shipped one.
    const QString propia = orv::ProgramFile(QStringLiteral("etiquetas/logos"));
    if (QFileInfo(propia).isDir())
        return propia;
    return orv::ShippedFile(QStringLiteral("etiquetas/logos"));
}

QImage CargarLogoEtiquetas(const QString &carpetaLogos, QString *error)
{
    const QString personal = carpetaLogos + QStringLiteral("/personal.bmp");
    // QImage is null both for a missing file and for one it cannot decode, so either case moves on
    // to the next candidate.
    QImage logo(personal);
    if (!logo.isNull())
        return logo;
    const QString orv = carpetaLogos + QStringLiteral("/_Orv.bmp");
    if (logo.load(orv))
        return logo;
    // The local string orv does not hide the namespace here: a name before :: is looked up among
    // namespaces and types, not variables.
    if (logo.load(orv::ShippedFile(QStringLiteral("etiquetas/logos/_Orv.bmp"))))
        return logo;
    if (error)
        *error = QStringLiteral(
                     "No se puede cargar el logotipo de las etiquetas: ni \"%1\" ni \"%2\" se pueden leer.")
                     .arg(personal, orv);
    return QImage();
}

QList<TDatosEtiqueta> DatosDeGrupos(const TStringGrid &colaGrid, const QList<QList<int>> &grupos,
                                    const QString &miIndicativo, const QString &mensaje)
{
    QList<TDatosEtiqueta> r;
    r.reserve(grupos.size());
    for (const QList<int> &grupo : grupos) {
        TDatosEtiqueta d;
        d.miIndicativo = miIndicativo;
        d.mensaje = mensaje;
        // Contact order is kept because it decides the place on the label: the first contact fills
        // the markers ending in 1, and the last one gives the callsign and via. f is used as a row
        // of colaGrid without a check, so the groups must belong to this same grid.
        for (const int f : grupo) {
            TContactoEtiqueta c;
            c.indicativo = colaGrid.Cells(cola::kPara, f);
            c.via = colaGrid.Cells(cola::kVia, f);
            c.fecha = colaGrid.Cells(cola::kFecha, f);
            c.utc = colaGrid.Cells(cola::kUtc, f);
            c.banda = colaGrid.Cells(cola::kBanda, f);
            c.modo = colaGrid.Cells(cola::kModo, f);
            c.rst = colaGrid.Cells(cola::kRst, f);
            c.qsl = colaGrid.Cells(cola::kQsl, f);
            d.contactos.append(c);
        }
        r.append(d);
    }
    return r;
}

TDocumentoEtiquetas::TDocumentoEtiquetas() = default;
TDocumentoEtiquetas::~TDocumentoEtiquetas() = default;
// Copies share their text parts through shared_ptr instead of duplicating them, so a layout or
// edit made through one copy shows in the other.
TDocumentoEtiquetas::TDocumentoEtiquetas(const TDocumentoEtiquetas &) = default;
TDocumentoEtiquetas::TDocumentoEtiquetas(TDocumentoEtiquetas &&) noexcept = default;
TDocumentoEtiquetas &TDocumentoEtiquetas::operator=(const TDocumentoEtiquetas &) = default;
TDocumentoEtiquetas &TDocumentoEtiquetas::operator=(TDocumentoEtiquetas &&) noexcept = default;

QSizeF TDocumentoEtiquetas::Papel() const
{
    return PapelEtiquetas(hoja.modelo);
}

bool GenerarDocumentoEtiquetas(const TEntradaHoja &entrada, const QList<TDatosEtiqueta> &etiquetas,
                               TDocumentoEtiquetas *documento, QString *error)
{
    TPlantillaEtiqueta plantilla;
    if (!LeerPlantillaEtiqueta(entrada.plantilla, &plantilla, error))
        return false;

    TDocumentoEtiquetas doc;
    doc.hoja = entrada.hoja;
    doc.recuadro = entrada.recuadro;
    const bool conLogo = std::any_of(plantilla.partes.cbegin(), plantilla.partes.cend(),
                                     [](const TParteEtiqueta &p) { return p.logo; });
    // With no labels the logo is not looked for, so an empty queue still gives a one-sheet
    // document when no picture could be loaded.
    if (conLogo && !etiquetas.isEmpty()) {
        doc.logo = CargarLogoEtiquetas(entrada.carpetaLogos, error);
        if (doc.logo.isNull())
            return false;
    }

    // Each text part is read as HTML once; every label fills a copy.
    QList<std::shared_ptr<QTextDocument>> modelos;
    for (const TParteEtiqueta &p : plantilla.partes) {
        if (p.logo) {
            // The null keeps modelos in step with plantilla.partes, which the label loop reads
            // with the same index k.
            modelos.append(nullptr);
            continue;
        }
        auto d = std::make_shared<QTextDocument>();
        d->setDocumentMargin(0);
        d->setHtml(p.html);
        modelos.append(d);
    }

    const QList<TPosicionEtiqueta> posiciones =
        ColocarEtiquetas(entrada.hoja, entrada.inicio, int(etiquetas.size()), &doc.paginas);
    for (int i = 0; i < etiquetas.size(); ++i) {
        TDocumentoEtiquetas::Etiqueta e;
        e.posicion = posiciones.at(i);
        for (int k = 0; k < plantilla.partes.size(); ++k) {
            const TParteEtiqueta &p = plantilla.partes.at(k);
            TDocumentoEtiquetas::Parte parte;
            // A part at x 50 in a label at x 700 lands at 700 + 50 + 24 = 774; y gets no shift.
            parte.x = e.posicion.x + p.x + kDesplazamientoPartes;
            parte.y = e.posicion.y + p.y;
            if (!p.logo) {
                // clone() returns a document without a parent, which the shared_ptr then owns.
                // Markers are replaced in the copy, so the model still has them for the next
                // label.
                parte.texto.reset(modelos.at(k)->clone());
                RellenarMarcadores(*parte.texto, etiquetas.at(i));
            }
            e.partes.append(parte);
        }
        doc.etiquetas.append(e);
    }
    *documento = std::move(doc);
    return true;
}

void PrepararImpresoraEtiquetas(QPrinter &impresora, int modelo)
{
    // Tenths become millimetres here, 2100 giving 210 mm. ExactMatch keeps the size as given
    // instead of letting a nearly equal standard size replace it.
    const QSizeF papel = PapelEtiquetas(modelo);
    impresora.setFullPage(true);
    impresora.setPageLayout(QPageLayout(QPageSize(QSizeF(papel.width() / 10.0, papel.height() / 10.0),
                                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                        QPageLayout::Millimeter));
}

bool PintarDocumentoEtiquetas(const TDocumentoEtiquetas &documento, QPrinter &impresora, QString *error)
{
    QPainter p;
    if (!p.begin(&impresora)) {
        if (error)
            *error = QStringLiteral("No se puede imprimir en la impresora \"%1\".")
                         .arg(impresora.outputFileName().isEmpty() ? impresora.printerName()
                                                                   : impresora.outputFileName());
        return false;
    }
    // Device pixels per tenth of a millimetre.
    const double f = impresora.resolution() / 254.0;
    // A logo 192 pixels wide is 192 * 254 / 96 = 508 tenths, or 50.8 mm, whatever the printer's
    // resolution; at 1200 dots per inch that makes 2400 device pixels.
    const double anchoLogo = documento.logo.width() * kDecimasPorPixelLogo * f;
    const double altoLogo = documento.logo.height() * kDecimasPorPixelLogo * f;
    const QRectF caja(0, 0, documento.hoja.ancho * f, documento.hoja.alto * f);
    int pagina = 0;
    for (const TDocumentoEtiquetas::Etiqueta &e : documento.etiquetas) {
        // A loop, because a large start position can skip whole sheets. It counts on the labels
        // coming in ascending sheet order, as ColocarEtiquetas gives them, since a printer cannot
        // go back to an earlier sheet.
        while (pagina < e.posicion.pagina) {
            impresora.newPage();
            ++pagina;
        }
        for (const TDocumentoEtiquetas::Parte &parte : e.partes) {
            const QPointF en(parte.x * f, parte.y * f);
            if (!parte.texto) {
                p.drawImage(QRectF(en, QSizeF(anchoLogo, altoLogo)), documento.logo);
                continue;
            }
            // The part's box is the label's size from the part's place;
            // nothing of it is drawn outside its own label.
            const QRectF etiqueta(e.posicion.x * f - en.x(), e.posicion.y * f - en.y(), caja.width(),
                                  caja.height());
            // The document is const but its texts are held by pointer, so this lays out the stored
            // text itself, afresh for the printer in hand.
            Maquetar(*parte.texto, &impresora, caja.width());
            p.save();
            p.translate(en);
            // The text wraps at the full label width but is clipped at the label's edge. For a
            // part 124 right of the corner of a label 700 wide, the label spans -124 to 576 in the
            // part's coordinates, so the strip drawn is 0 to 576.
            parte.texto->drawContents(&p, caja.intersected(etiqueta));
            p.restore();
            // The text can outlive the printer, as with the local one in
            // TForm29::SpeedButton2Click, so the layout must not keep its address.
            parte.texto->documentLayout()->setPaintDevice(nullptr);
        }
        if (documento.recuadro) {
            p.save();
            p.setBrush(Qt::NoBrush);
            // Width 0 is a cosmetic pen: one device pixel at any resolution.
            p.setPen(QPen(Qt::black, 0));
            p.drawRect(QRectF(e.posicion.x * f, e.posicion.y * f, caja.width(), caja.height()));
            p.restore();
        }
    }
    while (pagina < documento.paginas - 1) {
        impresora.newPage();
        ++pagina;
    }
    p.end();
    return true;
}

QSizeF MedirParteEtiqueta(QTextDocument &texto, double ancho, double ppp)
{
    // A one-pixel image is enough of a device here, because its resolution can be set freely. At
    // 1200 dots per inch, 1200 / 0.0254 + 0.5 truncates to 47244 dots per metre.
    QImage dispositivo(1, 1, QImage::Format_RGB32);
    const int ppm = int(ppp / 0.0254 + 0.5);
    dispositivo.setDotsPerMeterX(ppm);
    dispositivo.setDotsPerMeterY(ppm);
    const double f = ppp / 254.0;
    Maquetar(texto, &dispositivo, ancho * f);
    const QSizeF t = texto.documentLayout()->documentSize();
    // The width is what the text itself takes up, which can be less than ancho; dividing by f
    // brings both figures back to tenths.
    const QSizeF r(texto.idealWidth() / f, t.height() / f);
    // dispositivo is destroyed on return, so the layout has to let go of it first.
    texto.documentLayout()->setPaintDevice(nullptr);
    return r;
}
