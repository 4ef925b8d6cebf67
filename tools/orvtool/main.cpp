#include "verbs.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Entry {
    std::string usage;
    OrvVerb::Fn fn;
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

OrvVerb::OrvVerb(const char *name, const char *usage, Fn fn)
{
    registry()[name] = Entry{usage, std::move(fn)};
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2)
        return usage();
    const auto it = registry().find(args.at(1).toStdString());
    if (it == registry().end())
        return usage();
    return it->second.fn(args.mid(2));
}
