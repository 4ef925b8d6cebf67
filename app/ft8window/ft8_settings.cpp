/*
 * Reads and writes the window's settings as text through QSettings and turns each stored text into
 * a usable value. While a batch is open, reads and writes share g_lote; otherwise each call opens
 * a store object of its own. The Ajuste functions do not touch the store: they take text already
 * read, parse it where a number is wanted, then clamp it or fall back to a default. LeerConfigIni
 * stands apart and searches a text file.
 */
#include "ft8window/ft8_settings.h"

#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// The store of the batch being written, if any.
QSettings *g_lote = nullptr;

std::unique_ptr<QSettings> AbrirAlmacen()
{
    return std::make_unique<QSettings>(QStringLiteral("GrupoRadioMirtel"), QStringLiteral("Varnel"));
}

} // namespace

QString LeerAjusteFT8(const QString &nombre, const QString &defecto)
{
    // While a batch is open its own object is read, so a value saved in the batch but not yet
    // written is already seen. propio stays empty then; otherwise it keeps the store alive until
    // the return.
    std::unique_ptr<QSettings> propio;
    QSettings *s = g_lote;
    if (!s) {
        propio = AbrirAlmacen();
        s = propio.get();
    }
    if (s->status() != QSettings::NoError)
        return defecto;
    const QVariant v = s->value(nombre);
    if (!v.isValid())
        return defecto;
    // A value edited by hand as 1,5 comes back as a list of two texts.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool GuardarAjusteFT8(const QString &nombre, const QString &texto)
{
    if (g_lote) {
        // setValue reports nothing, so true here does not mean the value has been written; a
        // failed write shows only in the result of Cerrar.
        g_lote->setValue(nombre, texto);
        return true;
    }
    const std::unique_ptr<QSettings> s = AbrirAlmacen();
    if (s->status() != QSettings::NoError || !s->isWritable())
        return false;
    s->setValue(nombre, texto);
    s->sync();
    return s->status() == QSettings::NoError;
}

bool LoteAjustesFT8Abierto()
{
    return g_lote != nullptr;
}

TLoteAjustesFT8::TLoteAjustesFT8()
{
    if (!g_lote)
        g_lote = AbrirAlmacen().release();
    else
        cerrado_ = true; // an inner batch leaves the work to the outer one
}

TLoteAjustesFT8::~TLoteAjustesFT8()
{
    Cerrar();
}

bool TLoteAjustesFT8::Cerrar()
{
    if (cerrado_)
        return true;
    // Set before the work, so that the destructor's call after an explicit Cerrar returns at once
    // instead of dereferencing a null g_lote.
    cerrado_ = true;
    const std::unique_ptr<QSettings> s(g_lote);
    g_lote = nullptr;
    if (!s->isWritable())
        return false;
    s->sync();
    return s->status() == QSettings::NoError;
}

double LeerDecimalFT8(const QString &texto, double defecto)
{
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : defecto;
}

int LeerEnteroFT8(const QString &texto, int defecto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : defecto;
}

QString TextoDecimalFT8(double v)
{
    if (v == 0)
        v = 0; // no "-0"
    return QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest);
}

double AjusteDesfaseUTC(const QString &texto)
{
    return std::clamp(LeerDecimalFT8(texto, 0), -5.0, 5.0);
}

QString AjusteFreqTX(const QString &texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? QStringLiteral("1000") : t;
}

int AjusteLetraRX(const QString &texto)
{
    return std::clamp(LeerEnteroFT8(texto, 9), 7, 11);
}

int AjusteLetraQSO(const QString &texto)
{
    const int v = std::clamp(LeerEnteroFT8(texto, 9), 8, 16);
    // The clamp comes first, so 40 becomes 16 and is kept, while 13 is in range but not in the
    // list and gives 9.
    return LetrasQSO().contains(QString::number(v)) ? v : 9;
}

int AjusteVolumen(const QString &texto, int defecto)
{
    const int v = LeerEnteroFT8(texto, defecto);
    // A value out of range is not clamped: 150 gives defecto, not 100, and defecto itself is not
    // checked.
    return v < 0 || v > 100 ? defecto : v;
}

int AjusteBanda(const QString &texto)
{
    const int v = LeerEnteroFT8(texto, 5);
    return v < 0 || v > 14 ? 5 : v;
}

double AjusteGananciaMuro(const QString &texto)
{
    return std::clamp(LeerDecimalFT8(texto, 0), -30.0, 30.0);
}

int AjustePaletaMuro(const QString &texto)
{
    const int v = LeerEnteroFT8(texto, 0);
    return v < 0 || v > 2 ? 0 : v;
}

int AjusteCalidadMuro(const QString &texto)
{
    return std::clamp(LeerEnteroFT8(texto, 1), 0, 2);
}

int AjusteRanurasMuro(const QString &texto)
{
    return std::clamp(LeerEnteroFT8(texto, 1), 1, 4);
}

const QStringList &LetrasQSO()
{
    static const QStringList l = {QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"),
                                  QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14"),
                                  QStringLiteral("16")};
    return l;
}

const QStringList &LetrasRX()
{
    static const QStringList l = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                                  QStringLiteral("10"), QStringLiteral("11")};
    return l;
}

QString LeerConfigIni(const QString &clave)
{
    const QString ruta = orv::ProgramFile(QStringLiteral("config.ini"));
    if (!QFileInfo::exists(ruta))
        return QString();
    QString texto;
    if (!orv::ReadTextFile(ruta, &texto))
        return QString();
    for (const QString &linea : orv::SplitLines(texto)) {
        const qsizetype igual = linea.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines that begin with it (0), which have no key.
        if (igual <= 0)
            continue;
        if (linea.left(igual).trimmed().compare(clave, Qt::CaseInsensitive) == 0)
            return linea.mid(igual + 1);
    }
    return QString();
}
