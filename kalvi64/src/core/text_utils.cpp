// Small text routines of the engine on 8-bit strings.
#include "core/text_utils.h"

#include <cstring>

#include "core/mbcs.h"

// Cuts, copies, clamps and searches 8-bit text. StrDlm writes terminators into the caller's buffer
// and hands back pointers into it, so that buffer must outlive the fields; StrDupe alone
// allocates. The two variables here steer only StrDlm.
int g_bNotJapanese = 1;
unsigned char g_CurrentCharset = 0;

void SetDirName(std::string &dir, const char *path)
{
    // The clear comes before path is read, so path must not point into dir itself.
    dir.clear();
    if (!path)
        return;
    const char *slash = std::strrchr(path, '/');
    if (slash)
        dir.assign(path, slash + 1);
}

// One pass that notes the outer quotes and stops behind the delimiter. For the list "a,b",c with
// its quotes, the comma at 2 is skipped as quoted, the one at 5 ends the field, t becomes a,b and
// the result points at c.
char *StrDlm(char *&t, char *p, char delim)
{
    const unsigned char d = static_cast<unsigned char>(delim);
    const unsigned char *lead = LeadByteTable(g_CurrentCharset);
    t = p;
    bool quoted = false;
    char *afterOpen = nullptr; // just after the first opening quote
    char *lastClose = nullptr; // the last closing quote
    while (*p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Testing p[1] keeps a lead byte at the very end from carrying p past the terminator.
        if (lead[c] && p[1]) {
            // A double-byte character never ends a field, except the
            // full-width blank in a Japanese list of any delimiter.
            if (d == 0xFF && !g_bNotJapanese && c == 0x81 && static_cast<unsigned char>(p[1]) == 0x40 &&
                !quoted) {
                *p = '\0';
                p += 2;
                break;
            }
            p += 2;
            continue;
        }
        if (c == '"') {
            if (quoted) {
                lastClose = p;
            } else if (!afterOpen) {
                afterOpen = p + 1;
            }
            quoted = !quoted;
            p++;
            continue;
        }
        if (!quoted) {
            const bool ends = d == 0xFF ? (c == ' ' || c == '/' || c == ',' || c == ';' || c == '.') : c == d;
            if (ends) {
                *p = '\0';
                p++;
                break;
            }
        }
        p++;
    }
    // The closing quote lies at p - 2 when a one-byte delimiter was passed, at p - 1 when the list
    // ended.
    if (afterOpen == t + 1 && lastClose && (lastClose == p - 1 || lastClose == p - 2)) {
        *lastClose = '\0';
        t = afterOpen;
    }
    return p;
}

char *StrDlm(char *&t, char *p)
{
    return StrDlm(t, p, ',');
}

char *SkipSpace(char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    return s;
}

char *StrDupe(const char *s)
{
    const size_t n = std::strlen(s);
    char *copy = new char[n + 1];
    std::memcpy(copy, s, n + 1);
    return copy;
}

void LimitInt(int *v, int lo, int hi)
{
    if (*v < lo)
        *v = lo;
    if (*v > hi)
        *v = hi;
}

void LimitDbl(double *v, double lo, double hi)
{
    if (*v < lo)
        *v = lo;
    if (*v > hi)
        *v = hi;
}

int FindStringTableStrictly(const char *const *table, const char *s, int n)
{
    for (int i = 0; i < n && table[i]; i++) {
        if (std::strcmp(table[i], s) == 0)
            return i;
    }
    return -1;
}

const char *GetEXT(const char *path)
{
    if (!path || !*path)
        return "";
    const char *dot = std::strrchr(path + 1, '.');
    return dot ? dot + 1 : path + std::strlen(path);
}

void OnWave() {}
