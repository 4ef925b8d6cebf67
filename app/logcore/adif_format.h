// The tagged-field form shared by every ADIF-style text the program writes:
// ADIF files, the UDP contact datagram, and the sync and API messages. One
// field is "<" tag ":" length ">" value " ", the length being the number of
// characters of the value, in decimal. A peer that reads these texts relies
// on exactly this form, so every writer goes through here.
#pragma once

#include <QString>
#include <QStringView>

// One field: "<" tag ":" length ">" value " ".
QString adif(const QString &tag, const QString &value);

// The same field appended to `out` without building a temporary (the
// exporters write hundreds of thousands of fields).
void AppendAdif(QString &out, QStringView tag, QStringView value);

// ADIF mode of a log mode: "MFSK" for "FT2" (compared ignoring case); any
// other mode comes back unchanged.
QString ModoADIF(const QString &modo);

// ADIF submode of a log mode: "FT2" for "FT2" (ignoring case), otherwise
// the empty text. Writers put a SUBMODE field only when this is not empty.
QString SubmodoADIF(const QString &modo);
