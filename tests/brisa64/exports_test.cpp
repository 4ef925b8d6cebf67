// Both shared libraries loaded at run time and bound by name, as the
// program does: what each exports, and that both builds transmit alike.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "brisa64.h"

namespace
{

// Exported by both libraries. The comparison below is for equality, so a new export must be added
// here or to kFullOnly.
const std::set<std::string> kCommonExports = {
    "ft8d_sample_rate", "ft8d_create", "ft8d_destroy",     "ft8d_reset",   "ft8d_process",
    "ft8d_decode",      "ft8d_encode", "ft8d_encode_free", "ft8d_version",
};
const std::set<std::string> kFullOnly = {"ft8d_encode_nonstd", "ft8d_set_sic"};

// Owns one dlopen handle for its lifetime. Function pointers taken from bind, and decoder handles
// made through them, must not be used after the object is gone, since the destructor may unload
// the code.
class Library
{
  public:
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps the
    // symbols out of the global scope, which matters because both libraries define the same names.
    explicit Library(const char *path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle_)
            dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    // Gives null for a name the library lacks. Check loaded() first: with glibc a null handle
    // means RTLD_DEFAULT, and dlsym would search the whole program instead.
    template <typename F> F bind(const char *name) const { return reinterpret_cast<F>(dlsym(handle_, name)); }

  private:
    void *handle_;
};

// Names of the defined dynamic symbols of a shared library.
std::set<std::string> DefinedDynamicSymbols(const std::string &path)
{
    std::set<std::string> names;
    // The options limit the listing to dynamic symbols the library itself defines, so imports from
    // other libraries do not appear. The quotes keep a path with blanks in one piece.
    const std::string cmd = std::string(NM_PROGRAM) + " -D --defined-only '" + path + "'";
    FILE *pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // The symbol name is the last field of a line, after address and type, so the text behind
        // the last blank is enough.
        const size_t last = s.rfind(' ');
        if (last != std::string::npos)
            names.insert(s.substr(last + 1));
    }
    pclose(pipe);
    return names;
}

std::vector<int16_t> EncodeWith(const Library &lib, const char *msg, int protocol)
{
    auto encode = lib.bind<ft8d_encode_fn>("ft8d_encode");
    // Exactly the length of an FT8 transmission; the shorter FT4 one is trimmed to its 60480
    // samples.
    std::vector<int16_t> out(151680);
    const int32_t n = encode(msg, protocol, out.data(), static_cast<int32_t>(out.size()), 1234);
    out.resize(n > 0 ? n : 0);
    return out;
}

} // namespace

TEST(SharedLibraries, ExportExactlyTheirFunctions)
{
    std::set<std::string> full = kCommonExports;
    full.insert(kFullOnly.begin(), kFullOnly.end());
    // Set equality fails for a missing function and also for an internal symbol that leaks out. If
    // nm cannot be started the set is empty and the check fails as well.
    EXPECT_EQ(DefinedDynamicSymbols(BRISA64_LIBRARY), full);
    EXPECT_EQ(DefinedDynamicSymbols(BRISA64X_LIBRARY), kCommonExports);
}

TEST(SharedLibraries, BindByName)
{
    Library full(BRISA64_LIBRARY), deep(BRISA64X_LIBRARY);
    ASSERT_TRUE(full.loaded()) << dlerror();
    ASSERT_TRUE(deep.loaded()) << dlerror();
    for (const std::string &name : kCommonExports) {
        EXPECT_NE(full.bind<void *>(name.c_str()), nullptr) << name;
        EXPECT_NE(deep.bind<void *>(name.c_str()), nullptr) << name;
    }
    // The same names must be present in one library and absent from the other.
    for (const std::string &name : kFullOnly) {
        EXPECT_NE(full.bind<void *>(name.c_str()), nullptr) << name;
        EXPECT_EQ(deep.bind<void *>(name.c_str()), nullptr) << name;
    }
    EXPECT_STREQ(full.bind<ft8d_version_fn>("ft8d_version")(), "Brisa64 FT8/FT4 codec + Orv wrapper 1.0");
    EXPECT_STREQ(deep.bind<ft8d_version_fn>("ft8d_version")(), "Brisa64 FT8/FT4 codec + Orv wrapper 1.0");
    EXPECT_EQ(full.bind<ft8d_set_sic_fn>("ft8d_set_sic")(5), 1);
}

TEST(SharedLibraries, BothBuildsTransmitAlike)
{
    Library full(BRISA64_LIBRARY), deep(BRISA64X_LIBRARY);
    ASSERT_TRUE(full.loaded() && deep.loaded());
    for (const char *msg : {"CQ EA1ABC IN73", "PJ4/K1ABC EA1ABC RR73", "TNX 73 GL"}) {
        for (int protocol : {0, 1}) {
            SCOPED_TRACE(testing::Message() << msg << " protocol " << protocol);
            const auto a = EncodeWith(full, msg, protocol);
            // The length is checked first, because two refused texts would give two empty vectors
            // that compare equal.
            ASSERT_EQ(a.size(), protocol ? 151680u : 60480u);
            EXPECT_EQ(a, EncodeWith(deep, msg, protocol));
        }
    }
}

TEST(SharedLibraries, DeepHandleCountsItsSlot)
{
    Library deep(BRISA64X_LIBRARY);
    ASSERT_TRUE(deep.loaded());
    auto create = deep.bind<ft8d_create_fn>("ft8d_create");
    auto process = deep.bind<ft8d_process_fn>("ft8d_process");
    auto decode = deep.bind<ft8d_decode_fn>("ft8d_decode");
    auto destroy = deep.bind<ft8d_destroy_fn>("ft8d_destroy");
    ft8d_decoder *h = create(0);
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> audio(90000);
    // A whole FT4 slot in one call: 90000 / 576 gives 156 full blocks.
    EXPECT_EQ(process(h, audio.data(), static_cast<int32_t>(audio.size())), 156);
    char buf[16] = "junk";
    // Silence yields no lines, yet the buffer must become an empty string in place of its old
    // content.
    EXPECT_EQ(decode(h, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // Must run while deep is still in scope, since destroy points into that library.
    destroy(h);
}
