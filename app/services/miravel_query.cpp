/*
 * Fetches an XML document of reception reports with an external curl process, picks out the report
 * elements and shows the recent ones that pass a filter as plain text. DiagnosticoMiravel drives
 * it: RawQuery goes through CurlGet to RunProcessCapture and keeps the reply,
 * GetReceptionReportNodes turns that reply into records, and InformeMiravel filters and formats
 * them. When the query or the parsing fails, InformeErrorMiravel gets the reason and the kept
 * reply instead. It all runs on the calling thread, which waits for the process.
 */
#include "services/miravel_query.h"

#include "logcore/number_parse.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <memory>
#include <vector>

TForm57 *Form57 = nullptr;

namespace
{

QString &CurlDePrueba()
{
    static QString ruta;
    return ruta;
}

std::function<void(TForm57 *)> &HookMostrar()
{
    static std::function<void(TForm57 *)> h;
    return h;
}

struct RangoBanda {
    double desde, hasta; // kHz, inclusive
    const char *banda;
};
constexpr RangoBanda kBandas[] = {
    {3500, 4000, "80m"},   {5330, 5406, "60m"},   {7000, 7300, "40m"},    {10100, 10150, "30m"},
    {14000, 14350, "20m"}, {18068, 18168, "17m"}, {21000, 21450, "15m"},  {24890, 24990, "12m"},
    {28000, 29700, "10m"}, {50000, 54000, "6m"},  {144000, 148000, "2m"},
};

// A missing or non-numeric attribute becomes 0, which the later steps treat as no value: frequency
// 0 has no band, and time 0 lies before any present-day window.
qint64 AtributoNumero(const QXmlStreamAttributes &a, const char *nombre)
{
    bool ok = false;
    const qint64 v = a.value(QLatin1String(nombre)).toString().trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

// ------------------------------------------------------------ MiravelCurl

bool RunProcessCapture(const QString &programa, const QStringList &argumentos, QString &salida,
                       QString &error, int timeoutMs, qsizetype maximo)
{
    salida.clear();
    error.clear();
    QProcess p;
    p.setProgram(programa);
    p.setArguments(argumentos);
    // With the null device as input, a program that reads standard input meets its end at once
    // instead of waiting for the time-out.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(10000)) {
        error = QStringLiteral("No se pudo ejecutar: ") +
                (QStringList{programa} + argumentos).join(QLatin1Char(' '));
        return false;
    }
    // QProcess drains both pipes while it waits, so neither can fill up;
    // what the program prints is taken as it comes, up to the bound.
    QByteArray bytes;
    QElapsedTimer reloj;
    reloj.start();
    bool terminado = false, excedida = false;
    // Three things end the loop: the process has finished, the time is up, or the output has
    // passed the bound. Only the first sets `terminado`, so the other two both lead to the kill
    // below.
    while (!excedida) {
        if (p.state() == QProcess::NotRunning) {
            terminado = true;
            break;
        }
        const qint64 queda = timeoutMs - reloj.elapsed();
        if (queda <= 0)
            break;
        // Waits in slices of at most 200 ms, so the state and the clock are looked at again even
        // when nothing is printed; with 35000 ms allowed and 34900 gone, the last wait is 100 ms.
        p.waitForReadyRead(int(std::min<qint64>(queda, 200)));
        bytes += p.readAllStandardOutput();
        excedida = maximo > 0 && bytes.size() > maximo;
    }
    if (!terminado) {
        p.kill();
        p.waitForFinished(5000);
    }
    // Picks up what arrived between the last read and the end. After a time-out the partial output
    // is kept as well, so the caller can show it.
    if (!excedida)
        bytes += p.readAllStandardOutput();
    salida = QString::fromUtf8(bytes);
    const QString err = orv::FromCp1252(p.readAllStandardError());
    // Tested before `terminado`, which is also false here; the other order would report an
    // oversized answer as a time-out.
    if (excedida) {
        salida.clear();
        error = QStringLiteral("%1 dio una respuesta demasiado grande (más de %2 MB)")
                    .arg(QFileInfo(programa).fileName())
                    .arg(maximo / (1024 * 1024));
        return false;
    }
    if (!terminado) {
        error = QStringLiteral("%1 no respondió en %2 s")
                    .arg(QFileInfo(programa).fileName())
                    .arg(timeoutMs / 1000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit) {
        error = err.isEmpty()
                    ? QStringLiteral("%1 terminó de forma anormal").arg(QFileInfo(programa).fileName())
                    : err;
        return false;
    }
    // Warnings stay in `error` even when the run succeeds, so callers must go by the return value
    // and not by an empty `error`.
    if (!err.isEmpty())
        error = err;
    if (p.exitCode() != 0) {
        if (error.isEmpty())
            error = QStringLiteral("curl devolvió código %1").arg(p.exitCode());
        return false;
    }
    return true;
}

QString CurlPrograma()
{
    if (!CurlDePrueba().isEmpty())
        return CurlDePrueba();
    return QStandardPaths::findExecutable(QStringLiteral("curl"));
}

void SetCurlProgramaForTests(const QString &ruta)
{
    CurlDePrueba() = ruta;
}

bool CurlGet(const QString &url, QString &salida, QString &error)
{
    salida.clear();
    const QString curl = CurlPrograma();
    if (curl.isEmpty() || !QFileInfo::exists(curl)) {
        error = QStringLiteral("No se encuentra curl en el sistema (paquete curl).");
        return false;
    }
    // Characters a URL cannot carry as they are get percent-encoded.
    const QString codificada = QUrl(url.trimmed(), QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    // curl gets 30 s and the process (30 + 5) * 1000 = 35000 ms, so curl normally stops by itself
    // and the kill is the fallback. Since -s also silences curl's error messages, a failure
    // usually shows as its exit code.
    return RunProcessCapture(curl,
                             {QStringLiteral("-s"), QStringLiteral("--max-time"),
                              QString::number(kCurlTiempoMaximoS), QStringLiteral("--url"), codificada},
                             salida, error, (kCurlTiempoMaximoS + 5) * 1000, kRespuestaMaximaCurl);
}

// ------------------------------------------------------------ MiravelAPI

QString MiravelConsultaURL()
{
    const QString s = leekey(QString(), QStringLiteral("MiravelConsultaURL")).trimmed();
    return s.isEmpty() ? QStringLiteral("https://retrieve.pskreporter.info/query") : s;
}

TMiravelClient::TMiravelClient() : BaseURL(MiravelConsultaURL()) {}

bool TMiravelClient::RawQuery(QString &ErrorMessage)
{
    lastURL_ = BaseURL;
    QString salida, error;
    const bool ok = CurlGet(BaseURL, salida, error);
    // Stored before the result is looked at, so LastResponse never shows the reply of an earlier
    // query. ErrorMessage is left untouched on success, which drops any warnings curl printed.
    lastResponse_ = salida;
    if (!ok)
        ErrorMessage = error;
    return ok;
}

// Reads the text once, token by token, and copies each token into every report still open. A
// report inside another therefore appears in its own xml and in its parent's.
bool TMiravelClient::GetReceptionReportNodes(const QString &XMLText, QList<TReceptionReport> &List,
                                             QString *error)
{
    List.clear();
    QXmlStreamReader r(XMLText);
    // One writer per receptionReport still open (they may nest), each with
    // the element depth it began at.
    struct Captura {
        int indice = 0;
        int profundidad = 0;
        QString texto;
        QXmlStreamWriter w{&texto};
    };
    // Each Captura stays at a fixed address on the heap because its writer holds a pointer to its
    // own `texto`; growing the vector moves only the unique_ptrs.
    std::vector<std::unique_ptr<Captura>> abiertas;
    int profundidad = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++profundidad;
            if (r.name().compare(QLatin1String("receptionReport"), Qt::CaseInsensitive) == 0) {
                const QXmlStreamAttributes a = r.attributes();
                TReceptionReport rep;
                rep.mode = a.value(QLatin1String("mode")).toString();
                rep.flowStartSeconds = AtributoNumero(a, "flowStartSeconds");
                rep.frequency = AtributoNumero(a, "frequency");
                List.append(rep);
                auto c = std::make_unique<Captura>();
                c->indice = int(List.size()) - 1;
                c->profundidad = profundidad;
                abiertas.push_back(std::move(c));
            }
        }
        for (auto &c : abiertas)
            c->w.writeCurrentToken(r);
        if (r.isEndElement()) {
            // The depth is compared before it is lowered. For a report at depth 2 with a child at
            // depth 3, the child's end finds 3 against 2 and only lowers the depth; the report's
            // own end finds 2 and closes the capture.
            if (!abiertas.empty() && abiertas.back()->profundidad == profundidad) {
                List[abiertas.back()->indice].xml = abiertas.back()->texto;
                abiertas.pop_back();
            }
            --profundidad;
        }
    }
    // A reply cut short fails here too, and the reports already read are dropped so that no caller
    // takes a partial list for a whole one.
    if (r.hasError()) {
        if (error)
            *error = QStringLiteral("Respuesta que no es XML: %1 (línea %2)")
                         .arg(r.errorString())
                         .arg(r.lineNumber());
        List.clear();
        return false;
    }
    return true;
}

QString TMiravelClient::GetBandFromFrequencyHz(qint64 AFreqHz)
{
    if (AFreqHz <= 0)
        return {};
    // 14074000 Hz gives 14074.0 kHz and so "20m"; 14351000 Hz lies between two rows and gives an
    // empty text.
    const double khz = double(AFreqHz) / 1000.0;
    for (const RangoBanda &b : kBandas)
        if (khz >= b.desde && khz <= b.hasta)
            return QLatin1String(b.banda);
    return {};
}

qint64 TMiravelClient::DateTimeToUnixXE8(const QDateTime &ADateTime)
{
    // Only the written date and time count, whatever the zone: 1970-01-02 00:00:01.500 is 1 *
    // 86400 + 1.5 = 86401.5, and the tie goes to the even 86402.
    const qint64 dias = QDate(1970, 1, 1).daysTo(ADateTime.date());
    const double segundos = double(dias) * 86400.0 + ADateTime.time().msecsSinceStartOfDay() / 1000.0;
    return qint64(RoundHalfEven(segundos));
}

// ------------------------------------------------------------ diagnostic

QStringList InformeErrorMiravel(const QString &error, const QString &respuesta)
{
    return {QStringLiteral("ERROR en la consulta:"), error, QStringLiteral("--- LastResponse ---"),
            respuesta};
}

QStringList InformeMiravel(const TMiravelClient &cliente, const QList<TReceptionReport> &reportes,
                           const TFiltroMiravel &filtro, qint64 ahora)
{
    const qint64 desde = ahora - 60LL * filtro.periodoMin;
    QStringList l;
    l << QStringLiteral("URL consultada:") << cliente.LastURL() << QString()
      << QStringLiteral("Total <receptionReport> descargados (sin filtrar): %1").arg(reportes.size())
      << QStringLiteral("Filtro modo: mode contiene \"%1\"").arg(filtro.modo)
      << (filtro.banda.isEmpty() ? QStringLiteral("Filtro banda: (ninguno, todas las bandas)")
                                 : QStringLiteral("Filtro banda: %1").arg(filtro.banda))
      << QStringLiteral("Filtro tiempo: flowStartSeconds entre %1 y %2 (últimos %3 minutos)")
             .arg(desde)
             .arg(ahora)
             .arg(filtro.periodoMin)
      << QString() << QStringLiteral("Resultados <receptionReport> que CUMPLEN TODOS los filtros:")
      << QString(60, QLatin1Char('-'));
    int n = 0;
    for (const TReceptionReport &r : reportes) {
        if (r.flowStartSeconds < desde || r.flowStartSeconds > ahora)
            continue;
        if (!r.mode.contains(filtro.modo))
            continue;
        // A frequency outside the table has an empty band, so it is dropped when a band is asked
        // for and kept when none is.
        if (!filtro.banda.isEmpty() &&
            TMiravelClient::GetBandFromFrequencyHz(r.frequency).compare(filtro.banda, Qt::CaseInsensitive) !=
                0)
            continue;
        ++n;
        l << r.xml;
    }
    l << QString()
      << QStringLiteral(
             "Total <receptionReport> que cumplen (mode contiene \"%1\", banda \"%2\", últimos %3 min): %4")
             .arg(filtro.modo, filtro.banda)
             .arg(filtro.periodoMin)
             .arg(n);
    return l;
}

TForm57::TForm57(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form57"));
    setWindowTitle(QStringLiteral("Form57"));
    resize(536, 336);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QStringLiteral("Memo1"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Memo1);
}

void SetMostrarForm57ForTests(std::function<void(TForm57 *)> hook)
{
    HookMostrar() = std::move(hook);
}

void DiagnosticoMiravel(TForm57 *ventana)
{
    if (!ventana)
        ventana = Form57;
    if (!ventana)
        return;
    const TFiltroMiravel filtro;
    // The reports carry Unix (UTC) seconds: the window is taken in UTC.
    const qint64 ahora = TMiravelClient::DateTimeToUnixXE8(orv::NowUtc());
    // `ahora` is fixed before the query, so reports stamped while curl runs lie after it and are
    // left out.
    TMiravelClient cliente;
    QString error;
    QStringList lineas;
    QList<TReceptionReport> reportes;
    if (!cliente.RawQuery(error))
        lineas = InformeErrorMiravel(error, cliente.LastResponse());
    else if (!TMiravelClient::GetReceptionReportNodes(cliente.LastResponse(), reportes, &error))
        lineas = InformeErrorMiravel(error, cliente.LastResponse());
    else
        lineas = InformeMiravel(cliente, reportes, filtro, ahora);
    ventana->Memo1->setPlainText(lineas.join(QLatin1Char('\n')));
    if (HookMostrar())
        HookMostrar()(ventana);
    else
        ventana->exec();
}
