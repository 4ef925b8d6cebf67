// The README is where a newcomer learns which orvtool verbs and program
// options there are; a name it gives that the tools do not know sends the
// reader into an error.
#include "orv_test.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace
{

// Checks the README against the tools themselves: the verbs it names against the usage text of the
// real orvtool, and the program options against string literals in the sources under app. Names
// are collected with regular expressions and the unknown ones gathered in a list, so a single
// failure shows them all. A file that cannot be read comes back as empty text, which is why the
// tests first require the README to have content.
QString Leer(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The verbs orvtool lists when run without arguments.
QSet<QString> VerbosDeOrvtool()
{
    QProcess p;
    p.start(QStringLiteral(DOCS_ORVTOOL), {});
    // The outcome is not checked here: if the program fails to start or prints nothing, the set
    // stays empty and the calling test stops at its own assertion.
    p.waitForFinished(30000);
    // Joins both streams, so it does not matter on which one the usage is printed.
    const QString uso = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
    QSet<QString> verbos;
    // Multiline mode lets the anchor match at every line of the usage. The blanks before the name
    // are required, so a line like "  orvtool cq-call" gives cq-call, while one that starts at the
    // margin is passed over.
    const QRegularExpression linea(QStringLiteral("^\\s+orvtool ([a-z0-9-]+)"),
                                   QRegularExpression::MultilineOption);
    for (auto it = linea.globalMatch(uso); it.hasNext();)
        verbos.insert(it.next().captured(1));
    return verbos;
}

// Every text the program's own code compares its arguments with.
QString FuentesDelPrograma()
{
    QString todo;
    // Takes in subfolders but only .cpp files; an option named solely in a header would count as
    // unknown.
    QDirIterator it(orvtest::SourceDir() + QStringLiteral("/app"), {QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        todo += Leer(it.next());
    return todo;
}

} // namespace

TEST(Readme, EveryOrvtoolVerbItNamesExists)
{
    const QString readme = Leer(orvtest::SourceDir() + QStringLiteral("/README.md"));
    ASSERT_FALSE(readme.isEmpty());
    const QSet<QString> verbos = VerbosDeOrvtool();
    ASSERT_FALSE(verbos.isEmpty()) << "orvtool listed no verbs";

    QStringList desconocidos;
    int nombrados = 0;
    // A hyphen counts only between two parts of a name, so a dash that merely follows a verb in
    // the prose is not taken as part of it.
    const QRegularExpression nombre(QStringLiteral("orvtool ([a-z][a-z0-9]*(?:-[a-z0-9]+)*)"));
    for (auto it = nombre.globalMatch(readme); it.hasNext();) {
        const QString v = it.next().captured(1);
        ++nombrados;
        if (!verbos.contains(v))
            desconocidos << v;
    }
    // Without this count the test would pass with nothing checked if the README changed its
    // wording and the pattern stopped matching.
    EXPECT_GT(nombrados, 0) << "the README names no orvtool verb";
    EXPECT_TRUE(desconocidos.isEmpty())
        << "verbs orvtool does not have: " << desconocidos.join(u' ').toStdString();
}

TEST(Readme, EveryProgramOptionItNamesIsReadByTheProgram)
{
    const QString readme = Leer(orvtest::SourceDir() + QStringLiteral("/README.md"));
    ASSERT_FALSE(readme.isEmpty());
    const QString fuentes = FuentesDelPrograma();

    // Options are written `OrvDesktop --opcion ...` in the README.
    QStringList desconocidas;
    int nombradas = 0;
    // Reads only code spans that begin with the program's name. The arguments are optional, so the
    // bare name also matches and simply adds no options.
    const QRegularExpression opcion(QStringLiteral("`OrvDesktop((?: [^`]*)?)`"));
    const QRegularExpression guion(QStringLiteral("(--[a-z0-9][a-z0-9-]*)"));
    for (auto it = opcion.globalMatch(readme); it.hasNext();) {
        const QString args = it.next().captured(1);
        // One command can carry several options, so each is taken from the captured arguments in
        // turn.
        for (auto g = guion.globalMatch(args); g.hasNext();) {
            const QString o = g.next().captured(1);
            ++nombradas;
            // The quotes are part of the search: without them a longer option that begins with the
            // same letters would make a shorter, unknown one look present.
            if (!fuentes.contains(QLatin1Char('"') + o + QLatin1Char('"')))
                desconocidas << o;
        }
    }
    EXPECT_GT(nombradas, 0) << "the README names no program option";
    EXPECT_TRUE(desconocidas.isEmpty())
        << "options the program does not read: " << desconocidas.join(u' ').toStdString();
}
