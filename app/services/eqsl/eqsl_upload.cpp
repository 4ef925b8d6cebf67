/*
 * Sends one contact of the log book to eQSL or MyeQSL by HTTPS GET and marks its row once the
 * service accepts it. A prepare step checks the settings and the row, then packs the URL and the
 * contact's identifying cells into a TEnvioGET. The GET runs off the UI thread and its reply is
 * handed back there, where the row is looked up again by those cells because the grid may have
 * changed meanwhile. An eQSL reply is judged by its accepted count or the word "Duplicate". A
 * MyeQSL reply must equal the code sent with the request, which Memo2Change tests while the host
 * shows the reply.
 */
#include "services/eqsl/eqsl_upload.h"

#include "logcore/adif_format.h"
#include "logcore/log_grid.h"
#include "platform/modal.h"
#include "platform/orv_logs.h"
#include "platform/ui_thread.h"
#include "services/eqsl/eqsl_host.h"
#include "services/eqsl/myeqsl.h"
#include "services/service_worker.h"

#include <QApplication>
#include <QInputDialog>
#include <QRandomGenerator>

// Row of the last upload prepared or answered. Marking does not rely on it: the row to mark is
// found from the TEnvioGET of the reply.
int FilaEnvioQSL = 0;
// Code of the last MyeQSL upload prepared. Each TEnvioGET carries its own copy, and replies are
// compared with that copy, so a later upload that changes this one does not disturb an earlier
// reply.
QString CodigoEnvioMyeQSL;

namespace
{

// The MyeQSL reply being applied: Memo2Change compares with its code.
std::optional<TEnvioGET> g_respuestaMyeQSL;

// Used when an eQSL upload is given an empty comment; MyeQSL falls back to the comment stored with
// its account instead.
const QString kComentarioFila = QStringLiteral("Thank You for this QSO, 73");

// Row 0 and the last row are not contacts, so a grid of 5 rows has contacts in rows 1 to 3. With 2
// rows or fewer no row passes.
bool EsFilaContacto(const TStringGrid &g, int fila)
{
    return fila >= 1 && fila <= g.RowCount() - 2;
}

// One field as the upload writes it: a blank, then "<TAG:len>value".
QString Campo(const QString &tag, const QString &valor)
{
    // The value goes in with the last arg(), so a "%1" typed in a comment is not taken for a
    // placeholder. For example, BAND with "40m" gives " <BAND:3>40m".
    return QStringLiteral(" <%1:%2>%3").arg(tag).arg(valor.size()).arg(valor);
}

QString Sin(QString s, QChar c)
{
    s.remove(c);
    return s;
}

// Copies the four cells by which MismoContacto recognises the contact later. The caller still has
// to fill in the destination, the URL and, for MyeQSL, the code.
TEnvioGET EnvioDeFila(const TStringGrid &g, int cual)
{
    TEnvioGET e;
    e.cual = cual;
    e.numeral = g.Cells(kColNumeral, cual);
    e.indicativo = g.Cells(kColDistintivo, cual);
    e.hora = g.Cells(kColUtc, cual);
    e.fecha = g.Cells(kColFecha, cual);
    return e;
}

// The comparison is exact, with no trimming or case folding: if one of the four cells is edited
// while the request is under way, the row no longer matches.
bool MismoContacto(const TStringGrid &g, int fila, const TEnvioGET &e)
{
    return g.Cells(kColNumeral, fila) == e.numeral && g.Cells(kColDistintivo, fila) == e.indicativo &&
           g.Cells(kColUtc, fila) == e.hora && g.Cells(kColFecha, fila) == e.fecha;
}

// Column 17 := "Y", column 16 := "Digital", and the log book saved.
void MarcarEnviada(EqslHost &host, TStringGrid &g, int fila)
{
    g.SetCell(kColEqslEn, fila, QStringLiteral("Y"));
    g.SetCell(kColQslVia, fila, QStringLiteral("Digital"));
    // A failed save is only traced; the two cells keep their new values in the grid.
    QString error;
    if (!host.GuardarLog(&error))
        TrazaEQSL(QStringLiteral("No se pudo guardar el libro: ") + error);
}

bool EsDigito(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString Primeros200(const QString &s)
{
    return s.left(200);
}

} // namespace

// Builds the one-record ADIF text that eQSL imports, with the account in its first fields. Slashes
// and colons are stripped from date and time, so "2024/03/09" and "14:05" go out as "20240309" and
// "1405".
QString RegistroEQSL(const QString &usuario, const QString &clave, const TStringGrid &g, int fila,
                     const QString &comentario)
{
    const QString modo = g.Cells(kColModo, fila);
    QString r = QStringLiteral("upload <adIF_ver:5>2.1.9");
    r += Campo(QStringLiteral("EQSL_USER"), usuario);
    r += Campo(QStringLiteral("EQSL_PSWD"), clave);
    r += Campo(QStringLiteral("PROGRAMID"), QStringLiteral("Orv Desktop"));
    r += Campo(QStringLiteral("BAND"), g.Cells(kColBanda, fila));
    r += Campo(QStringLiteral("CALL"), g.Cells(kColDistintivo, fila));
    r += Campo(QStringLiteral("MODE"), ModoADIF(modo));
    // The log's single mode may stand for an ADIF mode plus a submode; SUBMODE is written only
    // when there is one.
    const QString submodo = SubmodoADIF(modo);
    if (!submodo.isEmpty())
        r += Campo(QStringLiteral("SUBMODE"), submodo);
    r += Campo(QStringLiteral("QSO_DATE"), Sin(g.Cells(kColFecha, fila), QLatin1Char('/')));
    r += Campo(QStringLiteral("TIME_ON"), Sin(g.Cells(kColUtc, fila), QLatin1Char(':')));
    r += Campo(QStringLiteral("RST_SENT"), g.Cells(kColRstE, fila));
    r += Campo(QStringLiteral("QSLMSG"), comentario);
    r += QStringLiteral(" <EOR>");
    return r;
}

// The whole record is encoded as one query value, since its blanks, "<" and any "&" in the comment
// would otherwise break the URL.
QString UrlSubidaEQSL(const QString &base, const QString &registro)
{
    return base + QStringLiteral("/qslcard/importADIF.cfm?ADIFdata=") + UrlEncode(registro);
}

// Reads the number before the first "out of". In "Result: 12 out of 15" the scan steps back from
// the blank to the 2, then on to the 1, and returns 12. Without that phrase, or with no digit
// before it, the result is 0, which callers take as nothing accepted.
int AceptadosEQSL(const QString &respuesta)
{
    const qsizetype p = respuesta.indexOf(QLatin1String("out of"));
    if (p < 0)
        return 0;
    qsizetype i = p - 1;
    while (i >= 0 && !EsDigito(respuesta.at(i)))
        --i;
    if (i < 0)
        return 0;
    qsizetype inicio = i;
    while (inicio > 0 && EsDigito(respuesta.at(inicio - 1)))
        --inicio;
    // Only ASCII digits make the number; a run too long for an int is not a
    // count eQSL writes.
    bool ok = false;
    const int n = respuesta.mid(inicio, i - inicio + 1).toInt(&ok);
    return ok ? n : 0;
}

// Takes at most 300 characters from "Error:" on and ends them at the first tag or line break. The
// order of the three cuts does not matter, as each one only shortens what the previous left. Empty
// when the reply has no "Error:".
QString TextoErrorEQSL(const QString &respuesta)
{
    const qsizetype p = respuesta.indexOf(QLatin1String("Error:"));
    if (p < 0)
        return QString();
    QString t = respuesta.mid(p, 300);
    for (const QChar corte : {QLatin1Char('<'), QLatin1Char('\r'), QLatin1Char('\n')}) {
        const qsizetype c = t.indexOf(corte);
        if (c >= 0)
            t.truncate(c);
    }
    return t.trimmed();
}

// The texts are matched with exact case anywhere in the reply. A match makes ResultadoEnvioQSL
// open the account settings rather than report a plain error.
bool CredencialesEQSLRechazadas(const QString &respuesta)
{
    for (const char *m : {"No match on eQSL_User", "Missing eQSL_User", "Missing eQSL_Pswd",
                          "Multiple accounts match eQSL_User"})
        if (respuesta.contains(QLatin1String(m)))
            return true;
    return false;
}

// Each value is encoded on its own, so an "&" or "=" inside a comment cannot start a new
// parameter. The mode goes as the log has it, without the ADIF conversion used for eQSL.
QString UrlSubidaMyeQSL(const QString &base, const QString &usuario, const QString &token,
                        const QString &codigo, const TStringGrid &g, int fila, const QString &comentario)
{
    const QList<std::pair<const char *, QString>> pares = {
        {"c", usuario},
        {"s", token},
        {"fc", codigo},
        {"in", g.Cells(kColDistintivo, fila)},
        {"da", Sin(g.Cells(kColFecha, fila), QLatin1Char('/'))},
        {"ut", Sin(g.Cells(kColUtc, fila), QLatin1Char(':'))},
        {"fr", g.Cells(kColFrecuencia, fila)},
        {"mo", g.Cells(kColModo, fila)},
        {"rs", g.Cells(kColRstE, fila)},
        {"co", comentario},
    };
    QString q;
    for (const auto &[clave, valor] : pares) {
        if (!q.isEmpty())
            q += QLatin1Char('&');
        q += QLatin1String(clave) + QLatin1Char('=') + UrlEncode(valor);
    }
    return base + QStringLiteral("/remote/addqso2.php?") + q;
}

// Tries the original row first, so that among identical contacts the one actually sent wins. If it
// moved, say from row 5 to 6 after an insertion above, the scan finds it from the top; -1 means it
// was deleted or edited.
int FilaDeEnvio(const TStringGrid &g, const TEnvioGET &envio)
{
    if (EsFilaContacto(g, envio.cual) && MismoContacto(g, envio.cual, envio))
        return envio.cual;
    for (int r = 1; r <= g.RowCount() - 2; ++r)
        if (MismoContacto(g, r, envio))
            return r;
    return -1;
}

// ---- The worker ----------------------------------------------------------------

TEnvioGETThread::TEnvioGETThread(TEnvioGET envio) : envio_(std::move(envio)) {}

// The object must come from new, and the caller must not touch it after this call, because the
// worker deletes it.
void TEnvioGETThread::Start()
{
    LanzarHiloServicio([this] {
        // The request is copied before the delete; from there on only locals are used, and Execute
        // must not touch any member.
        const TEnvioGET envio = envio_;
        delete this;
        QString respuesta, error;
        Execute(envio, respuesta, error);
        orv::RunOnUiThreadAndWait([envio, respuesta, error] {
            // Exceptions are stopped inside the UI call, so a failure while showing the reply ends
            // as a trace line.
            try {
                ResultadoEnvioQSL(envio, respuesta, error);
            } catch (const std::exception &e) {
                TrazaEQSL(QStringLiteral("Excepcion al actualizar la interfaz: ") +
                          QString::fromLocal8Bit(e.what()));
            } catch (...) {
                TrazaEQSL(QStringLiteral("Excepcion al actualizar la interfaz: desconocida"));
            }
        });
    });
}

// On success LError stays empty and LRespuesta holds the body. On a transport failure or a bad
// HTTP status LError says why.
void TEnvioGETThread::Execute(const TEnvioGET &envio, QString &LRespuesta, QString &LError)
{
    LRespuesta.clear();
    LError.clear();
    TrazaEQSLRutina(QStringLiteral("GET iniciado"));
    HttpsOpciones op;
    op.timeoutMs = 15000;
    // Replaces the options as a whole, so the timeout has to be passed again.
    if (envio.destino == kDestinoMyeQSL)
        op = OpcionesMyeQSL(15000);
    const HttpsRespuesta r = HttpsGet(envio.url, op);
    if (!r.ok)
        LError = r.error.isEmpty() ? QStringLiteral("sin respuesta") : r.error;
    else if (!StatusCorrecto(r.status)) {
        // The server's reason phrase to the log, its meaning to the operator.
        TrazaEQSL(QStringLiteral("HTTP %1 %2").arg(r.status).arg(r.razon).trimmed());
        LError = QStringLiteral("HTTP %1: %2").arg(r.status).arg(TextoEstadoHttpEspanol(r.status));
    } else
        LRespuesta = TextoDeRespuesta(r.cuerpo);
    TrazaEQSL(QStringLiteral("GET terminado. Error=") + LError);
    // The reply panel shows this text. It can never equal a MyeQSL code, which is all digits, so a
    // failed request marks nothing.
    if (!LError.isEmpty())
        LRespuesta = QStringLiteral("ERROR: ") + LError;
}

void EnviarGetEnSegundoPlano(const TEnvioGET &envio)
{
    TrazaEQSLRutina(
        QStringLiteral("Hilo GET creado (destino=%1, fila=%2)").arg(envio.destino).arg(envio.cual));
    (new TEnvioGETThread(envio))->Start();
}

// ---- The two uploads ---------------------------------------------------------

std::optional<TEnvioGET> PrepararEnvioEQSL(int cual, QString comentario)
{
    EqslHost *host = AnfitrionEqsl();
    if (!host)
        return std::nullopt;
    const TAccesoServicio acceso = AccesoEQSL();
    const bool configurado = !acceso.usuario.trimmed().isEmpty() && !acceso.clave.trimmed().isEmpty();
    TrazaEQSLRutina(QStringLiteral("EnviarleeQSL1Proc fila=%1 configurado=%2")
                        .arg(cual)
                        .arg(configurado ? QStringLiteral("True") : QStringLiteral("False")));
    // The settings are checked before the connection, and the row last; each refusal returns
    // nullopt, so no request is started.
    if (!configurado) {
        TrazaEQSL(QStringLiteral("Sin credenciales de eQSL configuradas"));
        host->EstadoPanel(3, QStringLiteral("eQSL: sin configurar"));
        host->MostrarServiciosExternosEQSL();
        return std::nullopt;
    }
    if (!host->HayInternet()) {
        TrazaEQSL(QStringLiteral("Sin conexion a Internet"));
        host->EstadoPanel(3, QStringLiteral("eQSL: sin conexión"));
        return std::nullopt;
    }
    const TStringGrid *g = host->RejillaLog();
    if (!g || !EsFilaContacto(*g, cual)) {
        TrazaEQSL(QStringLiteral("Fila fuera de rango: %1").arg(cual));
        return std::nullopt;
    }
    if (comentario.isEmpty())
        comentario = kComentarioFila;
    FilaEnvioQSL = cual;
    TrazaEQSLRutina(
        QStringLiteral("Datos: user=%1 passlen=%2 call=%3 fecha=%4 utc=%5 banda=%6 modo=%7 rst=%8")
            .arg(acceso.usuario)
            .arg(acceso.clave.size())
            .arg(g->Cells(kColDistintivo, cual), g->Cells(kColFecha, cual), g->Cells(kColUtc, cual),
                 g->Cells(kColBanda, cual), g->Cells(kColModo, cual), g->Cells(kColRstE, cual)));
    TEnvioGET envio = EnvioDeFila(*g, cual);
    envio.destino = kDestinoEQSL;
    envio.url = UrlSubidaEQSL(EQSLUrl(), RegistroEQSL(acceso.usuario, acceso.clave, *g, cual, comentario));
    return envio;
}

std::optional<TEnvioGET> PrepararEnvioMyeQSL(int cual, QString comentario)
{
    EqslHost *host = AnfitrionEqsl();
    if (!host)
        return std::nullopt;
    // Without a token nothing is sent in either case; the option only decides whether the services
    // dialog opens.
    if (TokenMyeQSL.isEmpty()) {
        if (!host->OpcionEnviarMyeQSL())
            host->MostrarDialogoServicios();
        return std::nullopt;
    }
    const QString base = MyeQSLUrl();
    const TStringGrid *g = host->RejillaLog();
    if (base.isEmpty() || !g || !EsFilaContacto(*g, cual)) {
        TrazaEQSLRutina(QStringLiteral("MyeQSL: nada que enviar en la fila %1").arg(cual));
        return std::nullopt;
    }
    const TAccesoServicio acceso = AccesoMyeQSL();
    // A comment passed by the caller skips the dialog. Accepting the dialog with an empty text
    // sends an empty comment.
    if (comentario.isEmpty()) {
        comentario = acceso.comentario;
        // Only where windows can be shown; Cancel keeps the default.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QInputDialog caja(host->Ventana());
            caja.setWindowTitle(QStringLiteral("Enviar QSL en MyeQSL"));
            caja.setLabelText(QStringLiteral("Escribe el comentario para la QSL"));
            caja.setTextValue(comentario);
            if (MostrarModal(&caja) == QDialog::Accepted)
                comentario = caja.textValue();
        }
    }
    FilaEnvioQSL = cual;
    // A number from 0 to 99999 without padding, such as "42". It travels as "fc", and the contact
    // is marked only if the reply is exactly this text.
    CodigoEnvioMyeQSL = QString::number(QRandomGenerator::global()->bounded(100000));
    TEnvioGET envio = EnvioDeFila(*g, cual);
    envio.destino = kDestinoMyeQSL;
    envio.codigo = CodigoEnvioMyeQSL;
    envio.url = UrlSubidaMyeQSL(base, acceso.usuario, TokenMyeQSL, envio.codigo, *g, cual, comentario);
    return envio;
}

void EnviarleeQSL1Proc(int cual, const QString &comentario)
{
    if (const auto envio = PrepararEnvioEQSL(cual, comentario)) {
        TrazaEQSLRutina(QStringLiteral("Lanzo peticion eQSL de la fila %1").arg(cual));
        EnviarGetEnSegundoPlano(*envio);
    }
}

void EnviarLeMYEQSL(int cual, const QString &comentario)
{
    if (const auto envio = PrepararEnvioMyeQSL(cual, comentario))
        EnviarGetEnSegundoPlano(*envio);
}

// ---- The replies ---------------------------------------------------------------

void ResultadoEnvioQSL(const TEnvioGET &envio, const QString &Respuesta, const QString &Error)
{
    TrazaEQSLRutina(QStringLiteral("ResultadoEnvioQSL destino=%1 fila=%2 error=%3")
                        .arg(envio.destino)
                        .arg(envio.cual)
                        .arg(Error));
    FilaEnvioQSL = envio.cual;
    EqslHost *host = AnfitrionEqsl();
    if (!host)
        return;
    const bool myeqsl = envio.destino != kDestinoEQSL;
    if (myeqsl) {
        g_respuestaMyeQSL = envio;
        host->PonerRespuestaMyeQSL(Respuesta);
        g_respuestaMyeQSL.reset();
    } else {
        host->PonerRespuestaEQSL(Respuesta);
    }
    if (!Error.isEmpty()) {
        TrazaEQSL(QStringLiteral("Fallo de red: ") + Error);
        host->EstadoPanel(3, myeqsl ? QStringLiteral("MyeQSL: sin conexión")
                                    : QStringLiteral("eQSL: sin conexión"));
        return;
    }
    if (myeqsl) {
        TrazaEQSLRutina(QStringLiteral("Respuesta MyeQSL: ") + Primeros200(Respuesta));
        return;
    }

    const int n = AceptadosEQSL(Respuesta);
    TrazaEQSLRutina(QStringLiteral("Respuesta eQSL (%1): ").arg(n) + Primeros200(Respuesta));
    if (n > 0 || Respuesta.contains(QLatin1String("Duplicate"))) {
        TStringGrid *g = host->RejillaLog();
        const int fila = g ? FilaDeEnvio(*g, envio) : -1;
        QString indicativo;
        if (fila >= 1) {
            MarcarEnviada(*host, *g, fila);
            indicativo = g->Cells(kColDistintivo, fila).trimmed();
            TrazaEQSLRutina(QStringLiteral("Marcada Y en la fila %1").arg(fila));
        } else {
            TrazaEQSL(QStringLiteral("Fila fuera de rango: %1").arg(envio.cual));
        }
        if (n <= 0)
            host->EstadoPanel(3, QStringLiteral("eQSL: duplicado"));
        else if (indicativo.isEmpty())
            host->EstadoPanel(3, QStringLiteral("eQSL: enviado"));
        else
            host->EstadoPanel(3, QStringLiteral("eQSL: enviado a ") + indicativo);
        host->AvisoEQSLAnadido();
        return;
    }
    TrazaEQSL(QStringLiteral("eQSL no confirma: ") + TextoErrorEQSL(Respuesta));
    if (CredencialesEQSLRechazadas(Respuesta)) {
        TrazaEQSL(QStringLiteral("Credenciales de eQSL rechazadas: abro Servicios externos"));
        host->EstadoPanel(3, QStringLiteral("eQSL: credenciales incorrectas"));
        host->MostrarServiciosExternosEQSL();
    } else {
        host->EstadoPanel(3, QStringLiteral("eQSL: error"));
    }
}

void Memo2Change(const QString &texto)
{
    if (!g_respuestaMyeQSL || texto != g_respuestaMyeQSL->codigo)
        return;
    const TEnvioGET envio = *g_respuestaMyeQSL;
    g_respuestaMyeQSL.reset();
    EqslHost *host = AnfitrionEqsl();
    if (!host)
        return;
    host->AvisoMyeQSLEnviada();
    TStringGrid *g = host->RejillaLog();
    const int fila = g ? FilaDeEnvio(*g, envio) : -1;
    if (fila >= 1)
        MarcarEnviada(*host, *g, fila);
    else
        TrazaEQSL(QStringLiteral("Fila fuera de rango: %1").arg(envio.cual));
}
