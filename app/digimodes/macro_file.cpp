/*
 * Converts between the bytes of a macro file, the lines held in TMacroLineStore and the captions,
 * texts and colour texts of a TMacroSet. Loading decodes and splits the bytes and remembers their
 * encoding; saving joins the lines and encodes them the same way. Build and the two Read methods
 * share one line layout and have to change together.
 */
#include "digimodes/macro_file.h"

#include "platform/atomic_file.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orv
{

QString DefaultMacroFileName()
{
    return QStringLiteral("pordefecto.kvt");
}

// The CR LF pair goes first; replaced singly it would give two breaks. "A", CR LF, "B", LF, "C"
// becomes "A<BR>B<BR>C", and reading it back gives CR LF in both places.
QString MacroTextToLine(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("<BR>"));
    // A lone line end would split the macro over two file lines and shift
    // every line after it, so it becomes a break as well.
    t.replace(QLatin1Char('\r'), QLatin1String("<BR>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<BR>"));
    return t;
}

QString MacroLineToText(const QString &line)
{
    QString t = line;
    t.replace(QLatin1String("<BR>"), QLatin1String("\r\n"), Qt::CaseInsensitive);
    return t;
}

bool TMacroLineStore::LoadFromFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se ha podido leer el fichero de macros %1: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got even when reading failed, so the error state is checked
    // before the store is touched.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("No se ha podido leer el fichero de macros %1: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    LoadFromBytes(bytes);
    return true;
}

void TMacroLineStore::LoadFromBytes(const QByteArray &bytes)
{
    TextEncoding found = TextEncoding::Ansi;
    const QString text = DecodeText(bytes, &found);
    FEncoding = found;
    FLines = SplitLines(text);
    // The cut is made in the store itself, so saving afterwards writes the shortened line.
    for (QString &l : FLines)
        if (l.size() > kMacroLineMax)
            l.truncate(kMacroLineMax);
}

QByteArray TMacroLineStore::ToBytes() const
{
    return EncodeText(JoinLinesCrLf(FLines), FEncoding);
}

bool TMacroLineStore::SaveToFile(const QString &path, QString *error) const
{
    QString why;
    if (WriteFileAtomic(path, ToBytes(), &why))
        return true;
    if (error)
        *error = QStringLiteral("No se ha podido guardar el fichero de macros %1: %2")
                     .arg(QDir::toNativeSeparators(path), why);
    return false;
}

// The empty text for a missing line lets a short file fill what it can; MacroButtonColors
// therefore has to check the line count itself.
QString TMacroLineStore::Line(int i) const
{
    return i >= 0 && i < FLines.size() ? FLines.at(i) : QString();
}

void TMacroLineStore::ReadCaptionsAndTexts(TMacroSet &set) const
{
    for (int k = 0; k < kMacroCount; ++k) {
        set.captions[k] = Line(2 * k);
        set.texts[k] = MacroLineToText(Line(2 * k + 1));
    }
}

void TMacroLineStore::ReadColors(TMacroSet &set) const
{
    for (int k = 0; k < kMacroCount; ++k) {
        set.backColors[k] = Line(24 + 2 * k);
        set.fontColors[k] = Line(25 + 2 * k);
    }
}

// Twelve caption and text pairs come first, then twelve colour pairs, so the loops cannot be
// merged. FEncoding is kept, and a set built here is saved in the encoding last read.
void TMacroLineStore::Build(const TMacroSet &set)
{
    FLines.clear();
    for (int k = 0; k < kMacroCount; ++k) {
        // A caption is one line whatever was pasted into its field.
        QString caption = set.captions[k];
        caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
        caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
        FLines << caption << MacroTextToLine(set.texts[k]);
    }
    for (int k = 0; k < kMacroCount; ++k)
        FLines << set.backColors[k] << set.fontColors[k];
}

bool MacroButtonColors(const TMacroLineStore &store, bool loaded, bool darkStyle,
                       std::array<TColor, kMacroCount> &panel, std::array<TColor, kMacroCount> &font)
{
    // Colours are collected in local arrays so that one bad line cannot leave the buttons with a
    // mix of file colours and defaults.
    std::array<TColor, kMacroCount> p{}, f{};
    bool ok = loaded && store.Lines().size() >= kMacroFileLines;
    for (int k = 0; ok && k < kMacroCount; ++k)
        ok = StringToColor(store.Line(24 + 2 * k), &p[k]) && StringToColor(store.Line(25 + 2 * k), &f[k]);
    if (!ok) {
        panel.fill(clSilver);
        font.fill(darkStyle ? clWhite : clBlack);
        return false;
    }
    panel = p;
    font = f;
    return true;
}

bool LoadDefaultMacroFile(TMacroLineStore &store, QString *error)
{
    const QString path = ProgramFile(DefaultMacroFileName());
    // A file that exists but cannot be read is not replaced by the shipped one; LoadFromFile below
    // reports it.
    if (!QFileInfo::exists(path)) {
        const QString shipped = ShippedFile(DefaultMacroFileName());
        QFile f(shipped);
        if (shipped != path && f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            // The copy only spares the next start the search; reading the
            // shipped file works even when the folder cannot be written.
            WriteFileAtomic(path, bytes);
            store.LoadFromBytes(bytes);
            return true;
        }
    }
    return store.LoadFromFile(path, error);
}

} // namespace orv
