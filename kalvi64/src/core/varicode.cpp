// CVARICODE: VariCode table, its file VariCode.tbl and the character maps.
#include "core/varicode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/host_folder.h"
#include "core/varicode_tables.h"

namespace
{

// Turns character codes into table indexes and code words, and back. Init fills the table from the
// file or generates it; Mbcs2Index then feeds Encode when sending, and Decode feeds Index2Mbcs
// when receiving. The lookups read the table without a lock, so it must be complete before they
// run and must not be regenerated while they do.
const char kTableFile[] = "VariCode.tbl";
constexpr int kFirstLead = 0x81; // first lead byte of the double-byte range

// Japanese mapping: kana and the kanji leads 0xE0..0xFE trade places with
// shorter words. Each range maps onto the other.
struct Swap {
    int a;
    int b;
    int count;
};
constexpr Swap kJaSwaps[] = {{128, 543, 84}, {212, 640, 87}, {6208, 18496, 5952}};

// The six ranges do not overlap, so a second call undoes the first and both mapping directions can
// share it: 129 gives 544, and 544 gives 129.
int JaSwap(int index)
{
    for (const Swap &s : kJaSwaps) {
        if (index >= s.a && index < s.a + s.count)
            return index - s.a + s.b;
        if (index >= s.b && index < s.b + s.count)
            return index - s.b + s.a;
    }
    return index;
}

bool WriteAll(int fd, const unsigned char *p, size_t n)
{
    while (n) {
        // write may take only part of the data, so the loop goes on from where it stopped; a
        // signal before any byte was written is simply retried.
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

CVARICODE g_VariCode;

const unsigned char *VariCodeAsciiOrder()
{
    return GetVariCodeStaticTables().asciiOrder;
}

void InitVariCode()
{
    static std::once_flag once;
    // A thread that arrives while the first is still in Init waits here, so it never sees a
    // half-built table.
    std::call_once(once, [] { g_VariCode.Init(); });
}

void CVARICODE::Init()
{
    if (!LoadBin(kTableFile))
        Create(kTableSize);
}

void CVARICODE::BuildInverse()
{
    const VariCodeStaticTables &t = GetVariCodeStaticTables();
    std::copy(std::begin(t.indexToAscii), std::end(t.indexToAscii), m_tIndex2Ascii);
}

void CVARICODE::Generate(int n)
{
    n = std::clamp(n, 2, kTableSize);
    m_tVariCode.assign(n, 0);
    GenerateVariCodeWords(m_tVariCode.data(), n);
    m_TableMax = n;
    m_Max = n;
    BuildInverse();
}

int CVARICODE::LoadBin(const char *name)
{
    const std::string folder = GetHostFolder();
    // The name is appended without a separator, so the folder must bring its own trailing '/'.
    return !folder.empty() && ReadFile(folder + name) ? 1 : 0;
}

bool CVARICODE::ReadFile(const std::string &path)
{
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return false;
    // The one spare byte exposes a file that is too long: it reads as kFileBytes + 1 and fails the
    // length test.
    std::vector<unsigned char> bytes(kFileBytes + 1);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
    // Only a whole file that holds exactly the generated table is taken: a
    // short, damaged or foreign file is never trusted.
    if (n != static_cast<size_t>(kFileBytes))
        return false;
    std::vector<uint32_t> expected(kTableSize);
    GenerateVariCodeWords(expected.data(), kTableSize);
    for (int i = 0; i < kTableSize; i++) {
        const unsigned char *b = bytes.data() + 4 * i;
        const uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        if (v != expected[i])
            return false;
    }
    // Members change only after every entry has matched, so a refused file leaves the previous
    // table intact.
    m_tVariCode = std::move(expected);
    m_TableMax = kTableSize;
    m_Max = kTableSize;
    BuildInverse();
    return true;
}

void CVARICODE::Create(int n)
{
    // Generated before any file work, so the table is usable even if the write fails.
    Generate(n);
    const std::string folder = GetHostFolder();
    if (!folder.empty())
        WriteFile(folder + kTableFile);
}

bool CVARICODE::WriteFile(const std::string &path) const
{
    std::vector<unsigned char> bytes(4 * static_cast<size_t>(m_Max));
    for (int i = 0; i < m_Max; i++) {
        const uint32_t v = m_tVariCode[i];
        unsigned char *b = bytes.data() + 4 * i;
        b[0] = static_cast<unsigned char>(v);
        b[1] = static_cast<unsigned char>(v >> 8);
        b[2] = static_cast<unsigned char>(v >> 16);
        b[3] = static_cast<unsigned char>(v >> 24);
    }
    // Written beside the target and renamed over it, so a program starting
    // at the same moment reads the old file or the whole new one.
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the X's in tmp with the real name, which the rename and unlink below need.
    // It creates the file for the owner only, hence the fchmod to 0644.
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // The data is synced before the rename, so that a crash does not leave the final name on
    // incomplete contents.
    bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    unlink(tmp.c_str());
    return false;
}

uint32_t CVARICODE::Encode(int &bits, int index) const
{
    if (index < 0 || index >= m_Max) {
        bits = 1;
        return 0;
    }
    const uint32_t entry = m_tVariCode[index];
    bits = static_cast<int>(entry >> 24);
    return entry;
}

// Binary search, which relies on the words rising with the index once the bit count is masked off.
// A word with bits above the low 24 matches nothing, and an empty table gives -1.
int CVARICODE::Decode(uint32_t word) const
{
    int lo = 0;
    int hi = m_Max - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const uint32_t w = m_tVariCode[mid] & 0x00ffffff;
        if (w == word)
            return mid;
        if (w < word)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int CVARICODE::Mbcs2Index(int code, int ja) const
{
    if (code < 0)
        return -1;
    int index = code;
    if (code >= kFirstLead * 256) {
        const int trail = code & 0xff;
        if (trail < 0x40)
            return -1;
        // Each lead byte covers 192 trails, 0x40 to 0xFF, and 0x8140 lands on 256, just after the
        // single bytes. 0x82A0 gives 192 + 160 + 192 = 544, which the Japanese swap shortens to
        // 129.
        index = ((code >> 8) - kFirstLead) * 192 + trail + 192;
    }
    if (index >= m_Max)
        return 0;
    if (index < 128)
        return VariCodeAsciiOrder()[index];
    return ja ? JaSwap(index) : index;
}

int CVARICODE::Index2Mbcs(int index, int ja) const
{
    // Folds the top range onto its swap partner, so both indexes of a pair give the same
    // character: 18496 becomes 6208, which JaSwap below turns back into 18496, code 0xE040.
    if (ja && index > 18495)
        index -= 12288;
    if (index < 0)
        return 0;
    if (index < 128)
        return m_tIndex2Ascii[index];
    if (index >= m_Max)
        return 0;
    if (ja)
        index = JaSwap(index);
    if (index < 256)
        return index;
    index -= 256;
    // Inverse of the formula in Mbcs2Index: 544 - 256 = 288 gives lead 0x81 + 1 and trail 0x40 +
    // 96, that is 0x82A0.
    return ((kFirstLead + index / 192) << 8) | (0x40 + index % 192);
}

int CVARICODE::EncodeMFSK(unsigned char c)
{
    const VariCodeStaticTables &t = GetVariCodeStaticTables();
    return t.mfsk[t.mfskPosition[c]];
}

// Searches the 256 entries by their low 12 bits, so mfsk must be sorted by word; mfskCharacter
// leads from the sorted position back to the byte, as mfskPosition does the other way in
// EncodeMFSK.
int CVARICODE::DecodeMFSK(int word)
{
    const VariCodeStaticTables &t = GetVariCodeStaticTables();
    int lo = 0;
    int hi = 255;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int w = t.mfsk[mid] & 0x0fff;
        if (w == word)
            return t.mfskCharacter[mid];
        if (w < word)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}
