// Character tables and text routines shared by message packing and unpacking.
#include "message_text.h"

#include <cstdio>
#include <cstring>

namespace
{

// Converts characters to table values and back, and copies, trims, compares and reformats C
// strings. nchar and charn are inverse look-ups through one shared set of tables, and
// callsign_hash22 builds on nchar. Results go to the caller's buffer or are edited in place;
// nothing is allocated and no state is kept between calls.
struct TableDef {
    const char *chars;
    int size;
};

// Rows follow the order of the CharTable enumerators, because def uses the enumerator's value as
// the index.
constexpr TableDef kTables[] = {
    {" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?", 42}, {" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ/", 38},
    {" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 37},      {" ABCDEFGHIJKLMNOPQRSTUVWXYZ", 27},
    {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 36},       {"0123456789", 10},
};

const TableDef &def(CharTable t)
{
    return kTables[static_cast<int>(t)];
}

} // namespace

int nchar(char c, CharTable table)
{
    const TableDef &d = def(table);
    if (c == '\0')
        return -1;
    const char *p = static_cast<const char *>(std::memchr(d.chars, c, d.size));
    return p ? static_cast<int>(p - d.chars) : -1;
}

char charn(int v, CharTable table)
{
    const TableDef &d = def(table);
    return (v >= 0 && v < d.size) ? d.chars[v] : '_';
}

const char *copy_token(char *token, size_t size, const char *text, bool *cut)
{
    size_t n = 0;
    while (*text != '\0' && *text != ' ') {
        // One byte is held back for the NUL. With size 4, "ABCDE FG" stores "ABC", sets cut and
        // still returns the position of "FG". cut is never cleared here, so the caller sets it to
        // false first.
        if (n + 1 < size)
            token[n++] = *text;
        else if (cut)
            *cut = true;
        ++text;
    }
    std::memset(token + n, 0, size - n);
    while (*text == ' ')
        ++text;
    return text;
}

bool starts_with(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool ends_with(const char *text, const char *suffix)
{
    size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

char *trim_back(char *text, char c)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == c)
        text[--n] = '\0';
    return text;
}

char *trim(char *text)
{
    size_t start = 0;
    while (text[start] == ' ')
        ++start;
    if (start > 0)
        std::memmove(text, text + start, std::strlen(text + start) + 1);
    return trim_back(text, ' ');
}

char *trim_brackets(char *text)
{
    // The strlen(text) bytes from text + 1 are the remaining characters plus their NUL, so the
    // terminator moves along.
    if (text[0] == '<')
        std::memmove(text, text + 1, std::strlen(text));
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '>')
        text[n - 1] = '\0';
    return text;
}

static char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void to_upper(char *out, size_t size, const char *text)
{
    if (size == 0)
        return;
    size_t n = 0;
    for (; text[n] != '\0' && n + 1 < size; ++n)
        out[n] = upper(text[n]);
    out[n] = '\0';
}

void fmtmsg(char *out, size_t size, const char *text)
{
    if (size == 0)
        return;
    size_t n = 0;
    char last = '\0';
    for (; *text != '\0' && n + 1 < size; ++text) {
        // A skipped blank takes no room in out. last starts as NUL, so a leading run still leaves
        // one blank.
        if (*text == ' ' && last == ' ')
            continue;
        last = *text;
        out[n++] = upper(*text);
    }
    out[n] = '\0';
}

int dd_to_int(const char *text, int length)
{
    int i = 0;
    bool negative = false;
    if (length > 0 && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    int value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// printf counts the sign in the field width, so one is added when a sign will appear: width 2
// turns -5 into "-05" and, with full_sign, 5 into "+05".
char *int_to_dd(char *out, size_t size, int value, int width, bool full_sign)
{
    // Every digit is written, so a value wider than width is never garbled.
    std::snprintf(out, size, full_sign ? "%+0*d" : "%0*d", full_sign || value < 0 ? width + 1 : width, value);
    return out;
}

bool callsign_hash22(const char *callsign, uint32_t *h22)
{
    uint64_t n = 0;
    int len = 0;
    for (; len < 11 && callsign[len] != '\0'; ++len) {
        int j = nchar(callsign[len], CharTable::Callsign);
        if (j < 0)
            return false;
        n = n * 38 + static_cast<uint64_t>(j);
    }
    // Blank has value 0 in this table, so padding is just multiplying by 38. The hash product then
    // wraps modulo 2^64, and the shift by 42 keeps its top 22 bits.
    for (; len < 11; ++len)
        n *= 38;
    *h22 = static_cast<uint32_t>((n * 47055833459ull) >> 42);
    return true;
}
