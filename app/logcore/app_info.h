// What the program says about itself wherever it signs something (window
// titles, exported files, reception reports, the about box): its name, its
// version and its club's web site and e-mail address.
#pragma once

#include <QString>

// "Orv Desktop 64".
QString NombreAplicacion();
// The program's version as " major.minor.release.build" (leading blank),
// or the empty text when the build carries no version.
QString GetAppVersion();
// The same rule for a given version text ("0.1.0" gives " 0.1.0.0").
QString TextoVersion(const QString &version);

// The club's web site and e-mail address (config.ini "ClubWeb" and
// "ClubEmail"; empty when not configured).
QString WebDelClub();
QString CorreoDelClub();
