// CVARICODE: the VariCode table of the PSK-type modes, extended beyond
// ASCII so that double-byte characters travel as single code words.
// 24448 entries of (bit count << 24) | word, by length and value; the first
// 128 with the ASCII order table give the published PSK31 VariCode. Maps
// character codes to table indexes and back (with the Japanese swaps that
// give kana and the common kanji leads shorter words), and holds the MFSK16
// VariCode. The table is kept in the file VariCode.tbl in the host
// program's folder (24448 little-endian 32-bit entries, 97 792 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CVARICODE
{
  public:
    static constexpr int kTableSize = 24448;
    static constexpr long kFileBytes = kTableSize * 4L;

    // Loads VariCode.tbl from the host folder, or generates and writes it.
    void Init();
    // Takes the host folder's file 'name' when it holds exactly the generated
    // table; returns 1 then, else 0 (the table is left as it was).
    int LoadBin(const char *name);
    // Generates n entries and writes them to the host folder's VariCode.tbl
    // (through a temporary file and a rename); a folder that cannot be
    // written keeps the table in memory only.
    void Create(int n);

    // Generation and the file reader and writer behind Create and LoadBin.
    void Generate(int n);
    bool ReadFile(const std::string &path);
    bool WriteFile(const std::string &path) const;

    // The entry of an index and its bit count; out of range: 0 with 1 bit.
    uint32_t Encode(int &bits, int index) const;
    // Index of a word (the low 24 bits of an entry), or -1.
    int Decode(uint32_t word) const;
    // Character code (a byte, or lead * 256 + trail) -> index; -1 for a
    // double-byte code with a trail below 0x40, 0 beyond the table.
    int Mbcs2Index(int code, int ja) const;
    // Index -> character code; 0 beyond the table.
    int Index2Mbcs(int index, int ja) const;

    // 16-bit MFSK entry of a byte (bit count << 12 | bits, 00 included).
    static int EncodeMFSK(unsigned char c);
    // Byte of an MFSK word (00 included), or -1.
    static int DecodeMFSK(int word);

    int m_TableMax = 0;                // table size
    int m_Max = 0;                     // used entries
    std::vector<uint32_t> m_tVariCode; // the table
    unsigned char m_tIndex2Ascii[128] = {};

  private:
    void BuildInverse();
};

// The process-wide table.
extern CVARICODE g_VariCode;
// Initialises g_VariCode once per process, whichever thread comes first;
// later calls return at once.
void InitVariCode();
// ASCII character (0..127) -> index of its VariCode word.
const unsigned char *VariCodeAsciiOrder();
