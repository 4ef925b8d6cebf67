/*
 * Builds the help and version texts and picks the one that the command line asks for. Nothing is
 * printed here: the caller gets the text, or no value when the start-up should go on.
 */
#include "mainwindow/program_options.h"

#include "logcore/app_info.h"

QString TextoAyudaPrograma()
{
    return QStringLiteral(
        "Uso: OrvDesktop [opciones]\n"
        "\n"
        "  --kalvi64                  abre la ventana de modos digitales y arranca su módem\n"
        "                             (como primera opción)\n"
        "  --ft8                      abre la ventana FT8/FT4 en cuanto hay un log cargado\n"
        "  --abrir NOMBRE             abre el log logs/NOMBRE.lbk al arrancar\n"
        "  --rol maestro|esclavo      con --abrir, activa el enlace de estaciones como\n"
        "                             maestro o esclavo\n"
        "  --envia-udp                marca \"Envía UDP (2334)\": cada QSO añadido sale en un\n"
        "                             datagrama ADIF\n"
        "  -h, --help                 muestra esta ayuda y termina\n"
        "  --version                  muestra la versión y termina\n"
        "\n"
        "La carpeta del programa es la del ejecutable, o la de la variable ORV_HOME.\n");
}

QString TextoVersionPrograma()
{
    // The separating space is added only with a version, so an empty one leaves just the name and
    // the line end.
    const QString version = GetAppVersion().trimmed();
    return NombreAplicacion() + (version.isEmpty() ? QString() : QLatin1Char(' ') + version) +
           QLatin1Char('\n');
}

std::optional<QString> RespuestaInformativa(const QStringList &args)
{
    // Matching is exact and case-sensitive, at any position: "--ft8 --version --help" gives the
    // version, and "--HELP" is passed over.
    for (const QString &a : args) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return TextoAyudaPrograma();
        if (a == QLatin1String("--version"))
            return TextoVersionPrograma();
    }
    return std::nullopt;
}
