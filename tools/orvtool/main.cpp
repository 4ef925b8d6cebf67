#include "verbs.h"

#include "logcore/book_lock.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{

struct Entry {
    std::string usage;
    OrvVerb::Fn fn;
    bool ventanas = false;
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

OrvVerb::OrvVerb(const char *name, const char *usage, Fn fn, bool ventanas)
{
    registry()[name] = Entry{usage, std::move(fn), ventanas};
}

int main(int argc, char **argv)
{
    const auto verbo = argc > 1 ? registry().find(argv[1]) : registry().end();
    std::unique_ptr<QCoreApplication> app;
    if (verbo != registry().end() && verbo->second.ventanas) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args = app->arguments();
    if (args.size() < 2)
        return usage();
    const auto it = registry().find(args.at(1).toStdString());
    if (it == registry().end())
        return usage();
    // A verb that writes a book holds it as the program holds the book it
    // opens: one that no lock can guard is refused, as the program refuses
    // to open it.
    ExigirRetencionParaEscribir(true);
    return it->second.fn(args.mid(2));
}
