/*
 * Turns the log grid into one list of plain text lines, and that list into both a rich-text
 * document and a hand-written RTF file. LineasListado makes the lines; ComponerListado and
 * RtfListado then pick the look of a line from its index alone, so the heading lines must keep
 * their places at the top of the list. For paper or preview, PrepararImpresoraListado sets the
 * page first, because PintarListado measures that page to break the document.
 */
#include "logbooks/views/log_listing.h"

#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace
{

const QColor kGris(88, 88, 88);

struct CampoListado {
    const char *cabecera;
    int columna;
    int ancho;
};

// The order here is the order of the fields on the line, for header and contacts alike. With the
// blank PadColumn adds to each, the widths make 21 + 13 + 9 + 11 + 11 + 6 + 16 = 87 characters,
// which the 88 hyphens of Guiones just cover; a wider field needs a longer rule.
constexpr CampoListado kCampos[] = {
    {"INDICAT.", kColDistintivo, 20}, {"FECHA", kColFecha, 12}, {"UTC", kColUtc, 8},
    {"MODO", kColModo, 10},           {"BANDA", kColBanda, 10}, {"RST", kColRstE, 5},
    {"OPERADOR", kColOperador, 15},
};

QString Guiones()
{
    return QString(88, QLatin1Char('-'));
}

QFont FuenteListado(int puntos, bool negrita)
{
    QFont f(QStringLiteral("Courier"));
    // The columns line up by blanks alone, so where Courier is not installed the substitute must
    // be a fixed-pitch face too.
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(puntos);
    f.setBold(negrita);
    return f;
}

// Line i of the listing: its colour, size in points and weight.
struct Estilo {
    QColor color;
    int puntos;
    bool negrita;
};

Estilo EstiloLinea(int i)
{
    if (i == 0)
        return {kGris, 13, true};
    if (i < 3)
        return {kGris, 10, false};
    return {Qt::black, 10, false};
}

void EscaparRtf(QByteArray &out, const QString &texto)
{
    for (const QChar ch : texto) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20) {
            // A tab or line break inside a cell becomes a blank, so a contact stays on one line.
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else if (orv::FitsCp1252(QString(ch))) {
            // The cast to uchar keeps bytes from 0x80 up from turning negative: ñ is byte F1 and
            // goes out as \'f1.
            out += "\\'" +
                   QByteArray::number(uchar(orv::ToCp1252(QString(ch)).at(0)), 16).rightJustified(2, '0');
        } else {
            // A character outside the code page: its Unicode value, with a
            // question mark for readers that do not know \u.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

} // namespace

QString PadColumn(const QString &texto, int ancho)
{
    // A text wider than its field (a contest report "59 001") still ends
    // with a blank, so it never runs into the next field.
    if (texto.size() > ancho)
        return texto + QLatin1Char(' ');
    // "RST" in a field of 5 gets 5 + 1 - 3 = 3 blanks, and a text that fills its field exactly
    // gets one.
    return texto + QString(ancho + 1 - texto.size(), QLatin1Char(' '));
}

QString CabeceraColumnasListado()
{
    QString s;
    for (const CampoListado &c : kCampos)
        s += PadColumn(QLatin1String(c.cabecera), c.ancho);
    return s;
}

QString LineaContactoListado(const TStringGrid &log, int fila)
{
    QString s;
    for (const CampoListado &c : kCampos)
        s += PadColumn(log.Cells(c.columna, fila), c.ancho);
    return s;
}

QString MomentoListado(const QDateTime &momento)
{
    const QLocale loc = QLocale::system();
    QString hora = loc.timeFormat(QLocale::LongFormat);
    // The long format may name the time zone ("t"); the listing shows the
    // clock time only.
    hora.remove(QLatin1Char('t'));
    // Taking the "t" out of a format such as "H:mm:ss t" leaves a blank at its end.
    hora = hora.trimmed();
    // The system's order and separators, with the month's name (and the
    // a. m. / p. m. marks) in Spanish, as the rest of the listing.
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    return es.toString(momento.date(), loc.dateFormat(QLocale::ShortFormat)) + QLatin1Char(' ') +
           es.toString(momento.time(), hora);
}

QStringList LineasListado(const TStringGrid &log, const QString &indicativo, const QString &nombre,
                          const QString &momento)
{
    QStringList l;
    // Row 0 and the last row are not contacts: a grid of 5 rows gives rows 1 to 3, so 3 + 6 = 9
    // lines. With fewer than two rows the count would be negative, hence the max.
    l.reserve(std::max(0, log.RowCount() - 2) + 6);
    l << QStringLiteral("Libro de Guardia de ") + indicativo << QStringLiteral("Referencia: ") + nombre
      << QStringLiteral("Exportado : ") + momento + QStringLiteral(" por Orv Desktop") << Guiones()
      << CabeceraColumnasListado() << Guiones();
    for (int r = 1; r <= log.RowCount() - 2; ++r)
        l << LineaContactoListado(log, r);
    return l;
}

void ComponerListado(QTextDocument &doc, const QStringList &lineas)
{
    doc.clear();
    // The printer's page layout already has the margins; the document's own would be added to
    // them.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(FuenteListado(10, false));
    QTextCursor cur(&doc);
    cur.beginEditBlock();
    const auto formato = [](int i) {
        const Estilo e = EstiloLinea(i);
        QTextCharFormat f;
        f.setFont(FuenteListado(e.puntos, e.negrita));
        f.setForeground(e.color);
        return f;
    };
    // One format for each style of EstiloLinea, built once instead of for every line; 0, 1 and 3
    // are sample indexes, and the choice in the loop must split the lines as EstiloLinea does.
    const QTextCharFormat titulo = formato(0), gris = formato(1), negro = formato(3);
    for (int i = 0; i < lineas.size(); ++i) {
        const QTextCharFormat &f = i == 0 ? titulo : (i < 3 ? gris : negro);
        // A cleared document still holds one empty block. The first line fills it, since a new
        // block there would leave a blank line on top.
        if (i > 0)
            cur.insertBlock(QTextBlockFormat(), f);
        else
            cur.setBlockCharFormat(f);
        cur.insertText(lineas.at(i), f);
    }
    cur.endEditBlock();
}

QByteArray RtfListado(const QStringList &lineas)
{
    QByteArray out;
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\r\n"
           "{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier;}}\r\n"
           "{\\colortbl;\\red88\\green88\\blue88;\\red0\\green0\\blue0;}\r\n"
           "\\viewkind4\\uc1\\pard\\f0\r\n";
    for (int i = 0; i < lineas.size(); ++i) {
        const Estilo e = EstiloLinea(i);
        out += e.color == kGris ? "\\cf1" : "\\cf2";
        out += e.negrita ? "\\b" : "\\b0";
        // \fs counts half points, so 13 pt is \fs26. The blank ends the control word and is not
        // part of the text.
        out += "\\fs" + QByteArray::number(e.puntos * 2) + ' ';
        EscaparRtf(out, lineas.at(i));
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

bool GuardarListaRtf(const QStringList &lineas, QString *error)
{
    return orv::WriteFileAtomic(orv::ProgramFile(QStringLiteral("lista.rtf")), RtfListado(lineas), error);
}

void PrepararImpresoraListado(QPrinter &printer)
{
    printer.setDocName(QStringLiteral("Logbook"));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    // Puts the painter's origin at the corner inside the margins, where PintarListado starts to
    // draw.
    printer.setFullPage(false);
}

int PintarListado(QTextDocument &doc, QPrinter &printer, const std::function<void(int)> &cadaPagina)
{
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    // The text must be measured at the printer's resolution before the page size is set and the
    // pages counted, or the breaks would not fit the paper.
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setPageSize(area.size());
    const int paginas = std::max(1, doc.pageCount());
    const qreal alto = area.height();
    for (int i = 0; i < paginas; ++i) {
        if (i > 0)
            printer.newPage();
        p.save();
        p.fillRect(QRectF(QPointF(0, 0), area.size()), Qt::white);
        // The document is one tall strip: with pages 1000 high, the third (i = 2) shows 2000 to
        // 3000 and is moved up by 2000. The restore below undoes the shift before the next page.
        p.translate(0, -i * alto);
        doc.drawContents(&p, QRectF(0, i * alto, area.width(), alto));
        p.restore();
        if (cadaPagina)
            cadaPagina(i + 1);
    }
    p.end();
    return paginas;
}
