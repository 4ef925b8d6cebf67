// Where the program keeps its files: config.ini, logs/, the reference
// tables and the diagnostic logs all sit "next to the program".
#pragma once

#include <QString>

namespace orv
{

// The program's folder with a trailing '/'. The ORV_HOME environment
// variable overrides the executable's folder (tests give every case a
// folder of its own).
QString ProgramFolder();

// ProgramFolder() + name.
QString ProgramFile(const QString &name);

// A file that ships with the program (reference tables and other read-only
// data): the one in ProgramFolder() when it is there, else the one beside
// the executable, so a program folder of its own (ORV_HOME) still finds the
// shipped tables without copies.
QString ShippedFile(const QString &name);

} // namespace orv
