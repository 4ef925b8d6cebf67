// What the DX cluster node sends and what the station sends back: the
// node's text cut into lines, its login question, the fixed-column spot
// line, the two band tables (the list's band filter and the band a spot is
// on), and the spot line of a logged contact.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One spot as the list shows it: every field but the comment without
// blanks, the comment as sent.
struct TDxSpot {
    QString indicativo; // spotted callsign
    QString hora;       // "hhmm" as sent
    QString frecuencia; // kHz as sent ("14025.0")
    QString comentario; // 30 characters
    QString spotter;
    bool operator==(const TDxSpot &) const = default;
};

// Cuts a spot line "DX de SPOTTER:   14025.0  CALL  comment  1234Z" at its
// fixed columns (1-based: spotter from 7 to the first ":", frequency 18
// for 9, callsign 27 for 12, comment 40 for 30, time 71 for 4). False for
// a line that does not begin with "DX DE" in any letter case, whose ":"
// after the spotter is missing or reaches into the frequency, or whose
// frequency column holds no positive number.
bool ParseDxSpotLine(const QString &linea, TDxSpot *spot);

// True when the text begins with "LOGIN" in any letter case: the node asks
// who is connecting.
bool EsPeticionLogin(const QString &texto);
// The answer: user, CR LF, password, CR LF, in Windows-1252.
QByteArray RespuestaLogin(const QString &usuario, const QString &clave);

// The node's byte stream cut into lines: a line ends at LF (a CR before it
// is dropped), wherever the reads happened to split the stream. Text is
// Windows-1252.
class TDxLineSplitter
{
  public:
    // Adds one read; the lines it completed, in order.
    QStringList Feed(const QByteArray &bytes);
    // Text after the last line end (a prompt waiting for an answer).
    QString Pending() const;
    void DropPending() { pending_.clear(); }
    // A line longer than this without a line end is thrown away.
    static constexpr int kMaxLine = 4096;

  private:
    QByteArray pending_;
};

// The band filter list and its test: item 0 "TODAS" (and any item outside
// the list) lets every spot through; items 1 to 14 only spots whose
// frequency, read as kHz, lies in the item's range. A frequency that is
// not a number passes only "TODAS".
const QStringList &BandasFiltroCluster();
const QStringList &ModosFiltroCluster();
bool PasaFiltroBanda(int item, const QString &khz);

// The band a spot's kHz text is on, for the worked-on-band mark and the
// entry panel; empty outside every band (and for a text that is no
// number).
QString BandOfKhz(const QString &khz);

// The spot line a logged contact sends to the cluster:
// "DX 14074.0 EA1XYZ TU QSO. 73 by Orv Desktop" CR LF (kHz with one
// decimal).
QString LineaSpotAlta(qint64 hz, const QString &indicativo);
