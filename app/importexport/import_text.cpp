/*
 * Turns file bytes into text and text into values the log can store, and reports the characters it
 * cannot keep. LeaveOutLostCharacterRows marks the rows that HasLostCharacters picks, then builds
 * their notes; LostCharacterReport turns such notes into lines for the operator. Column 0 of a row
 * is its mark, so both scans start at column 1.
 */
#include "importexport/import_text.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace orv::ie
{

QString AsLogText(const QString &s)
{
    const auto special = [](QChar c) { return c == u'\n' || c == u'\r' || c == u'\\'; };
    if (std::none_of(s.begin(), s.end(), special))
        return s;
    QString out;
    out.reserve(s.size() + 4);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\r' || c == u'\n') {
            out += QLatin1String("\\n");
            // A CR LF pair is one break: the LF is skipped here, so CR LF gives one mark, while LF
            // CR gives two.
            if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
        } else if (c == u'\\' && i + 1 < s.size() && s[i + 1] == u'N') {
            out += QLatin1String("\\n");
            ++i;
        } else {
            // A backslash that is last or has no "N" after it is copied unchanged, so a mark
            // already written as "\n" stays as it is.
            out += c;
        }
    }
    return out;
}

QString WithoutBlanks(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (c != u' ')
            out += c;
    return out;
}

QStringList LostCharacterNotes(const std::vector<QStringList> &rows, const QStringList &titles)
{
    QStringList notes;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (qsizetype col = 1; col < row.size(); ++col) {
            const QStringList lost = Cp1252Unencodable(row[col]);
            if (!lost.isEmpty())
                fields << titles.value(col) + QStringLiteral(": ") + CharacterNames(lost);
        }
        if (!fields.isEmpty())
            notes << row.value(1) + QStringLiteral(" (") + fields.join(QStringLiteral("; ")) +
                         QLatin1Char(')');
    }
    return notes;
}

bool HasLostCharacters(const QStringList &row)
{
    for (qsizetype col = 1; col < row.size(); ++col)
        if (!FitsCp1252(row[col]))
            return true;
    return false;
}

QStringList LeaveOutLostCharacterRows(std::vector<QStringList> &rows, const QStringList &titles)
{
    // An empty row has no cell 0 to write to, so it is passed over. The notes ignore column 0 and
    // come out the same after the marking.
    for (QStringList &row : rows)
        if (!row.isEmpty() && HasLostCharacters(row))
            row[0] = QStringLiteral("NO");
    return LostCharacterNotes(rows, titles);
}

QStringList LostCharacterReport(const QStringList &notes, int shown)
{
    if (notes.isEmpty())
        return {};
    const qsizetype n = notes.size();
    QStringList out;
    out << (n == 1
                ? QStringLiteral("1 contacto tiene caracteres que el log no puede guardar: queda sin marcar "
                                 "y no se importa, salvo que lo marques; marcado, esos caracteres se "
                                 "guardarán como \"?\":")
                : QStringLiteral("%1 contactos tienen caracteres que el log no puede guardar: quedan sin "
                                 "marcar y no se importan, salvo que los marques; marcados, esos caracteres "
                                 "se guardarán como \"?\":")
                      .arg(n));
    // With 32 notes and shown = 30 the result has 32 lines: the heading, 30 notes and "... y 2
    // contactos más.".
    out << notes.mid(0, shown);
    if (n > shown)
        out << QStringLiteral("... y %1 contactos más.").arg(n - shown);
    return out;
}

bool ReadImportFile(const QString &path, QString *text, TextEncoding *found, QString *error)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        // A file that opened can still fail while being read, so the error is checked after
        // readAll; on failure *text is left untouched.
        if (f.error() == QFileDevice::NoError) {
            *text = DecodeTextOrUtf8(bytes, found);
            return true;
        }
    }
    if (error) {
        const QString name = QFileInfo(path).fileName();
        *error = QFileInfo::exists(path) ? QStringLiteral("No se puede leer el fichero ") + name
                                         : QStringLiteral("No existe el fichero ") + name;
    }
    return false;
}

} // namespace orv::ie
