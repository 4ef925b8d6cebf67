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

// ADIF mode of a log mode, as ADIF 3.1 names it: the wider mode of a log
// mode that is an ADIF submode ("MFSK" for "FT4" and "FT2", "PSK" for
// "PSK31", "SSB" for "USB"; compared ignoring case); any other mode comes
// back unchanged ("FT8", "SSB", "PSK").
QString ModoADIF(const QString &modo);

// ADIF submode of a log mode: the mode itself, in upper case, when it is an
// ADIF submode ("FT4" for "ft4"), otherwise the empty text. Writers put a
// SUBMODE field only when this is not empty, so SUBMODE, where present,
// and otherwise MODE is always the log's mode.
QString SubmodoADIF(const QString &modo);

// FREQ of an ADIF field: the digits of a frequency text (MHz or kHz, any
// decimal separator) without leading zeros, with the decimal point put
// after as many digits as the band's frequencies in MHz have before it
// ("7,042" or "7042" on "40M" give "7.042"; the band is compared ignoring
// case). No digits give "0". A band outside the table gives the text as it
// stands: no digit count is known for it.
QString FormatAdifFreq(const QString &band, const QString &freq);
