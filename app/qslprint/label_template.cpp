/*
 * Reads label templates and fills their markers with contact data. A template is a text file with
 * a part count followed by three lines per part: file name, x and y. LeerPlantillaEtiqueta checks
 * it and loads the HTML of the text parts from the same folder. RellenarMarcadores later walks a
 * text document, finds each bracketed marker with the pattern in Marcadores and puts in what
 * ValorMarcador returns. The pattern and the tests in ValorMarcador have to agree on the marker
 * names.
 */
#include "qslprint/label_template.h"

#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

const QRegularExpression &Marcadores()
{
    // A name added here but not in ValorMarcador would be erased from the label; one added there
    // alone would stay on it as plain text. The numbered names stop at 7, the limit ValorMarcador
    // tests too.
    static const QRegularExpression re(
        QStringLiteral("\\[(?:(?:mo|da|ut|ba|rs|qs)[1-7]|miindi|suindi|mensaje|viaqrz|via)\\]"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool Numero(const QStringList &lineas, int indice, int *valor)
{
    // value() gives an empty string for an index outside the list, and that fails the conversion,
    // so a missing line is reported like a malformed one.
    bool ok = false;
    *valor = lineas.value(indice).trimmed().toInt(&ok);
    return ok;
}

} // namespace

QString CarpetaEtiquetas()
{
    return orv::ShippedFile(QStringLiteral("etiquetas"));
}

bool NombreParteValido(const QString &nombre)
{
    // The name gets joined to the template's folder, so separators and ".." are refused to keep
    // the part inside it. The test is a plain search: "a..b.htm" is refused as well.
    return !nombre.isEmpty() && !nombre.contains(QLatin1Char('/')) && !nombre.contains(QLatin1Char('\\')) &&
           !nombre.contains(QLatin1String(".."));
}

bool LeerPlantillaEtiqueta(const QString &ruta, TPlantillaEtiqueta *plantilla, QString *error)
{
    auto falla = [&](const QString &motivo) {
        if (error)
            *error = motivo;
        return false;
    };
    QString texto;
    if (!orv::ReadTextFile(ruta, &texto))
        return falla(QStringLiteral("No se puede leer la plantilla de etiquetas \"%1\".").arg(ruta));
    const QStringList lineas = orv::SplitLines(texto);
    const QString invalida = QStringLiteral("La plantilla de etiquetas \"%1\" no es válida: ").arg(ruta);
    int partes = 0;
    if (!Numero(lineas, 0, &partes) || partes < 0)
        return falla(invalida + QStringLiteral("la línea 1 no es un número de partes."));
    // Three lines per part plus the count: 2 parts need 7 lines, and extra lines are ignored. The
    // 64-bit product keeps a huge count from overflowing int and slipping through the test.
    if (qint64(partes) * 3 + 1 > lineas.size())
        return falla(invalida + QStringLiteral("sus %1 partes necesitan %2 líneas y tiene %3.")
                                    .arg(partes)
                                    .arg(qint64(partes) * 3 + 1)
                                    .arg(lineas.size()));

    const QString carpeta = QFileInfo(ruta).absolutePath() + QLatin1Char('/');
    TPlantillaEtiqueta leida;
    for (int k = 0; k < partes; ++k) {
        // Part 0 is at indices 1 to 3, part 1 at 4 to 6. The messages count lines from 1, hence
        // base + 2 for the line at index base + 1.
        const int base = 1 + 3 * k;
        TParteEtiqueta parte;
        parte.archivo = lineas.at(base).trimmed();
        if (!NombreParteValido(parte.archivo))
            return falla(
                QStringLiteral("La plantilla de etiquetas \"%1\" nombra la parte \"%2\", que no es un "
                               "nombre de archivo de la carpeta etiquetas.")
                    .arg(ruta, parte.archivo));
        if (!Numero(lineas, base + 1, &parte.x))
            return falla(invalida + QStringLiteral("la línea %1 no es un número.").arg(base + 2));
        if (!Numero(lineas, base + 2, &parte.y))
            return falla(invalida + QStringLiteral("la línea %1 no es un número.").arg(base + 3));
        // A logo part gives just a position: its file is not opened here, and the picture comes
        // from CargarLogoEtiquetas. The ending is compared with case.
        parte.logo = parte.archivo.endsWith(QLatin1String(".bmp"));
        if (!parte.logo) {
            QFile f(carpeta + parte.archivo);
            if (!f.open(QIODevice::ReadOnly))
                return falla(
                    QStringLiteral("No se puede leer la parte de etiqueta \"%1\".").arg(f.fileName()));
            parte.html = orv::DecodeTextOrUtf8(f.readAll());
            // readAll returns what it got before a failure, so the error is asked for afterwards;
            // otherwise a cut-off part would be accepted.
            if (f.error() != QFileDevice::NoError)
                return falla(
                    QStringLiteral("No se puede leer la parte de etiqueta \"%1\".").arg(f.fileName()));
        }
        leida.partes.append(parte);
    }
    *plantilla = std::move(leida);
    return true;
}

QString AlinearDerecha(const QString &texto, int ancho)
{
    // Empty text stays empty instead of becoming blanks, and text already wide enough is not cut.
    // With a width of 4, "SSB" becomes " SSB".
    if (texto.isEmpty() || texto.size() >= ancho)
        return texto;
    return QString(ancho - texto.size(), QLatin1Char(' ')) + texto;
}

std::optional<QString> ValorMarcador(const QString &marcador, const TDatosEtiqueta &datos)
{
    const QString m = marcador.toLower();
    const TContactoEtiqueta ninguno;
    // The callsign and via markers use the last contact of the group. Without contacts this refers
    // to the empty ninguno, and those markers come out empty.
    const TContactoEtiqueta &ultimo = datos.contactos.isEmpty() ? ninguno : datos.contactos.last();
    if (m == QLatin1String("[miindi]"))
        return datos.miIndicativo + QLatin1Char(' ');
    if (m == QLatin1String("[suindi]"))
        return ultimo.indicativo;
    if (m == QLatin1String("[mensaje]"))
        return datos.mensaje;
    if (m == QLatin1String("[via]"))
        return ultimo.via.isEmpty() ? QString() : QStringLiteral(" via>> ");
    if (m == QLatin1String("[viaqrz]"))
        return ultimo.via;
    if (m.size() != 5 || !m.startsWith(QLatin1Char('[')) || !m.endsWith(QLatin1Char(']')))
        return std::nullopt;
    // In "[mo3]" index 3 is the digit and indices 1 and 2 the name. digitValue gives -1 for a
    // character that is not a digit, which the range test turns away.
    const int lugar = m.at(3).digitValue();
    if (lugar < 1 || lugar > 7)
        return std::nullopt;
    const QStringView campo = QStringView(m).mid(1, 2);
    const bool conocido = campo == u"mo" || campo == u"da" || campo == u"ut" || campo == u"ba" ||
                          campo == u"rs" || campo == u"qs";
    if (!conocido)
        return std::nullopt;
    // A known marker without a contact gives an empty string, not nullopt: with 3 contacts,
    // "[mo5]" is left blank.
    if (lugar > datos.contactos.size())
        return QString();
    const TContactoEtiqueta &c = datos.contactos.at(lugar - 1);
    if (campo == u"mo")
        return AlinearDerecha(c.modo, 4);
    if (campo == u"da")
        return c.fecha;
    if (campo == u"ut")
        return c.utc;
    if (campo == u"ba")
        return AlinearDerecha(c.banda, 4);
    if (campo == u"rs")
        return AlinearDerecha(c.rst, 3);
    return c.qsl;
}

void RellenarMarcadores(QTextDocument &documento, const TDatosEtiqueta &datos)
{
    QTextCursor c = documento.find(Marcadores(), 0);
    while (!c.isNull()) {
        // An unknown marker and an empty value end the same way, with the marker removed.
        const QString valor = ValorMarcador(c.selectedText(), datos).value_or(QString());
        if (valor.isEmpty())
            c.removeSelectedText();
        else
            c.insertText(valor);
        // The search goes on after the inserted value, so a message that itself contains "[via]"
        // is printed as typed and cannot keep the loop going.
        c = documento.find(Marcadores(), c.position());
    }
}
