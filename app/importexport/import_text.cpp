#include "importexport/import_text.h"

#include <QFileInfo>

#include <algorithm>

namespace orv::ie
{

QString UpperSameLength(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80)
            o[i] = QChar(char16_t((c >= u'a' && c <= u'z') ? c - 32 : c));
        else if (QChar::isSurrogate(c))
            o[i] = QChar(c);
        else {
            const char32_t u = QChar::toUpper(char32_t(c));
            o[i] = u <= 0xFFFF ? QChar(char16_t(u)) : QChar(c);
        }
    }
    return out;
}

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
            if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
        } else if (c == u'\\' && i + 1 < s.size() && s[i + 1] == u'N') {
            out += QLatin1String("\\n");
            ++i;
        } else {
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

bool ReadImportFile(const QString &path, QString *text, TextEncoding *found, QString *error)
{
    if (ReadTextFile(path, text, found))
        return true;
    if (error) {
        const QString name = QFileInfo(path).fileName();
        *error = QFileInfo::exists(path) ? QStringLiteral("No se puede leer el fichero ") + name
                                         : QStringLiteral("No existe el fichero ") + name;
    }
    return false;
}

} // namespace orv::ie
