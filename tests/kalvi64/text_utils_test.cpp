// The engine's text routines, its lead-byte tables and the host folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/host_folder.h"
#include "core/mbcs.h"
#include "core/text_utils.h"
#include "kalvi_test_support.h"

using kalvitest::ScopedEnv;

namespace
{

// Fields of a list cut with StrDlm, and the rest once a field is empty.
std::vector<std::string> Fields(const char *list, char delim)
{
    // StrDlm cuts fields in a writable buffer, so the list is copied first, and each field is
    // stored as its own string before that buffer goes.
    std::string buf = list;
    std::vector<std::string> out;
    char *p = buf.data();
    // The loop stops at the terminator, so an empty list gives no fields and "a," gives only "a".
    // In "a,,b" the second comma is still unread after the first cut and yields the empty middle
    // field.
    while (*p) {
        char *t = nullptr;
        p = StrDlm(t, p, delim);
        out.push_back(t);
        p = SkipSpace(p);
    }
    return out;
}

} // namespace

TEST(StrDlm, CutsTheFirstFieldAndPointsAtTheNext)
{
    char text[] = "1, 2";
    char *t = nullptr;
    char *rest = StrDlm(t, text);
    EXPECT_STREQ(t, "1");
    EXPECT_STREQ(SkipSpace(rest), "2");
    char whole[] = "no comma here";
    // Without a delimiter the whole text is the field and the result points at its terminator,
    // which is what ends a loop like the one in Fields.
    rest = StrDlm(t, whole);
    EXPECT_STREQ(t, "no comma here");
    EXPECT_EQ(*rest, '\0');
    EXPECT_EQ(rest, whole + std::strlen("no comma here"));
}

TEST(StrDlm, QuotedFieldsComeOutWholeWithoutTheirQuotes)
{
    struct Case {
        const char *list;
        char delim;
        std::vector<std::string> fields;
    };
    // Quotes shield a delimiter inside a field too, but only a field that starts with a quote
    // loses them, and only if it is closed. Delimiter 0xFF stands for a set: blank, slash, dot,
    // semicolon and comma each cut in its row.
    const Case cases[] = {
        {"\"Card, USB\",2", ',', {"Card, USB", "2"}},
        {"\"Card, USB\"", ',', {"Card, USB"}},
        {"a,\"b;c\";d", ';', {"a,\"b;c\"", "d"}},
        {"x\"y,z\",w", ',', {"x\"y,z\"", "w"}}, // quotes not at the start stay
        {"\"open, never closed", ',', {"\"open, never closed"}},
        {"one two/three.four;five,six",
         static_cast<char>(0xFF),
         {"one", "two", "three", "four", "five", "six"}},
        {"a,,b", ',', {"a", "", "b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Fields(c.list, c.delim), c.fields) << c.list;
}

TEST(StrDlm, DoubleByteCharactersNeverEndAField)
{
    // In Shift-JIS, 0x95 0x2C is one character whose trail byte is a comma.
    const unsigned char sjis[] = {'a', 0x95, ',', 'b', ',', 'c', 0};
    const unsigned char fullWidthBlank[] = {'a', 0x81, 0x40, 'b', 0};
    // Both globals steer StrDlm and outlive the test, so they are put back at the end. The checks
    // in between are EXPECT, because a failing ASSERT would return before the restore.
    const unsigned char saved = g_CurrentCharset;
    const int savedNotJa = g_bNotJapanese;

    g_CurrentCharset = 0; // Windows-1252: single bytes only
    EXPECT_EQ(Fields(reinterpret_cast<const char *>(sjis), ','),
              std::vector<std::string>({"a\x95", "b", "c"}));
    g_CurrentCharset = 128;
    // 0x95 is now a lead byte and takes the comma as its trail, so the first cut falls on the
    // comma after b.
    EXPECT_EQ(Fields(reinterpret_cast<const char *>(sjis), ','), std::vector<std::string>({"a\x95,b", "c"}));
    // The full-width blank separates fields of a Japanese list of any
    // delimiter.
    g_bNotJapanese = 0;
    EXPECT_EQ(Fields(reinterpret_cast<const char *>(fullWidthBlank), static_cast<char>(0xFF)),
              std::vector<std::string>({"a", "b"}));
    g_bNotJapanese = 1;
    // The trail byte 0x40 is '@' in ASCII. With the flag set the pair is an ordinary character,
    // even though the charset is still 128.
    EXPECT_EQ(Fields(reinterpret_cast<const char *>(fullWidthBlank), static_cast<char>(0xFF)),
              std::vector<std::string>({"a\x81@b"}));
    g_CurrentCharset = saved;
    g_bNotJapanese = savedNotJa;
}

TEST(TextUtils, SkipSpaceDupeAndLimits)
{
    char text[] = " \t \tx y";
    EXPECT_STREQ(SkipSpace(text), "x y");
    // StrDupe returns an array that the caller owns and must release with delete[].
    char *copy = StrDupe("copia");
    EXPECT_STREQ(copy, "copia");
    delete[] copy;

    struct Case {
        int v, lo, hi, expected;
    };
    // The last row has its limits reversed: 5 is raised to 10 and then cut to 0, so the upper
    // limit is applied last and wins.
    for (const Case c : {Case{100, 250, 2700, 250}, Case{3000, 250, 2700, 2700}, Case{1000, 250, 2700, 1000},
                         Case{5, 10, 0, 0}}) {
        int v = c.v;
        LimitInt(&v, c.lo, c.hi);
        EXPECT_EQ(v, c.expected);
    }
    double d = -1.5;
    LimitDbl(&d, 0.0, 2048.0);
    EXPECT_EQ(d, 0.0);
    d = 5000.0;
    LimitDbl(&d, 0.0, 2048.0);
    EXPECT_EQ(d, 2048.0);
}

TEST(TextUtils, FindStringTableStrictlyCountsCase)
{
    const char *const modes[] = {"GMSK",   "FSK",    "FSK-W",  "BPSK",   "bpsk",  "rtty-L",
                                 "rtty-U", "mfsk-L", "mfsk-U", "qpsk-L", "qpsk-U"};
    EXPECT_EQ(FindStringTableStrictly(modes, "bpsk", 11), 4);
    EXPECT_EQ(FindStringTableStrictly(modes, "BPSK", 11), 3);
    EXPECT_EQ(FindStringTableStrictly(modes, "Bpsk", 11), -1);
    // qpsk-U sits at index 10, just past a count of 10, so the search must not reach it.
    EXPECT_EQ(FindStringTableStrictly(modes, "qpsk-U", 10), -1);
    const char *const shortTable[] = {"a", nullptr, "b"};
    // A null entry ends the search before the count does, so "b" behind it is not found.
    EXPECT_EQ(FindStringTableStrictly(shortTable, "b", 3), -1);
}

TEST(TextUtils, GetEXT)
{
    struct Case {
        const char *path, *ext;
    };
    // The extension is what follows the last dot of the whole string, folders included, hence
    // "b/nombre". A dot in first place gives no extension.
    for (const Case c : {Case{"sonido", ""}, Case{"sonido.vemow", "vemow"}, Case{".oculto", ""},
                         Case{"a.b/nombre", "b/nombre"}, Case{"x.tar.gz", "gz"}, Case{"", ""}}) {
        EXPECT_STREQ(GetEXT(c.path), c.ext) << c.path;
    }
}

TEST(TextUtils, SetDirNameKeepsWholePaths)
{
    std::string dir;
    SetDirName(dir, "/opt/orv/OrvDesktop");
    EXPECT_EQ(dir, "/opt/orv/");
    // The string still holds the folder from the call before; a name without a slash must clear
    // it.
    SetDirName(dir, "OrvDesktop");
    EXPECT_EQ(dir, "");
    // The path has 511 characters, and all but the 4 of "prog" must come back uncut.
    const std::string deep = "/" + std::string(300, 'd') + "/sub/" + std::string(200, 'e') + "/prog";
    SetDirName(dir, deep.c_str());
    EXPECT_EQ(dir, deep.substr(0, deep.size() - 4));
}

TEST(HostFolder, IsOrvHomeOrTheExecutablesFolder)
{
    {
        ScopedEnv home("ORV_HOME", "/tmp/some/place");
        EXPECT_EQ(GetHostFolder(), "/tmp/some/place/");
    }
    ScopedEnv none("ORV_HOME", nullptr);
    const std::string folder = GetHostFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The folder is recognised by the test program's own file, so renaming that program means
    // changing this name too.
    EXPECT_TRUE(kalvitest::FileExists(folder + "test_kalvi64"));
}

TEST(CMBCS, LeadBytesOfEachCharset)
{
    auto leads = [](int charset) {
        CMBCS m;
        m.Create(static_cast<unsigned char>(charset));
        std::vector<std::pair<int, int>> ranges;
        for (int b = 0; b < 256; b++) {
            if (!m.IsLead(static_cast<unsigned char>(b)))
                continue;
            // A lead byte right after the last range extends it, any other opens a new one. For
            // charset 128 the gap from 0xA0 to 0xDF therefore gives two ranges.
            if (!ranges.empty() && ranges.back().second == b - 1)
                ranges.back().second = b;
            else
                ranges.push_back({b, b});
        }
        return ranges;
    };
    using R = std::vector<std::pair<int, int>>;
    EXPECT_EQ(leads(128), R({{0x81, 0x9F}, {0xE0, 0xFC}}));
    EXPECT_EQ(leads(129), R({{0x81, 0xFE}}));
    EXPECT_EQ(leads(134), R({{0x81, 0xFE}}));
    EXPECT_EQ(leads(136), R({{0x81, 0xFE}}));
    EXPECT_EQ(leads(130), R({{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}}));
    for (int other : {0, 2, 161, 238, 255})
        EXPECT_EQ(leads(other), R()) << other;
    // A table that was never created has no lead bytes.
    CMBCS empty;
    EXPECT_EQ(empty.IsLead(0x81), 0);
    // Creating a table changes nothing process-wide.
    const unsigned char before = g_CurrentCharset;
    CMBCS jp;
    jp.Create(128);
    EXPECT_EQ(g_CurrentCharset, before);
    EXPECT_EQ(jp.m_Charset, 128);
}
