// Fixed text-to-text tables of the import and export formats (via words
// and letters, band and mode codes).
#pragma once

#include <QLatin1String>
#include <QString>

namespace orv::ie
{

struct TTextPair {
    const char *from;
    const char *to;
};

// The `to` of the first pair whose `from` equals the text exactly (case
// counts), or `fallback` when none does.
template <size_t N> QString MapText(const QString &text, const TTextPair (&table)[N], const QString &fallback)
{
    for (const TTextPair &p : table)
        if (text == QLatin1String(p.from))
            return QString::fromLatin1(p.to);
    return fallback;
}

} // namespace orv::ie
