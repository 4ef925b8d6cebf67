// The macro file: colour texts, the 48-line layout with "<BR>", byte-order
// marks, the 4096-character cut, the atomic writer and the default file
// copied into a program folder without one.
#include "digimodes/macro_colors.h"
#include "digimodes/macro_file.h"
#include "platform/atomic_file.h"

#include "orv_test.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orv;

namespace
{

// A full set for round trips: the texts hold line breaks and letters outside ASCII, and the
// colours use both written forms, a name and a "$" number.
TMacroSet SampleSet()
{
    TMacroSet s;
    for (int k = 0; k < kMacroCount; ++k) {
        s.captions[k] = QStringLiteral("Botón %1").arg(k + 1);
        s.texts[k] = QStringLiteral("<TX>\r\nhola <INDI> ñ\r\nsegunda línea<RX>");
        s.backColors[k] = QStringLiteral("clSilver");
        s.fontColors[k] = QStringLiteral("$00123456");
    }
    // Empty entries must still take a line each in the file, or each line after them would move up
    // by one.
    s.captions[4].clear(); // an empty caption gives an empty button
    s.texts[5].clear();    // an empty macro an empty line
    return s;
}

TEST(MacroColors, WrittenAndReadAsTheVclDoes)
{
    // Colours with a name are written by name, the others as "$" and eight hex digits with leading
    // zeros. The top byte is kept, as in $12ABCDEF.
    const struct {
        TColor color;
        const char *text;
    } casos[] = {
        {clBlack, "clBlack"},           {clSilver, "clSilver"},     {clWhite, "clWhite"},
        {clFuchsia, "clFuchsia"},       {clBtnFace, "clBtnFace"},   {clHighlight, "clHighlight"},
        {clWindowText, "clWindowText"}, {0xC0DCC0, "clMoneyGreen"}, {0x00123456, "$00123456"},
        {0x12ABCDEF, "$12ABCDEF"},      {0x000001, "$00000001"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(ColorToString(c.color), QString::fromLatin1(c.text)) << c.text;
        // Starts at a value no row uses, so a read that stored nothing would be noticed.
        TColor back = 7;
        ASSERT_TRUE(StringToColor(QString::fromLatin1(c.text), &back)) << c.text;
        EXPECT_EQ(back, c.color) << c.text;
    }
    // Reading ignores case and takes numbers in both forms.
    TColor c = 0;
    EXPECT_TRUE(StringToColor(QStringLiteral("CLsilver"), &c));
    EXPECT_EQ(c, clSilver);
    EXPECT_TRUE(StringToColor(QStringLiteral("$00c0c0c0"), &c));
    EXPECT_EQ(ColorToString(c), QStringLiteral("clSilver"));
    // A TColor holds red in its low byte, so 255 is pure red.
    EXPECT_TRUE(StringToColor(QStringLiteral("255"), &c));
    EXPECT_EQ(c, clRed);
    // Words that are no colour, "$" without valid digits, a number too long for 32 bits and a bare
    // "cl" are all refused, and the caller's value stays untouched.
    for (const char *bad : {"", "rojo", "$", "$G0", "$1234567890", "cl"}) {
        TColor keep = 42;
        EXPECT_FALSE(StringToColor(QString::fromLatin1(bad), &keep)) << bad;
        EXPECT_EQ(keep, 42u) << bad;
    }
}

TEST(MacroColors, GridIndexOfTheSixteenNamesOnly)
{
    const char *orden[] = {"clBlack", "clMaroon",  "clGreen", "clOlive", "clNavy", "clPurple",
                           "clTeal",  "clSilver",  "clGray",  "clRed",   "clLime", "clYellow",
                           "clBlue",  "clFuchsia", "clAqua",  "clWhite"};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ColorIndexOfName(QString::fromLatin1(orden[i])), i) << orden[i];
        EXPECT_EQ(ColorToString(ColorOfIndex(i)), QString::fromLatin1(orden[i]));
    }
    // The lookup compares exact names, not colours. "clsilver" fails on its case although
    // StringToColor would accept it, and "$00FF0000" fails although that is the value of clBlue.
    for (const char *otro : {"clsilver", "clBtnFace", "$00FF0000", "", " clRed"})
        EXPECT_EQ(ColorIndexOfName(QString::fromLatin1(otro)), -1) << otro;
}

TEST(MacroFile, FortyEightCrLfLinesRoundTrip)
{
    TMacroLineStore store;
    store.Build(SampleSet());
    const QByteArray bytes = store.ToBytes();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Twelve macros give 24 lines of captions and texts and 24 of colours, 48 in all, and the last
    // line is terminated too.
    EXPECT_EQ(bytes.count("\r\n"), kMacroFileLines);
    EXPECT_EQ(bytes.count('\n'), kMacroFileLines); // no bare line feed inside a macro
    // A hex escape takes in each hex digit that follows it, so the character after \xF1 and \xED
    // must not be one; "<" and "n" are not.
    EXPECT_TRUE(bytes.contains("<TX><BR>hola <INDI> \xF1<BR>segunda l\xEDnea<RX>\r\n")); // Windows-1252

    TMacroLineStore back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.Encoding(), TextEncoding::Ansi);
    TMacroSet got;
    back.ReadCaptionsAndTexts(got);
    back.ReadColors(got);
    const TMacroSet want = SampleSet();
    EXPECT_EQ(got.captions, want.captions);
    EXPECT_EQ(got.texts, want.texts);
    EXPECT_EQ(got.backColors, want.backColors);
    EXPECT_EQ(got.fontColors, want.fontColors);
}

TEST(MacroFile, BreakTagsAndBareLineEnds)
{
    // "<BR>" typed in any case comes back as a line break; a bare LF or CR
    // in a text never splits its file line.
    EXPECT_EQ(MacroLineToText(QStringLiteral("a<br>b<Br>c<BR>")), QStringLiteral("a\r\nb\r\nc\r\n"));
    // CR LF counts as one break, not two, while a lone LF or CR counts as one each.
    EXPECT_EQ(MacroTextToLine(QStringLiteral("a\r\nb\nc\rd")), QStringLiteral("a<BR>b<BR>c<BR>d"));
    TMacroSet s;
    s.texts[0] = QStringLiteral("uno\ndos");
    // A caption has no break tag: its line end becomes a space, unlike the <BR> in a text.
    s.captions[1] = QStringLiteral("dos\nlíneas");
    TMacroLineStore store;
    store.Build(s);
    EXPECT_EQ(store.Lines().size(), kMacroFileLines);
    EXPECT_EQ(store.Line(1), QStringLiteral("uno<BR>dos"));
    EXPECT_EQ(store.Line(2), QStringLiteral("dos líneas"));
}

TEST(MacroFile, ByteOrderMarkIsKeptOnWriting)
{
    const struct {
        TextEncoding enc;
        QByteArray prefix;
    } casos[] = {
        {TextEncoding::Utf8Bom, QByteArray("\xEF\xBB\xBF")},
        {TextEncoding::Utf16LE, QByteArray("\xFF\xFE")},
        {TextEncoding::Ansi, QByteArray("\r\n")},
    };
    for (const auto &c : casos) {
        TMacroLineStore src;
        src.SetEncoding(c.enc);
        // Windows-1252 contains both ñ and €, so the same text survives all three encodings.
        src.SetLines({QStringLiteral("CQ ñandú €"), QStringLiteral("texto")});
        TMacroLineStore store;
        store.LoadFromBytes(src.ToBytes());
        EXPECT_EQ(store.Encoding(), c.enc);
        EXPECT_EQ(store.Line(0), QStringLiteral("CQ ñandú €"));
        // Build replaces the lines but must keep the encoding found on loading, so a file is
        // written back in the form it had.
        store.Build(TMacroSet());
        EXPECT_TRUE(store.ToBytes().startsWith(c.prefix)) << int(c.enc);
    }
}

TEST(MacroFile, LongLinesComeBackCut)
{
    TMacroSet s;
    // On its file line this text takes 3000 + 4 for "<BR>" + 2000 = 5004 characters, more than the
    // 4096 read back.
    s.texts[0] = QString(3000, QLatin1Char('a')) + QStringLiteral("\r\n") + QString(2000, QLatin1Char('b'));
    orvtest::TempHome home;
    const QString ruta = home.file(QStringLiteral("largo.kvt"));
    TMacroLineStore store;
    store.Build(s);
    ASSERT_TRUE(store.SaveToFile(ruta));
    // Saved whole...
    EXPECT_TRUE(orvtest::ReadAll(ruta).contains(QByteArray(2000, 'b') + "\r\n"));
    TMacroLineStore back;
    ASSERT_TRUE(back.LoadFromFile(ruta));
    TMacroSet got;
    back.ReadCaptionsAndTexts(got);
    // ...and read up to 4096 characters, the break counting as "<BR>".
    EXPECT_EQ(back.Line(1).size(), kMacroLineMax);
    // Of the 4096 characters, 3004 go to the first part and the tag, which leaves 1092 of the
    // second part.
    EXPECT_EQ(got.texts[0], QString(3000, QLatin1Char('a')) + QStringLiteral("\r\n") +
                                QString(4096 - 3004, QLatin1Char('b')));
    EXPECT_EQ(back.Line(2), QString()); // the line after it is intact
}

TEST(MacroFile, ShortFileGivesEmptyCaptionsAndTexts)
{
    TMacroLineStore store;
    // Three lines, the last without a line end: caption 1, text 1, caption 2. Reading beyond them
    // gives empty strings, so the loops below start at the first absent text and the first absent
    // caption.
    store.LoadFromBytes("uno\r\ntexto<br>1\r\ndos");
    TMacroSet got;
    store.ReadCaptionsAndTexts(got);
    store.ReadColors(got);
    EXPECT_EQ(got.captions[0], QStringLiteral("uno"));
    EXPECT_EQ(got.texts[0], QStringLiteral("texto\r\n1"));
    EXPECT_EQ(got.captions[1], QStringLiteral("dos"));
    for (int k = 1; k < kMacroCount; ++k)
        EXPECT_TRUE(got.texts[k].isEmpty());
    for (int k = 2; k < kMacroCount; ++k)
        EXPECT_TRUE(got.captions[k].isEmpty());
    EXPECT_TRUE(got.backColors[0].isEmpty());
    EXPECT_TRUE(got.fontColors[11].isEmpty());
}

TEST(MacroFile, FailuresAreToldAndLoseNothing)
{
    orvtest::TempHome home;
    const QString ruta = home.file(QStringLiteral("m.kvt"));
    ASSERT_TRUE(orvtest::WriteAll(ruta, "viejo\r\n"));
    TMacroLineStore store;
    store.Build(SampleSet());
    // Makes each atomic write fail. The hook is global, so it is removed right after the call,
    // before the checks and before another test can write.
    SetAtomicWriteFaultForTests([](const QString &) { return true; });
    QString error;
    EXPECT_FALSE(store.SaveToFile(ruta, &error));
    SetAtomicWriteFaultForTests(nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se ha podido guardar el fichero de macros")))
        << error.toStdString();
    EXPECT_EQ(orvtest::ReadAll(ruta), QByteArray("viejo\r\n"));
    // The failed write leaves the old file as the only one in the folder, with no temporary file
    // beside it.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("m.kvt")});

    TMacroLineStore other;
    other.SetLines({QStringLiteral("sigue")});
    EXPECT_FALSE(other.LoadFromFile(home.file(QStringLiteral("no_existe.kvt")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se ha podido leer el fichero de macros")))
        << error.toStdString();
    // A failed load leaves the lines already in the store as they were.
    EXPECT_EQ(other.Line(0), QStringLiteral("sigue"));
}

TEST(MacroFile, ButtonColoursOrTheFallbackForAnyFault)
{
    TMacroSet set = SampleSet();
    // The last macro gets its own colour to show that the reading reaches the end of the set.
    set.backColors[11] = QStringLiteral("clNavy");
    TMacroLineStore good;
    good.Build(set);
    std::array<TColor, kMacroCount> panel{}, font{};
    ASSERT_TRUE(MacroButtonColors(good, true, false, panel, font));
    EXPECT_EQ(panel[0], clSilver);
    EXPECT_EQ(panel[11], clNavy);
    EXPECT_EQ(font[5], 0x00123456u);

    TMacroLineStore shortFile;
    // Drops only the last line, so 47 good lines are still not enough.
    shortFile.SetLines(good.Lines().mid(0, 47));
    TMacroLineStore badLine = good;
    QStringList lines = good.Lines();
    lines[33] = QStringLiteral("verde");
    badLine.SetLines(lines);
    const struct {
        const char *name;
        const TMacroLineStore &store;
        bool loaded, dark;
        TColor fontColor;
    } casos[] = {
        {"not loaded", good, false, false, clBlack},
        {"47 lines", shortFile, true, true, clWhite},
        {"a line that is no colour", badLine, true, false, clBlack},
    };
    for (const auto &c : casos) {
        // One fault discards the whole set: all twelve buttons get silver, with white text when
        // dark is true and black otherwise. The arrays still hold the colours read above, so the
        // fallback has to overwrite each entry.
        EXPECT_FALSE(MacroButtonColors(c.store, c.loaded, c.dark, panel, font)) << c.name;
        for (int k = 0; k < kMacroCount; ++k) {
            EXPECT_EQ(panel[k], clSilver) << c.name;
            EXPECT_EQ(font[k], c.fontColor) << c.name;
        }
    }
}

TEST(MacroFile, DefaultFileIsCopiedIntoAFolderWithoutOne)
{
    orvtest::TempHome home;
    const QString ruta = home.file(DefaultMacroFileName());
    // Without this the test could pass on a file that was already there, with nothing copied.
    ASSERT_FALSE(QFileInfo::exists(ruta));
    TMacroLineStore store;
    QString error;
    ASSERT_TRUE(LoadDefaultMacroFile(store, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(ruta));
    EXPECT_EQ(store.Lines().size(), kMacroFileLines);
    EXPECT_EQ(store.Line(0), QStringLiteral("CQ TEST"));
    // Every colour line of the shipped file is a colour text.
    for (int i = 24; i < kMacroFileLines; ++i) {
        TColor c;
        EXPECT_TRUE(StringToColor(store.Line(i), &c)) << i;
    }
    // An own file is read as it is, never replaced.
    ASSERT_TRUE(orvtest::WriteAll(ruta, "Mio\r\n"));
    ASSERT_TRUE(LoadDefaultMacroFile(store));
    // The own file is not filled up to 48 lines, and its final line end does not count as an extra
    // empty line.
    EXPECT_EQ(store.Lines(), QStringList{QStringLiteral("Mio")});
}

} // namespace
