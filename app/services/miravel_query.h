// The reception-report retrieval query: the PSK Reporter service answers an
// HTTPS GET with an XML document of reception reports. The system's curl
// fetches it (an argument list, never a shell line, and a time limit); the
// client keeps the last URL and reply, finds the receptionReport elements
// and names bands the way the service's query does. The diagnostic lists
// the FT8 reports of the last minute in the plain text window TForm57.
//
// The query URL is the config.ini setting MiravelConsultaURL (the public
// service by default).
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPlainTextEdit;

// ------------------------------------------------------------ MiravelCurl

// Runs a program with its arguments, no shell, and captures what it writes
// on standard output (as UTF-8, the service's XML) and standard error. True
// when it ran and ended with exit code 0. Errors: it cannot be started
// ("No se pudo ejecutar: ..."), it did not end within timeoutMs (it is
// killed), its standard output went past `maximo` bytes (it is killed: "...
// dio una respuesta demasiado grande (más de N MB)"), or its exit code with
// nothing on standard error ("curl devolvió código N").
bool RunProcessCapture(const QString &programa, const QStringList &argumentos, QString &salida,
                       QString &error, int timeoutMs, qsizetype maximo = 0);
// The largest answer the reception-report query takes: far more reports
// than one query returns.
constexpr qsizetype kRespuestaMaximaCurl = qsizetype(16) * 1024 * 1024;
// curl, silent, with a time limit and kRespuestaMaximaCurl, on the URL
// (percent-encoded where it needs to be).
bool CurlGet(const QString &url, QString &salida, QString &error);
// The curl program: the system's, found on PATH. Tests give another (an
// empty text restores the system's).
QString CurlPrograma();
void SetCurlProgramaForTests(const QString &ruta);
// Seconds curl is given for a whole query.
constexpr int kCurlTiempoMaximoS = 30;

// ------------------------------------------------------------ MiravelAPI

// One receptionReport element: its attributes and its XML text.
struct TReceptionReport {
    QString mode;
    qint64 flowStartSeconds = 0;
    qint64 frequency = 0;
    QString xml;
};

class TMiravelClient
{
  public:
    TMiravelClient();

    // The URL fetched, query string included; the setting by default.
    QString BaseURL;
    // The client's name; curl is not told it.
    QString UserAgent = QStringLiteral("OrvDesktop-MiravelClient");
    QString LastURL() const { return lastURL_; }
    // What the last query printed, also after a failure.
    QString LastResponse() const { return lastResponse_; }

    // Fetches BaseURL; false with the reason in ErrorMessage.
    bool RawQuery(QString &ErrorMessage);

    // Every receptionReport element of the document (any depth, any letter
    // case, document order, parents before children). False, with the
    // parser's reason, for text that is not well-formed XML.
    static bool GetReceptionReportNodes(const QString &XMLText, QList<TReceptionReport> &List,
                                        QString *error = nullptr);
    // The query's own band names ("20m"...), empty outside them.
    static QString GetBandFromFrequencyHz(qint64 AFreqHz);
    // Seconds from 1970-01-01 00:00 to the date and time as written (no
    // zone conversion), rounded to the nearest second, ties to even.
    static qint64 DateTimeToUnixXE8(const QDateTime &ADateTime);

  private:
    QString lastURL_;
    QString lastResponse_;
};

// The default query URL and the setting that replaces it.
QString MiravelConsultaURL();

// ------------------------------------------------------------ diagnostic

// The filters of the diagnostic.
struct TFiltroMiravel {
    QString modo = QStringLiteral("FT8");
    QString banda;
    int periodoMin = 1;
};

// The diagnostic's text for a query that succeeded: the header, the
// reports that pass every filter (flowStartSeconds within the last
// periodoMin minutes before `ahora`, both ends included; mode containing
// the mode filter; band equal to the band filter when one is given) and the
// summary.
QStringList InformeMiravel(const TMiravelClient &cliente, const QList<TReceptionReport> &reportes,
                           const TFiltroMiravel &filtro, qint64 ahora);
// The text for a query that failed.
QStringList InformeErrorMiravel(const QString &error, const QString &respuesta);

// The output window "Form57": one memo filling it.
class TForm57 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm57(QWidget *parent = nullptr);
    QPlainTextEdit *Memo1 = nullptr;
};

extern TForm57 *Form57;

// The diagnostic (the digital modes window's hidden Button8): one query of
// the FT8 reports of the last minute, listed in `ventana` (Form57 when
// null), shown modally.
void DiagnosticoMiravel(TForm57 *ventana = nullptr);
// Tests show the window through a hook instead of a modal loop.
void SetMostrarForm57ForTests(std::function<void(TForm57 *)> hook);
