// The options that only ask the program about itself ("--help", "-h",
// "--version"): they are answered on the standard output before anything
// else runs, so no window, no display and no file of the program folder is
// touched (no config.ini, no node identity, no logs).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The text printed for "--help" and "-h".
QString TextoAyudaPrograma();
// The line printed for "--version": the program's name and version.
QString TextoVersionPrograma();

// When `args` (without the program's name) hold one of those options, the
// text to print; the first of them decides. Nothing otherwise.
std::optional<QString> RespuestaInformativa(const QStringList &args);
