/*
 * Talks to the QRZ and HamQTH callbooks over HTTPS and keeps what that needs: stored credentials,
 * one session text per service and the last known network state. Requests pass through one helper
 * that turns transport, status and decoding failures into a result record. Logins and validations
 * share one routine each, steered by a small per-service description, while lookups leave judging
 * the reply to the caller. Sessions and log throttle stamps live in one process-wide object behind
 * two separate mutexes. A login returns its session without storing it, so the caller has to put
 * it in the store before other threads can use it.
 */
#include "services/callbook/callbook_api.h"

#include "platform/credentials.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "platform/ui_thread.h"
#include "services/https/https_request.h"

#include <QByteArray>
#include <QNetworkInformation>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <atomic>
#include <mutex>

namespace
{

// These names serve both the reading and the saving of credentials. Changing one leaves values
// that are already stored under the old name unread.
const QString kQRZUser = QStringLiteral("QRZUser");
const QString kQRZPass = QStringLiteral("QRZPass");
const QString kHamUser = QStringLiteral("HamQTHUser");
const QString kHamPass = QStringLiteral("HamQTHPass");

// The two timeouts are in milliseconds. The login one also limits validations, through Validar,
// and the raw HamQTH login request.
constexpr int kTimeoutLogin = 8100;
constexpr int kTimeoutEtiqueta = 8000;
constexpr unsigned kIntervaloTraza = 300;
// Length limits for the reply text copied into a log line, applied after the session has been
// masked.
constexpr int kCorteLogin = 200;
constexpr int kCorteValidacion = 160;

// The stores and the throttle stamps outlive every worker: they are never
// destroyed, so a lookup still running while the program ends finds them.
struct Estado {
    // claves guards the two session texts and trazas the two throttle stamps. They are separate so
    // that a thread writing to the log does not hold up one that reads a session.
    std::mutex claves;
    QString claveQRZ, claveHamQTH;
    std::mutex trazas;
    uint32_t trazaQRZ = 0, trazaHamQTH = 0;
};
Estado &E()
{
    // A local static is initialised once even when several threads arrive together, so the first
    // caller may be a worker.
    static Estado *e = new Estado;
    return *e;
}

// -1: follow the system; 0 offline; 1 online.
std::atomic<int> g_forzado{-1};
// The system's last answer (a QNetworkInformation reachability value), kept
// here by the UI thread so that workers read it without touching the
// object; -1 while nobody follows the system.
std::atomic<int> g_alcance{-1};

// Each service has a stamp of its own, so frequent QRZ messages cannot silence those of HamQTH.
// The lock is held through the log call because that call works on the shared stamp.
void Traza(bool qrz, const QString &texto)
{
    Estado &e = E();
    std::lock_guard<std::mutex> lock(e.trazas);
    LogThrottled(texto, qrz ? e.trazaQRZ : e.trazaHamQTH, kIntervaloTraza);
}

QString Base(const QString &clave, const QString &defecto)
{
    QString url = leekey(RutaConfig(), clave).trimmed();
    if (url.isEmpty())
        url = defecto;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Reads a password for any thread, but with a side effect on the UI thread, where config.ini may
// be rewritten. On a worker the password comes from the store as it stands.
QString Clave(const QString &nombre)
{
    // Moving a clear password out of config.ini rewrites the file: only the
    // UI thread does it, so it never races another write of the settings.
    if (orv::IsUiThread())
        orv::MigrarSecretoDeConfig(nombre);
    return orv::LeeSecreto(nombre);
}

// Failures are sorted in the order they can happen: transport, HTTP status, then decoding. Both
// the first and the last are reported as "ErrorRed", so a caller that needs to tell them apart has
// only mensaje to go by.
TRespuestaCallbook Get(const QString &url, int timeoutMs)
{
    TRespuestaCallbook r;
    HttpsOpciones op;
    op.timeoutMs = timeoutMs;
    const HttpsRespuesta h = HttpsEnviar(QStringLiteral("GET"), url, QString(), QString(), QByteArray(), op);
    // Checked before the status, because a transfer that broke off may already carry a status
    // code. That code is then used only to word the message.
    if (!h.ok) {
        r.clase = QStringLiteral("ErrorRed");
        // What failed (a time-out, a reply past its bound), in Spanish.
        r.mensaje = !h.error.isEmpty() ? h.error
                    : h.status > 0     ? QStringLiteral("respuesta incompleta (HTTP %1)").arg(h.status)
                                       : QStringLiteral("sin respuesta");
        return r;
    }
    if (!StatusCorrecto(h.status)) {
        r.clase = QStringLiteral("ErrorHTTP");
        r.mensaje = QStringLiteral("HTTP %1: %2").arg(h.status).arg(TextoEstadoHttpEspanol(h.status));
        return r;
    }
    // On failure the decoder writes its reason straight into r.mensaje, and r.ok keeps its initial
    // false.
    if (!TextoRespuestaCallbook(h.cuerpo, &r.texto, &r.mensaje)) {
        r.clase = QStringLiteral("ErrorRed");
        return r;
    }
    r.ok = true;
    return r;
}

// What differs between the services in Login and Validar: qrz picks the throttle stamp and the
// form of the login address, prefijo opens each log line, etiquetaSesion is the reply tag that
// holds the session, and rotuloLargo labels its length in the log.
struct Servicio {
    bool qrz;
    QString prefijo;
    QString etiquetaSesion;
    QString rotuloLargo;
};

const Servicio &ServicioQRZ()
{
    static const Servicio s{true, QStringLiteral("QRZ: "), QStringLiteral("Key"), QStringLiteral("keylen=")};
    return s;
}
const Servicio &ServicioHamQTH()
{
    static const Servicio s{false, QStringLiteral("HamQTH: "), QStringLiteral("session_id"),
                            QStringLiteral("idlen=")};
    return s;
}

// Common login. Blank credentials give the empty text and everything that goes wrong gives
// "error". That word has 5 characters, one below kLargoMinimoSesion, so EsSesion refuses both
// results. Making the failure word longer would let it pass for a session.
QString Login(const Servicio &s, const QString &usuario, const QString &clave)
{
    if (usuario.trimmed().isEmpty() || clave.trimmed().isEmpty())
        return QString();
    Traza(s.qrz, s.prefijo + QStringLiteral("intento (") + CurrentThreadLabel() +
                     QStringLiteral(") usuario=") + usuario);
    const QString fallo = QStringLiteral("error");
    // Tested after the attempt is traced, so a login tried offline can still show up in the log.
    if (!IsInternetConnected())
        return fallo;
    const QString url = s.qrz ? QRZXmlUrl() + QStringLiteral("/xml/current/?username=") + UrlEncode(usuario) +
                                    QStringLiteral("&password=") + UrlEncode(clave)
                              : HamQTHXmlUrl() + QStringLiteral("/xml.php?u=") + UrlEncode(usuario) +
                                    QStringLiteral("&p=") + UrlEncode(clave);
    const TRespuestaCallbook r = Get(url, kTimeoutLogin);
    if (!r.ok) {
        Traza(s.qrz, s.prefijo + QStringLiteral("excepcion [") + r.clase + QStringLiteral("] ") + r.mensaje);
        return fallo;
    }
    // The length written is that of the whole unmasked reply, while the text beside it is masked
    // first and then cut.
    Traza(s.qrz, s.prefijo + QStringLiteral("respuesta ") + QString::number(r.texto.size()) +
                     QStringLiteral(": ") + TruncateWithEllipsis(EnmascararSesion(r.texto), kCorteLogin));
    // A reply that arrived well but has no session tag, such as a refused password, ends as
    // "error" just like a network failure. Only the length of the session is logged.
    const QString sesion = ValorEtiquetaCallbook(r.texto, s.etiquetaSesion);
    Traza(s.qrz, s.prefijo + s.rotuloLargo + QString::number(sesion.size()));
    return sesion.isEmpty() ? fallo : sesion;
}

// Common validation by literal text search. valido is looked for first, so it wins if a reply
// holds both texts. A failed request or a reply with neither text gives 0, which lets callers keep
// a session that was not actually refused.
int Validar(const Servicio &s, const QString &url, const QString &valido, const QString &invalido)
{
    const TRespuestaCallbook r = Get(url, kTimeoutLogin);
    if (!r.ok) {
        Traza(s.qrz, s.prefijo + QStringLiteral("validacion excepcion [") + r.clase + QStringLiteral("] ") +
                         r.mensaje);
        return 0;
    }
    Traza(s.qrz, s.prefijo + QStringLiteral("validacion ") + QString::number(r.texto.size()) +
                     QStringLiteral(": ") +
                     TruncateWithEllipsis(EnmascararSesion(r.texto), kCorteValidacion));
    if (r.texto.contains(valido))
        return 1;
    if (r.texto.contains(invalido))
        return 2;
    return 0;
}

} // namespace

// ---- Credentials --------------------------------------------------------------

QString ConfigIniPath()
{
    return orv::ProgramFile(QStringLiteral("config.ini"));
}

QString ReadCredential(const QString &clave, const QString &defecto)
{
    const QString v = leekey(ConfigIniPath(), clave);
    return v.isEmpty() ? defecto : v;
}

QString GetQRZUser()
{
    return ReadCredential(kQRZUser);
}

QString GetQRZPass()
{
    return Clave(kQRZPass);
}

QString GetHamQTHUser()
{
    return ReadCredential(kHamUser);
}

QString GetHamQTHPass()
{
    return Clave(kHamPass);
}

bool HasQRZCredentials()
{
    // On the UI thread this check can trigger the password migration in Clave, so it is more than
    // a plain read there.
    return !GetQRZUser().trimmed().isEmpty() && !GetQRZPass().trimmed().isEmpty();
}

bool HasHamQTHCredentials()
{
    return !GetHamQTHUser().trimmed().isEmpty() && !GetHamQTHPass().trimmed().isEmpty();
}

bool GrabaCredencialesQRZ(const QString &usuario, const QString &clave)
{
    // The user name is written first and its result kept aside, so the password is stored even
    // when that write fails. The result is true only when both writes succeeded.
    const bool usuarioGuardado = grabakey(RutaConfig(), kQRZUser, usuario);
    return orv::GrabaSecreto(kQRZPass, clave) && usuarioGuardado;
}

bool GrabaCredencialesHamQTH(const QString &usuario, const QString &clave)
{
    const bool usuarioGuardado = grabakey(RutaConfig(), kHamUser, usuario);
    return orv::GrabaSecreto(kHamPass, clave) && usuarioGuardado;
}

// ---- Session stores ---------------------------------------------------------------

QString ClaveQRZ()
{
    // The returned copy is built before the lock is released. Reading here and setting later are
    // two separate locked steps, so another thread may replace the session in between.
    std::lock_guard<std::mutex> lock(E().claves);
    return E().claveQRZ;
}

QString ClaveHamQTH()
{
    std::lock_guard<std::mutex> lock(E().claves);
    return E().claveHamQTH;
}

void SetClaveQRZ(const QString &s)
{
    std::lock_guard<std::mutex> lock(E().claves);
    E().claveQRZ = s;
}

void SetClaveHamQTH(const QString &s)
{
    std::lock_guard<std::mutex> lock(E().claves);
    E().claveHamQTH = s;
}

// ---- Addresses and replies ------------------------------------------------------------

QString QRZXmlUrl()
{
    return Base(QStringLiteral("QRZXmlURL"), QStringLiteral("https://xmldata.qrz.com"));
}

QString HamQTHXmlUrl()
{
    return Base(QStringLiteral("HamQTHXmlURL"), QStringLiteral("https://www.hamqth.com"));
}

// Plain search without parsing, so it also works on replies that are not well-formed. In
// "<Key>abc</Key>" the opening tag is at 0, the closing one at 8 and the text starts at 5, which
// gives 3 characters.
QString ValorEtiquetaCallbook(const QString &respuesta, const QString &nombre)
{
    const QString abre = QLatin1Char('<') + nombre + QLatin1Char('>');
    const QString cierra = QStringLiteral("</") + nombre + QLatin1Char('>');
    const qsizetype a = respuesta.indexOf(abre);
    const qsizetype c = respuesta.indexOf(cierra);
    // Both searches start at the beginning of the reply. A stray closing tag ahead of the opening
    // one therefore gives the empty text, even if a proper pair follows.
    if (a < 0 || c < 0 || a >= c)
        return QString();
    const qsizetype desde = a + abre.size();
    return c > desde ? TextoXml(QStringView(respuesta).mid(desde, c - desde)) : QString();
}

namespace
{

// True for a character XML allows in a document.
bool CaracterXml(char32_t c)
{
    // The gaps leave out surrogate halves, U+FFFE, U+FFFF and the control characters other than
    // tab, line feed and carriage return.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The character of the reference "&...;" whose inside (between "&" and
// ";") is `ref`; false when it names none.
bool Referencia(QStringView ref, char32_t *c)
{
    static const struct {
        const char *nombre;
        char16_t c;
    } kNombradas[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}};
    for (const auto &n : kNombradas)
        if (ref.compare(QLatin1String(n.nombre), Qt::CaseInsensitive) == 0) {
            *c = n.c;
            return true;
        }
    // Rejects unknown names, and also a lone "#", before ref[1] is read.
    if (ref.size() < 2 || ref[0] != u'#')
        return false;
    const bool hex = ref[1] == u'x' || ref[1] == u'X';
    const QStringView cifras = ref.mid(hex ? 2 : 1);
    // Eight digits at most keep the sum below inside 32 bits: the largest hexadecimal value is
    // FFFFFFFF and the largest decimal one 99999999.
    if (cifras.isEmpty() || cifras.size() > 8)
        return false;
    char32_t v = 0;
    for (const QChar q : cifras) {
        const char16_t d = q.unicode();
        int n = -1;
        if (d >= u'0' && d <= u'9')
            n = d - u'0';
        else if (hex && d >= u'a' && d <= u'f')
            n = d - u'a' + 10;
        else if (hex && d >= u'A' && d <= u'F')
            n = d - u'A' + 10;
        if (n < 0)
            return false;
        // For "#xE9" the value goes from 14 to 14 * 16 + 9 = 233, the code of "é".
        v = v * (hex ? 16 : 10) + char32_t(n);
    }
    // Zero, surrogates and values past 10FFFF are refused here. *c is written only on success, so
    // the caller's variable stays as it was otherwise.
    if (!CaracterXml(v))
        return false;
    *c = v;
    return true;
}

} // namespace

// Walks the text once, taking a CDATA section, a reference, a surrogate pair or a single unit at
// each step. Decoded output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
QString TextoXml(QStringView crudo)
{
    static const QLatin1String kCdata("<![CDATA[");
    QString out;
    out.reserve(crudo.size());
    // Blanks out C0 and C1 controls and DEL, including those that come from a reference such as
    // "&#10;". Characters above FFFF become a surrogate pair.
    const auto poner = [&out](char32_t c) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            out += QLatin1Char(' ');
        else if (c > 0xFFFF)
            out += QString::fromUcs4(&c, 1);
        else
            out += QChar(char16_t(c));
    };
    // The loop header does not advance i, so each branch has to move it forward itself or the loop
    // would not end.
    for (qsizetype i = 0; i < crudo.size();) {
        if (crudo.mid(i).startsWith(kCdata)) {
            // A section that is never closed runs to the end of the text. Its contents go through
            // poner without reference decoding, so "&amp;" inside CDATA stays as written.
            const qsizetype fin = crudo.indexOf(QLatin1String("]]>"), i + kCdata.size());
            const qsizetype hasta = fin < 0 ? crudo.size() : fin;
            for (qsizetype k = i + kCdata.size(); k < hasta; ++k)
                poner(crudo[k].unicode());
            i = fin < 0 ? crudo.size() : fin + 3;
            continue;
        }
        const char16_t u = crudo[i].unicode();
        if (u == u'&') {
            const qsizetype pc = crudo.indexOf(QLatin1Char(';'), i + 1);
            char32_t c = 0;
            // The first test covers both a missing ";" and an empty "&;". The longest reference
            // Referencia accepts is "#x" plus 8 digits, which puts ";" 11 places after "&", within
            // the limit of 12. Failing here, the "&" is copied as an ordinary character.
            if (pc > i + 1 && pc - i <= 12 && Referencia(crudo.mid(i + 1, pc - i - 1), &c)) {
                poner(c);
                i = pc + 1;
                continue;
            }
        }
        // Pairs are copied whole. A surrogate half without its partner falls through to poner and
        // is kept as a single unit.
        if (QChar::isHighSurrogate(u) && i + 1 < crudo.size() &&
            QChar::isLowSurrogate(crudo[i + 1].unicode())) {
            out += crudo.mid(i, 2);
            i += 2;
            continue;
        }
        poner(u);
        ++i;
    }
    return out;
}

// Tries the sources of the encoding from the most to the least certain. *texto is written only
// when the result is true, and *motivo only when it is false.
bool TextoRespuestaCallbook(const QByteArray &cuerpo, QString *texto, QString *motivo)
{
    if (cuerpo.startsWith("\xEF\xBB\xBF") || cuerpo.startsWith("\xFF\xFE") || cuerpo.startsWith("\xFE\xFF")) {
        *texto = orv::DecodeText(cuerpo);
        return true;
    }
    // The declaration, when there is one, is the document's first text.
    QByteArray codificacion;
    // The declaration counts only at the very first byte. With white space ahead of it, or without
    // a closing "?>", no encoding is found and the reply is read as UTF-8.
    if (cuerpo.startsWith("<?xml")) {
        const qsizetype fin = cuerpo.indexOf("?>");
        const QByteArray decl = cuerpo.left(fin < 0 ? 0 : fin);
        const qsizetype e = decl.indexOf("encoding");
        if (e >= 0) {
            // Skips the 8 letters of "encoding", then blanks, tabs and the equals sign, up to the
            // quote. The value ends at the same kind of quote that opened it.
            qsizetype k = e + 8;
            while (k < decl.size() && (decl[k] == ' ' || decl[k] == '=' || decl[k] == '\t'))
                ++k;
            if (k < decl.size() && (decl[k] == '"' || decl[k] == '\'')) {
                const qsizetype cierre = decl.indexOf(decl[k], k + 1);
                if (cierre > k)
                    codificacion = decl.mid(k + 1, cierre - k - 1).trimmed().toLower();
            }
        }
    }
    // The empty name matches a reply in which no encoding was found. Reading as UTF-8 does not
    // fail: invalid bytes become replacement characters and the result is still true.
    static const char *kUtf8[] = {"", "utf-8", "utf8"};
    // These names are caught before the general decoder because strict ISO-8859-1 turns bytes 80
    // to 9F into control characters, which TextoXml would blank out. As Windows-1252, byte 80 is
    // the euro sign.
    static const char *kCp1252[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",  "latin-1",
                                    "l1",         "us-ascii",  "ascii",      "cp1252",  "windows-1252",
                                    "cp819",      "ibm819",    "iso-ir-100", "x-cp1252"};
    for (const char *n : kUtf8)
        if (codificacion == n) {
            *texto = QString::fromUtf8(cuerpo);
            return true;
        }
    for (const char *n : kCp1252)
        if (codificacion == n) {
            *texto = orv::FromCp1252(cuerpo);
            return true;
        }
    QStringDecoder decodificador(codificacion.constData());
    if (decodificador.isValid()) {
        // The conversion to QString is what runs the decoder, so hasError can be asked only after
        // this line.
        QString t = decodificador.decode(cuerpo);
        if (!decodificador.hasError()) {
            *texto = std::move(t);
            return true;
        }
    }
    // Last resort for an encoding that is unknown or failed to decode: if each byte is below 80
    // hexadecimal, the text is taken as ASCII. The cast to uchar matters because a signed char
    // would be below that limit for every byte.
    bool ascii = true;
    for (const char b : cuerpo)
        ascii = ascii && uchar(b) < 0x80;
    if (ascii) {
        *texto = QString::fromLatin1(cuerpo);
        return true;
    }
    // The declared name comes from the reply, so no more than 40 bytes of it go into the message.
    if (motivo)
        *motivo = QStringLiteral("la respuesta viene en una codificación que el programa no sabe leer (%1)")
                      .arg(QString::fromLatin1(codificacion.left(40)));
    return false;
}

// Masks every occurrence, not just the first: "<Key>abc</Key>" becomes "<Key>***</Key>". It looks
// for the same literal opening tags that Login reads the session from, so a new session tag in
// Servicio has to be added here too.
QString EnmascararSesion(const QString &respuesta)
{
    QString out = respuesta;
    for (const char *nombre : {"Key", "session_id"}) {
        const QString abre = QLatin1Char('<') + QLatin1String(nombre) + QLatin1Char('>');
        qsizetype desde = 0;
        while ((desde = out.indexOf(abre, desde)) >= 0) {
            const qsizetype inicio = desde + abre.size();
            // Up to the next tag, or the end of a reply cut short.
            qsizetype fin = out.indexOf(QLatin1Char('<'), inicio);
            if (fin < 0)
                fin = out.size();
            out.replace(inicio, fin - inicio, QStringLiteral("***"));
            // Continues after the three asterisks. The position is counted from inicio because the
            // replacement may have changed the length of the text.
            desde = inicio + 3;
        }
    }
    return out;
}

namespace
{

// True when p[i] (an "&") begins a reference as XML spells it: one of the
// five entities in small letters, or a character reference with "#" or
// "#x" and its digits, closed by ";".
bool ReferenciaXmlEstricta(const QString &t, qsizetype i)
{
    // Compared with case, unlike Referencia, because the XML parser accepts these names in small
    // letters only.
    for (const char *n : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if (QStringView(t).mid(i).startsWith(QLatin1String(n)))
            return true;
    qsizetype k = i + 1;
    if (k >= t.size() || t[k] != u'#')
        return false;
    // Moves past "#" and accepts a small "x" only. In "&#xE9;" the digits then start at 3, and the
    // ";" is found at 5.
    const bool hex = ++k < t.size() && t[k] == u'x';
    if (hex)
        ++k;
    const qsizetype desde = k;
    const auto cifra = [hex](char16_t c) {
        return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    };
    while (k < t.size() && cifra(t[k].unicode()))
        ++k;
    // Requires at least one digit and the closing ";". The value itself is not checked, so the
    // parser still rejects a well-spelled reference to a forbidden character.
    return k > desde && k < t.size() && t[k] == u';';
}

// The name of the root element of a well-formed XML reply; empty when the
// reply is none. References that some servers spell their own way
// ("&AMP;", "&#XED;", "&nbsp;") do not make their reply foreign: for this
// check they count as text (the values are read by TextoXml).
QString RaizXml(const QString &crudo)
{
    if (crudo.trimmed().isEmpty())
        return QString();
    QString respuesta;
    respuesta.reserve(crudo.size());
    for (qsizetype i = 0; i < crudo.size(); ++i) {
        // Escapes the "&" of anything the parser would refuse, so "&nbsp;" becomes "&amp;nbsp;".
        // This also alters CDATA text, which does no harm since only the root name leaves this
        // function.
        if (crudo[i] == u'&' && !ReferenciaXmlEstricta(crudo, i))
            respuesta += QLatin1String("&amp;");
        else
            respuesta += crudo[i];
    }
    QXmlStreamReader xml(respuesta);
    QString raiz;
    // Reads on to the end after the root is known, because a fault further down, such as a reply
    // cut short, must also make the result empty.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && raiz.isEmpty())
            raiz = xml.name().toString();
    }
    return xml.hasError() ? QString() : raiz;
}

} // namespace

bool XmlBienFormado(const QString &respuesta)
{
    // Parses the whole reply, as the two checks below do, so calling several of them on one reply
    // repeats that work.
    return !RaizXml(respuesta).isEmpty();
}

bool RespuestaDeQRZ(const QString &respuesta)
{
    return RaizXml(respuesta) == QLatin1String("QRZDatabase");
}

bool RespuestaDeHamQTH(const QString &respuesta)
{
    return RaizXml(respuesta) == QLatin1String("HamQTH");
}

// ---- Connectivity --------------------------------------------------------------------

bool IsInternetConnected()
{
    // An answer forced by a test wins over the system's.
    const int forzado = g_forzado.load();
    if (forzado >= 0)
        return forzado == 1;
    // Only a definite "disconnected" counts as offline. The initial -1 and states such as unknown
    // or local network count as connected, and the request itself then shows whether the service
    // can be reached.
    return g_alcance.load() != int(QNetworkInformation::Reachability::Disconnected);
}

void PrepararDeteccionRed()
{
    static bool hecho = false;
    if (hecho || !orv::IsUiThread())
        return;
    // Set before the backend is loaded, so a failed attempt is not repeated and g_alcance stays at
    // -1.
    hecho = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    g_alcance.store(int(info->reachability()));
    // With info as the context object, the handler runs on that object's thread and the connection
    // ends when it is destroyed.
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                     [](QNetworkInformation::Reachability r) { g_alcance.store(int(r)); });
}

void SetInternetForzadoForTests(std::optional<bool> conectado)
{
    g_forzado.store(conectado ? (*conectado ? 1 : 0) : -1);
}

// ---- Logins and validations -----------------------------------------------------------

QString QRZLogin(const QString &usuario, const QString &clave)
{
    return Login(ServicioQRZ(), usuario, clave);
}

QString HamQTHLogin(const QString &usuario, const QString &clave)
{
    return Login(ServicioHamQTH(), usuario, clave);
}

int QRZValidateSession(const QString &clave)
{
    // Credentials are checked before the network, so without them the answer is 2 even when
    // offline.
    if (!HasQRZCredentials())
        return 2;
    if (!IsInternetConnected())
        return 0;
    return Validar(ServicioQRZ(), QRZXmlUrl() + QStringLiteral("/xml/current/?s=") + UrlEncode(clave),
                   QStringLiteral("<Key>"), TextoCaducadaQRZ());
}

int HamQTHValidateSession(const QString &sesion, const QString &indicativo)
{
    if (!HasHamQTHCredentials())
        return 2;
    if (!IsInternetConnected())
        return 0;
    QString call = indicativo.trimmed();
    if (call.isEmpty())
        call = IndicativoValidacionHamQTH();
    // The refusal text is a shorter form of TextoCaducadaHamQTH, so it matches with or without the
    // words "or expired".
    return Validar(ServicioHamQTH(),
                   HamQTHXmlUrl() + QStringLiteral("/xml.php?id=") + UrlEncode(sesion) +
                       QStringLiteral("&callsign=") + UrlEncode(call) + QStringLiteral("&prg=ORVDESKTOP"),
                   QStringLiteral("<search>"), QStringLiteral("Session does not exist"));
}

// Unlike HamQTHLogin it checks neither blank credentials nor connectivity. The caller gets the raw
// result and has to judge the reply.
TRespuestaCallbook PeticionLoginHamQTH(const QString &usuario, const QString &clave)
{
    return Get(HamQTHXmlUrl() + QStringLiteral("/xml.php?u=") + UrlEncode(usuario) + QStringLiteral("&p=") +
                   UrlEncode(clave),
               kTimeoutLogin);
}

QString HttpGetXmlTagValue(const QString &nombre, const QString &url)
{
    if (!IsInternetConnected())
        return QString();
    const TRespuestaCallbook r = Get(url, kTimeoutEtiqueta);
    // The tag search would accept text out of any page, so a body that is not well-formed is
    // dropped first. The name of the root element is not checked.
    if (!r.ok || !XmlBienFormado(r.texto))
        return QString();
    return ValorEtiquetaCallbook(r.texto, nombre);
}

void ReiniciarTrazasCallbook()
{
    // Takes the same lock as Traza, so a stamp is not cleared while a worker is using it.
    std::lock_guard<std::mutex> lock(E().trazas);
    E().trazaQRZ = 0;
    E().trazaHamQTH = 0;
}

// ---- Lookups ----------------------------------------------------------------------------

TRespuestaCallbook ConsultaQRZ(const QString &clave, const QString &indicativo, int timeoutMs)
{
    // No check of session or connectivity is made here. An ok result means that a reply was read,
    // not that the callsign was found: that takes RespuestaDeQRZ and ErrorQRZ on its text.
    return Get(QRZXmlUrl() + QStringLiteral("/xml/current/?s=") + UrlEncode(clave) +
                   QStringLiteral("&callsign=") + UrlEncode(indicativo),
               timeoutMs);
}

TRespuestaCallbook ConsultaHamQTH(const QString &sesion, const QString &indicativo, int timeoutMs)
{
    // The same contract as ConsultaQRZ, with RespuestaDeHamQTH and ErrorHamQTH as the checks on
    // the text.
    return Get(HamQTHXmlUrl() + QStringLiteral("/xml.php?id=") + UrlEncode(sesion) +
                   QStringLiteral("&callsign=") + UrlEncode(indicativo) + QStringLiteral("&prg=ORVDESKTOP"),
               timeoutMs);
}

QString ErrorQRZ(const QString &respuesta)
{
    // The tag search depends on case, so both spellings are tried. An "Error" element that is
    // present but empty also leads to the second search.
    const QString e = ValorEtiquetaCallbook(respuesta, QStringLiteral("Error"));
    return e.isEmpty() ? ValorEtiquetaCallbook(respuesta, QStringLiteral("error")) : e;
}

QString ErrorHamQTH(const QString &respuesta)
{
    return ValorEtiquetaCallbook(respuesta, QStringLiteral("error"));
}
