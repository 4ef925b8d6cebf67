#include "verbs.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Entry {
    std::string usage;
    OrvVerb::Fn fn;
    bool gui = false;
};

std::map<std::string, Entry> &registry()
{
    static std::map<std::string, Entry> verbs;
    return verbs;
}

int usage()
{
    std::fprintf(stderr, "uso: orvtool VERBO [ARGUMENTOS]\n");
    for (const auto &[name, e] : registry())
        std::fprintf(stderr, "  orvtool %s %s\n", name.c_str(), e.usage.c_str());
    return 2;
}

} // namespace

OrvVerb::OrvVerb(const char *name, const char *usage, Fn fn, bool gui)
{
    registry()[name] = Entry{usage, std::move(fn), gui};
}

int main(int argc, char **argv)
{
    const auto it = argc >= 2 ? registry().find(argv[1]) : registry().end();
    if (it != registry().end() && it->second.gui) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return it->second.fn(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    if (it == registry().end())
        return usage();
    return it->second.fn(app.arguments().mid(2));
}
