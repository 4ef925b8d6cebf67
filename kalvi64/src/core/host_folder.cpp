// The host program's folder: ORV_HOME, else the executable's folder.
#include "core/host_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/text_utils.h"

// Takes a non-empty ORV_HOME as it stands, or else resolves /proc/self/exe, giving an empty string
// when that fails.
std::string GetHostFolder()
{
    const char *home = std::getenv("ORV_HOME");
    if (home && *home) {
        std::string dir = home;
        if (dir.back() != '/')
            dir += '/';
        return dir;
    }
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return std::string();
        // readlink truncates silently and adds no terminator, so a result that fills the buffer is
        // retried at twice the size.
        if (static_cast<size_t>(n) < buf.size()) {
            buf[n] = '\0';
            break;
        }
        buf.resize(buf.size() * 2);
    }
    std::string dir;
    SetDirName(dir, buf.data());
    return dir;
}
