#include "platform/atomic_file.h"
#include "platform/text_codec.h"

#include "orv_test.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;

TEST(TextCodec, Cp1252RoundTripsEveryDefinedByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
    EXPECT_EQ(FromCp1252(QByteArray("\x80\xF1\xD1")), QString::fromUtf8("€ñÑ"));
    // Characters outside the code page become '?', never a multi-byte run.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\xE2\x98\x83"
                                         "b")),
              QByteArray("a?b"));
    EXPECT_FALSE(FitsCp1252(QString::fromUtf8("\xE2\x98\x83")));
    EXPECT_TRUE(FitsCp1252(QString::fromUtf8("España €")));
}

TEST(TextCodec, CharactersWindows1252CannotHold)
{
    struct Case {
        const char *text;
        QStringList lost;
    } cases[] = {
        {"María José Núñez €", {}},
        {"", {}},
        // Polish, Cyrillic and Japanese: each character once, in order.
        {"Łukasz Łódź", {"Ł", "ź"}},
        {"Сергей С.", {"С", "е", "р", "г", "й"}},
        {"山田 太郎 山", {"山", "田", "太", "郎"}},
        // A character beyond 16 bits is one character, not two halves.
        {"73 \xF0\x9F\x93\xBB!", {"\xF0\x9F\x93\xBB"}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(Cp1252Unencodable(text), c.lost) << c.text;
        EXPECT_EQ(FitsCp1252(text), c.lost.isEmpty()) << c.text;
    }
}

TEST(TextCodec, CharactersWithoutAGlyphAreNamedByTheirCode)
{
    const struct {
        QString caracter;
        const char *nombre;
    } casos[] = {
        {QStringLiteral("Ł"), "Ł"},         {QString(QChar(0x85)), "U+0085"},
        {QString(QChar(0x01)), "U+0001"},   {QString(QChar(0xA0)), "U+00A0"},
        {QString(QChar(0x200B)), "U+200B"}, {QString::fromUcs4(U"\U0001F600"), "\xF0\x9F\x98\x80"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(orv::CharacterName(c.caracter), QString::fromUtf8(c.nombre)) << c.nombre;
    EXPECT_EQ(orv::CharacterNames({QStringLiteral("П"), QString(QChar(0x85))}), "П U+0085");
}

TEST(TextCodec, PlainLettersForWhatWindows1252CannotHold)
{
    const struct {
        const char *text, *plain;
        bool fits = true;
    } cases[] = {
        // What fits stays as it is, € and ñ included.
        {"María Núñez €", "María Núñez €"},
        {"Spain€Ł", "Spain€L"},
        // Polish, Czech, Hungarian, Romanian, Croatian, Maltese, Turkish.
        {"Łukasz Łódź", "Lukasz Lódz"},
        {"Świętokrzyska ąęćńśźż", "Swietokrzyska aecnszz"},
        {"Dvořák Růžena Čech ěť", "Dvorák Ružena Cech et"},
        {"Erdős Kőszeg", "Erdos Koszeg"},
        {"Constanța Iași", "Constanta Iasi"},
        {"Đakovo đ", "Dakovo d"},
        {"Ħamrun ħ", "Hamrun h"},
        {"Kırıkkale", "Kirikkale"},
        // A ligature is its letters.
        {"ﬁeld", "field"},
        // No plain spelling: the character stays, so the text still does
        // not fit.
        {"Сергей", "Сергей", false},
        {"山田", "山田", false},
        {"73 \xF0\x9F\x93\xBB", "73 \xF0\x9F\x93\xBB", false},
    };
    for (const auto &c : cases) {
        const QString plain = PlainLettersForCp1252(QString::fromUtf8(c.text));
        EXPECT_EQ(plain, QString::fromUtf8(c.plain)) << c.text;
        EXPECT_EQ(FitsCp1252(plain), c.fits) << c.text;
    }
}

// Names and places go into capitals with their accented letters, one
// character for one character, and never into a character the contact
// file cannot hold.
TEST(TextCodec, CapitalsKeepTheAccentedLettersWindows1252Holds)
{
    const struct {
        const char *in, *out;
    } casos[] = {
        {"josé luis", "JOSÉ LUIS"},
        {"ñandú, cádiz", "ÑANDÚ, CÁDIZ"},
        {"müller ç ø æ", "MÜLLER Ç Ø Æ"},
        {"œuvre š ž ÿ", "ŒUVRE Š Ž Ÿ"},
        {"straße", "STRAßE"},
        {"5 µm", "5 µM"},
        {"łódź", "ŁÓDŹ"},
        {"IN80dk 7a", "IN80DK 7A"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(orv::MayusculasCp1252(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TextCodec, ByteOrderMarksAreHonouredBothWays)
{
    const QString text = QString::fromUtf8("Año=ñ\r\n");
    for (TextEncoding enc :
         {TextEncoding::Ansi, TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        TextEncoding found{};
        const QByteArray bytes = EncodeText(text, enc);
        EXPECT_EQ(DecodeText(bytes, &found), text);
        EXPECT_EQ(found, enc);
    }
}

TEST(TextCodec, FilesOfOtherProgramsAreUtf8WhenTheirBytesSaySo)
{
    const QString nombre = QString::fromUtf8("María José Núñez");
    struct Case {
        QByteArray bytes;
        QString text;
        TextEncoding found;
    } cases[] = {
        // UTF-8 without a byte-order mark, as most loggers write.
        {nombre.toUtf8(), nombre, TextEncoding::Utf8},
        // Windows-1252 accented letters are no valid UTF-8.
        {ToCp1252(nombre), nombre, TextEncoding::Ansi},
        {QByteArray("Ma\xC3\xAD"
                    "a y \xF1"),
         QString::fromUtf8("MaÃ\u00ADa y ñ"), TextEncoding::Ansi},
        // Plain ASCII reads the same either way.
        {QByteArray("EA4ABC"), QStringLiteral("EA4ABC"), TextEncoding::Ansi},
        // Byte-order marks still decide.
        {EncodeText(nombre, TextEncoding::Utf8Bom), nombre, TextEncoding::Utf8Bom},
        {EncodeText(nombre, TextEncoding::Utf16LE), nombre, TextEncoding::Utf16LE},
    };
    for (const Case &c : cases) {
        TextEncoding found{};
        EXPECT_EQ(DecodeTextOrUtf8(c.bytes, &found), c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(found, c.found) << c.bytes.toHex().toStdString();
    }
    // The files of this program keep their code page.
    EXPECT_EQ(DecodeText(nombre.toUtf8()), QString::fromUtf8("MarÃ\u00ADa JosÃ© NÃºÃ±ez"));
    EXPECT_EQ(EncodeText(nombre, TextEncoding::Utf8), nombre.toUtf8());
}

TEST(TextCodec, SplitLinesAcceptsEveryLineEnd)
{
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\nb\nc\rd")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\n\r\nb\r\n")), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(SplitLines(QString()).isEmpty());
    EXPECT_EQ(JoinLinesCrLf({"a", "b"}), QStringLiteral("a\r\nb\r\n"));
}

// Programs writing one file at the same moment each write theirs whole
// through a temporary name of their own; what a killed writer left behind
// is removed by the next write, what a running one writes is not touched.
TEST(AtomicFile, EveryWriterHasATemporaryNameOfItsOwn)
{
    orvtest::TempHome home;
    const QString path = home.file("config.ini");
    constexpr int kProgramas = 4;
    pid_t hijos[kProgramas];
    for (int p = 0; p < kProgramas; ++p) {
        hijos[p] = ::fork();
        ASSERT_GE(hijos[p], 0);
        if (hijos[p] == 0) {
            int fallos = 0;
            for (int k = 0; k < 40; ++k)
                fallos += !WriteFileAtomic(path, QByteArray(2000, char('a' + p)));
            ::_exit(std::min(fallos, 100));
        }
    }
    for (const pid_t h : hijos) {
        int estado = 0;
        ASSERT_EQ(::waitpid(h, &estado, 0), h);
        EXPECT_TRUE(WIFEXITED(estado));
        EXPECT_EQ(WEXITSTATUS(estado), 0) << "writes that failed";
    }
    const QByteArray fin = orvtest::ReadAll(path);
    ASSERT_EQ(fin.size(), 2000);
    EXPECT_EQ(fin, QByteArray(2000, fin.at(0)));

    // A writer that no longer runs, and one that does (this test).
    const pid_t muerto = ::fork();
    if (muerto == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(muerto, nullptr, 0), muerto);
    const QString huerfano = path + QStringLiteral(".%1-7.tmp").arg(muerto);
    const QString vivo = path + QStringLiteral(".%1-7.tmp").arg(::getppid());
    ASSERT_TRUE(orvtest::WriteAll(huerfano, "a medias"));
    ASSERT_TRUE(orvtest::WriteAll(vivo, "escribiendo"));
    ASSERT_TRUE(WriteFileAtomic(path, "nuevo"));
    EXPECT_FALSE(QFileInfo::exists(huerfano));
    EXPECT_TRUE(QFileInfo::exists(vivo));
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files),
              QStringList(QFileInfo(vivo).fileName()));
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile)
{
    orvtest::TempHome home;
    const QString path = home.file("x.lbk");
    ASSERT_TRUE(WriteFileAtomic(path, "uno"));
    EXPECT_EQ(orvtest::ReadAll(path), QByteArray("uno"));
    ASSERT_TRUE(WriteFileAtomic(path, "dos"));
    EXPECT_EQ(orvtest::ReadAll(path), QByteArray("dos"));

    SetAtomicWriteFaultForTests([](const QString &) { return true; });
    QString error;
    EXPECT_FALSE(WriteFileAtomic(path, "tres", &error));
    SetAtomicWriteFaultForTests(nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(orvtest::ReadAll(path), QByteArray("dos"));
    EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));

    // A folder that does not exist: the write fails and says so.
    EXPECT_FALSE(WriteFileAtomic(home.file("no/such/dir/x"), "x", &error));
}
