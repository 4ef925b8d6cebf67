// The VariCode table, its file and the character maps; the MFSK VariCode.
// The published words are read from the project's copy of
// varicode_tables.json.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/varicode.h"
#include "kalvi_test_support.h"

using kalvitest::FileExists;
using kalvitest::ReadBytes;
using kalvitest::ScopedEnv;
using kalvitest::TempDir;
using kalvitest::WriteBytes;

namespace
{

// The strings of one array of the JSON file, in order.
std::vector<std::string> PublishedWords(const std::string &key)
{
    // If the file cannot be opened the text stays empty, the key is not found and the result is an
    // empty list, which the callers catch by asserting the size.
    std::ifstream in(KALVI_VARICODE_JSON);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    size_t p = text.find("\"" + key + "\"");
    if (p == std::string::npos)
        return words;
    p = text.find('[', p);
    // The array is taken to end at the first closing bracket, which holds as long as no string in
    // it contains one.
    const size_t end = text.find(']', p);
    // Each round starts behind the last closing quote. Once no quote is left, find returns npos,
    // which is not below end, so the loop stops there as well as at a quote of a later array.
    while ((p = text.find('"', p + 1)) < end) {
        const size_t close = text.find('"', p + 1);
        words.push_back(text.substr(p + 1, close - p - 1));
        p = close;
    }
    return words;
}

std::string WordText(uint32_t entry)
{
    // An entry keeps the word's length in its top 8 bits and the word itself right-aligned in the
    // low 24. The entry (3 << 24) | 5 thus reads as "101".
    const int bits = static_cast<int>(entry >> 24);
    std::string s;
    for (int b = bits - 1; b >= 0; b--)
        s += (entry >> b) & 1 ? '1' : '0';
    return s;
}

uint32_t WordValue(const std::string &s)
{
    // The length is not kept: "1001" becomes plain 9, the form that Decode and DecodeMFSK take.
    uint32_t v = 0;
    for (char c : s)
        v = v * 2 + (c == '1');
    return v;
}

const CVARICODE &Generated()
{
    // The reference table is generated in memory on first use, without touching the table file,
    // and then shared read-only by the tests.
    static CVARICODE vc = [] {
        CVARICODE v;
        v.Generate(CVARICODE::kTableSize);
        return v;
    }();
    return vc;
}

} // namespace

TEST(VariCode, TableHoldsAllWordsWithoutDoubleZeroByLengthAndValue)
{
    const CVARICODE &vc = Generated();
    ASSERT_EQ(vc.m_Max, 24448);
    std::map<int, int> perLength;
    for (int i = 0; i < vc.m_Max; i++) {
        const std::string w = WordText(vc.m_tVariCode[i]);
        EXPECT_EQ(w.front(), '1');
        EXPECT_EQ(w.back(), '1');
        EXPECT_EQ(w.find("00"), std::string::npos) << i;
        if (i) {
            // Each word starts with 1, so a longer word is also a larger number. One strict
            // comparison of the low 24 bits therefore checks the order by length, the order within
            // a length and the absence of duplicates.
            EXPECT_LT(vc.m_tVariCode[i - 1] & 0xffffff, vc.m_tVariCode[i] & 0xffffff);
        }
        perLength[static_cast<int>(vc.m_tVariCode[i] >> 24)]++;
    }
    // Fibonacci counts per length 1, 1, 2, 3, 5, ...; the last length (21)
    // holds what is left of the 24448.
    int a = 1, b = 1, shorter = 0;
    for (int len = 1; len <= 20; len++) {
        EXPECT_EQ(perLength[len], a) << len;
        shorter += a;
        const int next = a + b;
        a = b;
        b = next;
    }
    // Lengths 1 to 20 hold 17710 words, which leaves 6738 for length 21, where 10946 would be
    // possible.
    EXPECT_EQ(perLength[21], 24448 - shorter);
    EXPECT_LT(perLength[21], a);
    // The lookups above create the keys 1 to 21 themselves, so a larger size means that a word of
    // some other length exists.
    EXPECT_EQ(perLength.size(), 21u);
}

TEST(VariCode, FirstIndicesWithTheAsciiOrderAreThePublishedPsk31Words)
{
    const std::vector<std::string> published = PublishedWords("psk31_varicode");
    ASSERT_EQ(published.size(), 128u);
    const CVARICODE &vc = Generated();
    // The order table turns an ASCII code into its index in the generated table, so that frequent
    // characters get the short words at its start.
    const unsigned char *order = VariCodeAsciiOrder();
    std::vector<bool> used(128, false);
    for (int c = 0; c < 128; c++) {
        int bits = 0;
        const uint32_t entry = vc.Encode(bits, order[c]);
        EXPECT_EQ(WordText(entry), published[c]) << c;
        EXPECT_EQ(bits, static_cast<int>(published[c].size()));
        EXPECT_EQ(vc.Mbcs2Index(c, 0), order[c]);
        EXPECT_EQ(vc.Index2Mbcs(order[c], 0), c);
        // This must stop the test, since the value indexes the flags next. With 128 values, all
        // below 128 and none seen twice, the order is a permutation.
        ASSERT_LT(order[c], 128);
        EXPECT_FALSE(used[order[c]]);
        used[order[c]] = true;
    }
    // Examples of the order table.
    const std::map<int, std::pair<int, const char *>> examples = {
        {' ', {0, "1"}},       {'e', {1, "11"}},        {'t', {2, "101"}},         {'o', {3, "111"}},
        {'a', {4, "1011"}},    {'i', {5, "1101"}},      {'n', {6, "1111"}},        {'\n', {10, "11101"}},
        {'\r', {11, "11111"}}, {0, {88, "1010101011"}}, {127, {125, "1110110101"}}};
    // These literals pin the order table and the JSON copy separately, where the loop above only
    // compares the two through the generated words.
    for (const auto &[c, ex] : examples) {
        EXPECT_EQ(order[c], ex.first) << c;
        EXPECT_EQ(published[c], ex.second) << c;
    }
}

TEST(VariCode, DecodeAndEncodeCases)
{
    const CVARICODE &vc = Generated();
    // Decode takes the bare word without its length and returns the index, or -1 for a value that
    // is no word. "1001" contains a double zero, and 0xffffff has 24 bits where the longest word
    // has 21.
    EXPECT_EQ(vc.Decode(1), 0);
    EXPECT_EQ(vc.Decode(3), 1);
    EXPECT_EQ(vc.Decode(0), -1);
    EXPECT_EQ(vc.Decode(WordValue("1001")), -1);
    EXPECT_EQ(vc.Decode(0xffffff), -1);
    for (int i : {0, 127, 128, 543, 6208, 18496, 24447})
        EXPECT_EQ(vc.Decode(vc.m_tVariCode[i] & 0xffffff), i);
    int bits = 0;
    // An index outside the table still reports one bit, with the value 0, so the caller gets a
    // single zero bit and not a word.
    EXPECT_EQ(vc.Encode(bits, 24448), 0u);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(vc.Encode(bits, -1), 0u);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(vc.Encode(bits, 2), (3u << 24) | 5u);
    EXPECT_EQ(bits, 3);
}

TEST(VariCode, CharacterCodesToIndexesAndBack)
{
    const CVARICODE &vc = Generated();
    struct Case {
        int code, ja, index;
    };
    // The plain mapping is 256 + (lead - 0x81) * 192 + (trail - 0x40), so 0x82A0 gives 256 + 192 +
    // 96 = 544. The Japanese one puts lead 0xE0 right behind 0x9F, giving 256 + 31 * 192 = 6208
    // for 0xE040. It also moves 0x82A0 down to 129, a word of 10 bits instead of 13, while 0x80
    // goes up to 543.
    for (const Case c :
         {Case{0x82A0, 1, 129}, Case{0x82A0, 0, 544}, Case{0x8140, 0, 256}, Case{0x81FF, 0, 447},
          Case{0x8240, 0, 448}, Case{0xE040, 1, 6208}, Case{0xE040, 0, 18496}, Case{0x8139, 0, -1},
          Case{0xFEFF, 0, 24447}, Case{0xFF40, 0, 0}, Case{0x80, 0, 128}, Case{0x80, 1, 543},
          Case{0xFF, 0, 255}, Case{-5, 0, -1}}) {
        EXPECT_EQ(vc.Mbcs2Index(c.code, c.ja), c.index) << std::hex << c.code << " ja " << c.ja;
    }
    EXPECT_EQ(vc.Index2Mbcs(6208, 1), 0xE040);
    // In the Japanese mapping two indexes lead to 0xE040, so only the way from code to index and
    // back is exact, not the reverse.
    EXPECT_EQ(vc.Index2Mbcs(18496, 1), 0xE040);
    EXPECT_EQ(vc.Index2Mbcs(18496, 0), 0xE040);
    EXPECT_EQ(vc.Index2Mbcs(129, 1), 0x82A0);
    EXPECT_EQ(vc.Index2Mbcs(544, 0), 0x82A0);
    EXPECT_EQ(vc.Index2Mbcs(200, 0), 200);
    EXPECT_EQ(vc.Index2Mbcs(24448, 0), 0);
    EXPECT_EQ(vc.Index2Mbcs(-3, 0), 0);
    // Every double-byte code of the table survives the round trip; with the
    // Japanese mapping, every code with a Shift-JIS lead byte.
    for (int lead = 0x81; lead <= 0xFE; lead++) {
        // The 126 lead bytes with 192 trail bytes each make 24192 codes; with the 256 single bytes
        // they fill the 24448 entries exactly.
        for (int trail = 0x40; trail <= 0xFF; trail++) {
            const int code = lead * 256 + trail;
            EXPECT_EQ(vc.Index2Mbcs(vc.Mbcs2Index(code, 0), 0), code) << std::hex << code;
            if (lead <= 0x9F || (lead >= 0xE0 && lead <= 0xFC)) {
                EXPECT_EQ(vc.Index2Mbcs(vc.Mbcs2Index(code, 1), 1), code) << std::hex << code;
            }
        }
    }
}

TEST(VariCode, MfskWordsAreThePublishedMfsk16VariCode)
{
    const std::vector<std::string> published = PublishedWords("mfsk16_varicode");
    ASSERT_EQ(published.size(), 256u);
    int previous = 0;
    for (int c = 0; c < 256; c++) {
        // An MFSK entry has its length above bit 12 and the word in the low 12 bits, unlike the
        // 24-bit split of the other table.
        const int entry = CVARICODE::EncodeMFSK(static_cast<unsigned char>(c));
        const int bits = entry >> 12;
        std::string text;
        for (int b = bits - 1; b >= 0; b--)
            text += (entry >> b) & 1 ? '1' : '0';
        EXPECT_EQ(text, published[c]) << c;
        EXPECT_EQ(CVARICODE::DecodeMFSK(entry & 0xfff), c);
        previous = std::max(previous, bits);
    }
    // The variable holds the longest length seen. Twelve bits is also all that the word field of
    // an entry can take.
    EXPECT_EQ(previous, 12);
    EXPECT_EQ(CVARICODE::EncodeMFSK(' '), (3 << 12) | 4);
    EXPECT_EQ(CVARICODE::EncodeMFSK('e'), (4 << 12) | 8);
    EXPECT_EQ(CVARICODE::EncodeMFSK('\r'), (8 << 12) | 0xAC);
    EXPECT_EQ(CVARICODE::EncodeMFSK(0), (11 << 12) | WordValue("11101011100"));
    // MFSK words end in zeros and the next one starts with 1, so "001" marks a boundary and cannot
    // occur inside a word.
    EXPECT_EQ(CVARICODE::DecodeMFSK(WordValue("1001")), -1);
    EXPECT_EQ(CVARICODE::DecodeMFSK(0), -1);
}

namespace
{

std::vector<char> GeneratedFileBytes()
{
    std::vector<char> bytes;
    const CVARICODE &vc = Generated();
    // The bytes are taken out by shifting, lowest first, so the expected file does not depend on
    // the byte order of the machine.
    for (uint32_t v : vc.m_tVariCode) {
        for (int b = 0; b < 4; b++)
            bytes.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
    }
    return bytes;
}

} // namespace

TEST(VariCodeFile, InitWritesTheTableIntoTheHostFolderAndLoadsItNextTime)
{
    TempDir dir;
    ScopedEnv home("ORV_HOME", dir.path().c_str());
    CVARICODE vc;
    vc.Init();
    EXPECT_EQ(vc.m_Max, 24448);
    const std::string file = dir.file("VariCode.tbl");
    const std::vector<char> bytes = ReadBytes(file);
    // 24448 entries of 4 bytes make 97792. The size is asserted because the slice below reads from
    // fixed offsets.
    ASSERT_EQ(bytes.size(), 97792u);
    EXPECT_EQ(bytes, GeneratedFileBytes());
    // Little-endian entries: index 2 is the word 101 of 3 bits.
    EXPECT_EQ(std::vector<char>(bytes.begin() + 8, bytes.begin() + 12), std::vector<char>({5, 0, 0, 3}));
    // The inode number tells whether a new file has taken the place of the old one, even if its
    // content is the same.
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    CVARICODE again;
    EXPECT_EQ(again.LoadBin("VariCode.tbl"), 1);
    EXPECT_EQ(again.m_tVariCode, Generated().m_tVariCode);
    again.Init();
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // a good file is not rewritten
    EXPECT_EQ(again.Index2Mbcs(0, 0), ' ');
}

TEST(VariCodeFile, ShortDamagedOrForeignFilesAreReplaced)
{
    const std::vector<char> good = GeneratedFileBytes();
    std::vector<char> damaged = good;
    // This sets bit 12 in entry 300, whose word has 12 bits (0 to 11), so the value no longer fits
    // its length although the file size is right.
    damaged[4 * 300 + 1] ^= 0x10;
    std::vector<char> longer = good;
    longer.push_back(0);
    std::vector<char> unsorted = good;
    // Bytes 40 and 44 are the low bytes of entries 10 and 11. Swapping them exchanges 11101 and
    // 11111, both valid words of 5 bits, so only the order is wrong.
    std::swap(unsorted[40], unsorted[44]);
    for (const std::vector<char> &bad :
         {std::vector<char>(good.begin(), good.begin() + 50000), damaged, longer, unsorted,
          std::vector<char>(97792, 'x'), std::vector<char>()}) {
        TempDir dir;
        ScopedEnv home("ORV_HOME", dir.path().c_str());
        WriteBytes(dir.file("VariCode.tbl"), bad);
        CVARICODE vc;
        // LoadBin runs first, on its own, to show that a refused file leaves the table empty and
        // not half filled. Init would hide that by generating a new one.
        EXPECT_EQ(vc.LoadBin("VariCode.tbl"), 0);
        EXPECT_EQ(vc.m_Max, 0);
        vc.Init();
        EXPECT_EQ(vc.m_tVariCode, Generated().m_tVariCode);
        EXPECT_EQ(ReadBytes(dir.file("VariCode.tbl")), good) << bad.size();
        // No temporary file is left behind.
        int files = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir.path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, 1);
    }
}

TEST(VariCodeFile, AFolderThatCannotBeWrittenKeepsTheTableInMemory)
{
    TempDir dir;
    WriteBytes(dir.file("plain"), {'x'});
    ASSERT_EQ(mkdir(dir.file("blocked").c_str(), 0755), 0);
    // A folder bearing the table's name can be neither read as the table nor replaced by a file.
    ASSERT_EQ(mkdir(dir.file("blocked/VariCode.tbl").c_str(), 0755), 0);
    std::vector<std::string> homes = {dir.file("no/such/folder"), dir.file("plain/sub"), dir.file("blocked")};
    if (geteuid() != 0) { // root writes into read-only folders
        ASSERT_EQ(mkdir(dir.file("readonly").c_str(), 0555), 0);
        homes.push_back(dir.file("readonly"));
    }
    for (const std::string &h : homes) {
        ScopedEnv home("ORV_HOME", h.c_str());
        CVARICODE vc;
        vc.Init();
        EXPECT_EQ(vc.m_tVariCode, Generated().m_tVariCode) << h;
        EXPECT_EQ(vc.Index2Mbcs(2, 0), 't') << h;
    }
    // This holds for root too, since the folder is not even created then.
    EXPECT_FALSE(FileExists(dir.file("readonly/VariCode.tbl")));
    EXPECT_EQ(ReadBytes(dir.file("plain")), std::vector<char>({'x'}));
    // Nothing but the blocking folder is left in the blocked one.
    int entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir.file("blocked"))) {
        EXPECT_TRUE(e.is_directory()) << e.path();
        entries++;
    }
    EXPECT_EQ(entries, 1);
}

TEST(VariCodeFile, TheProcessWideTableIsBuiltOnceWhicheverThreadComesFirst)
{
    TempDir dir;
    // The variable is set before the threads start, because changing the environment while other
    // threads read it is a data race.
    ScopedEnv home("ORV_HOME", dir.path().c_str());
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++)
        threads.emplace_back([] { InitVariCode(); });
    // All threads must have finished before the shared table is read here without a lock.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(g_VariCode.m_tVariCode, Generated().m_tVariCode);
    EXPECT_EQ(g_VariCode.Index2Mbcs(1, 0), 'e');
    InitVariCode();
    EXPECT_EQ(g_VariCode.m_Max, 24448);
}
