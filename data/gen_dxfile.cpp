// Builds dxfile.dat, the entity and prefix table the program reads, from
// the country file cty.csv (Debian package hamradio-files).
//
// cty.csv has one entity per line: primary prefix, name, DXCC number,
// continent, CQ zone, ITU zone, latitude, longitude (positive west), time
// offset (hours to add to local time to obtain UTC) and the prefix list,
// blank-separated and closed by ";". A prefix may carry its own CQ zone
// "(n)", ITU zone "[n]", position "<lat/lon>", continent "{cc}" and time
// offset "~h~". Entries starting with "=" are whole callsigns.
//
// dxfile.dat gets one line per prefix:
//   name:cq:itu:continent:lat:lon:offset:dxcc:prefix;
// with the prefix's own values where it has them. Left out, because the
// lookup matches only the first five characters of a call as a prefix:
// whole-callsign entries (they would wrongly match longer calls), prefixes
// longer than five characters (never reached), and the entities whose
// primary prefix starts with "*" (WAE/CQ areas such as Sicily, which are
// no DXCC entities and repeat the number of their parent).
//
// Usage: orv_gen_dxfile cty.csv dxfile.dat

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Entity {
    std::string name, dxcc, cont, cq, itu, lat, lon, offset;
};

std::vector<std::string> SplitFields(const std::string &line, size_t count)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (out.size() + 1 < count) {
        const size_t comma = line.find(',', pos);
        if (comma == std::string::npos)
            break;
        out.push_back(line.substr(pos, comma - pos));
        pos = comma + 1;
    }
    out.push_back(line.substr(pos));
    return out;
}

// The separators of dxfile.dat must not appear inside a field.
std::string Clean(std::string s)
{
    for (char &c : s)
        if (c == ':' || c == ';' || c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return s;
}

// Takes the text between `open` and `close` out of the token; true when it
// was there.
bool TakeModifier(std::string &token, char open, char close, std::string &value)
{
    const size_t a = token.find(open);
    if (a == std::string::npos)
        return false;
    const size_t b = token.find(close, a + 1);
    if (b == std::string::npos)
        return false;
    value = token.substr(a + 1, b - a - 1);
    token.erase(a, b - a + 1);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s cty.csv dxfile.dat\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "No se puede leer %s\n", argv[1]);
        return 1;
    }
    std::ostringstream out;
    std::string line;
    int lineNo = 0, rows = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::vector<std::string> f = SplitFields(line, 10);
        if (f.size() != 10) {
            std::fprintf(stderr, "%s:%d: linea sin los 10 campos\n", argv[1], lineNo);
            return 1;
        }
        if (!f[0].empty() && f[0][0] == '*')
            continue;
        const Entity e{Clean(f[1]), f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
        std::string list = f[9];
        const size_t semi = list.find(';');
        if (semi != std::string::npos)
            list.erase(semi);
        std::istringstream tokens(list);
        std::string token;
        while (tokens >> token) {
            if (token[0] == '=')
                continue;
            Entity p = e;
            std::string pos;
            TakeModifier(token, '(', ')', p.cq);
            TakeModifier(token, '[', ']', p.itu);
            TakeModifier(token, '{', '}', p.cont);
            TakeModifier(token, '~', '~', p.offset);
            if (TakeModifier(token, '<', '>', pos)) {
                const size_t slash = pos.find('/');
                if (slash != std::string::npos) {
                    p.lat = pos.substr(0, slash);
                    p.lon = pos.substr(slash + 1);
                }
            }
            if (token.empty() || token.size() > 5)
                continue;
            out << p.name << ':' << Clean(p.cq) << ':' << Clean(p.itu) << ':' << Clean(p.cont) << ':'
                << Clean(p.lat) << ':' << Clean(p.lon) << ':' << Clean(p.offset) << ':' << Clean(p.dxcc)
                << ':' << Clean(token) << ";\r\n";
            ++rows;
        }
    }
    if (rows == 0) {
        std::fprintf(stderr, "%s no tiene prefijos\n", argv[1]);
        return 1;
    }
    // Written aside and renamed, so an interrupted build never leaves half
    // a table next to the program.
    const std::string target = argv[2];
    const std::string temp = target + ".tmp";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        o << out.str();
        o.flush();
        if (!o) {
            std::fprintf(stderr, "No se puede escribir %s\n", temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "No se puede escribir %s\n", target.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
