// orvtool kalvi-varicode: writes the modem's VariCode table file exactly as
// the engine writes VariCode.tbl, then lists the words of the ASCII codes
// 0..127, one line "CODE INDEX BITS" each: the decimal code, the code index
// and the word as 0/1 text.
#include "verbs.h"

#include <cstdio>
#include <string>

#include "core/varicode.h"

namespace
{

int run(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "uso: orvtool kalvi-varicode FICHERO.tbl\n");
        return 2;
    }
    const std::string path = args[0].toStdString();
    CVARICODE vc;
    vc.Generate(CVARICODE::kTableSize);
    if (!vc.WriteFile(path)) {
        std::fprintf(stderr, "No se puede escribir %s\n", path.c_str());
        return 1;
    }
    for (int code = 0; code < 128; code++) {
        const int index = vc.Mbcs2Index(code, 0);
        int bits = 0;
        const uint32_t entry = vc.Encode(bits, index);
        std::string word;
        for (int b = bits - 1; b >= 0; b--)
            word += (entry >> b) & 1 ? '1' : '0';
        std::printf("%d %d %s\n", code, index, word.c_str());
    }
    return 0;
}

const OrvVerb reg("kalvi-varicode", "FICHERO.tbl", run);

} // namespace
