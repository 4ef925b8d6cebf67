/*
 * Loads the codec library beside the program (any second argument picks libBrisa64x.so), renders
 * ten signals from 400 to 2470 Hz in one slot, then decodes and prints them; a failed load or
 * render returns 1.
 */
#include "ftsim.h"
#include <cstdio>
int main(int argc, char **argv)
{
    ftsim::Codec c; std::string err;
    if (!c.Load(ftsim::ExecutableFolder() + (argc > 2 ? "/libBrisa64x.so" : "/libBrisa64.so"), &err)) { puts(err.c_str()); return 1; }
    bool ft8 = argc > 1 ? argv[1][0] == '8' : true;
    ftsim::Slot s; s.ft8 = ft8; s.seed = 5;
    for (int i = 0; i < 10; ++i) s.signals.push_back({"Q1ABC Q9XY" + std::string(1, 'A' + i) + " FN42", 0.0f, 0.1f * i, 400.0f + 230 * i});
    std::vector<int16_t> a;
    if (!ftsim::RenderSlot(s, c.encode, a, &err)) { puts(err.c_str()); return 1; }
    int n; std::string out = ftsim::DecodeAudio(c, ft8, a, &n);
    printf("%d lines\n%s", n, out.c_str());
}
