/*
 * Turns station commands and contact fields into tagged text and reads them back, working on plain
 * strings with no state kept between calls. Incoming bytes become text through CableATexto or
 * DatagramaATexto, TrocearMensajes cuts whole messages off a stream, and ComandoDe tells which
 * command one holds. Fields are then read either by searching for a tag (CampoEtiqueta,
 * ValorEtiqueta) or by walking from length to length (TCamposLeidos). Searching makes the first
 * "<EOR>" and the first tag decisive, so text going out has its values defused by ValorEnlace.
 * PrepararMensajeCola does the same for a finished message and corrects its lengths, and
 * InsertarMsgId adds the id.
 */
#include "stationlink/link_message.h"

#include "logcore/adif_format.h"
#include "platform/text_codec.h"

#include <QUuid>

#include <limits>

namespace
{

constexpr char16_t ASCII_A = u'a';
constexpr char16_t ASCII_Z = u'z';

// Lower and upper case lie 32 apart in ASCII, so 'z' (122) gives 'Z' (90). An accented letter
// falls outside the range and comes back as it was.
char16_t Mayuscula(char16_t c)
{
    return (c >= ASCII_A && c <= ASCII_Z) ? char16_t(c - 32) : c;
}

bool IgualSinCaso(QStringView a, QStringView b)
{
    // The size test also guards b[i] below. Callers rely on it near the end of a text: mid(i, 5)
    // is then shorter than "<EOR>" and simply compares unequal.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (Mayuscula(a[i].unicode()) != Mayuscula(b[i].unicode()))
            return false;
    return true;
}

bool EsCaracterEtiqueta(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool EsDigito(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// An opening "<" tag ":" at position i of texto (the length and ">" may
// follow or not): what a receiver searching for that tag would stop at.
bool AbreEtiqueta(QStringView texto, qsizetype i)
{
    qsizetype j = i + 1;
    while (j < texto.size() && EsCaracterEtiqueta(texto[j]))
        ++j;
    // At least one tag character is required, so "<:" opens nothing, and neither does "<a b:",
    // where the scan stops at the blank.
    return j > i + 1 && j < texto.size() && texto[j] == u':';
}

// A whole decimal number (optional sign); false for anything else and on
// overflow of a 32-bit integer.
bool NumeroEntero(QStringView s, int *valor)
{
    qsizetype i = 0;
    bool negativo = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negativo = s[i] == u'-';
        ++i;
    }
    // Refuses an empty text and a sign standing alone. On every false return *valor keeps what the
    // caller had in it.
    if (i >= s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        if (!EsDigito(s[i]))
            return false;
        v = v * 10 + (s[i].unicode() - u'0');
        // Testing after each digit keeps v far from overflowing 64 bits however long the number
        // is. The magnitude is tested before the sign is applied, so 2147483647 passes and
        // -2147483648 is refused.
        if (v > std::numeric_limits<int>::max())
            return false;
    }
    *valor = int(negativo ? -v : v);
    return true;
}

// Line breaks as the log stores them: the two characters "\n".
QString SinSaltos(QStringView texto)
{
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == u'\r' || c == u'\n') {
            r += QLatin1String("\\n");
            // CR LF is one line break: the LF is skipped here so that the pair does not give two
            // "\n" marks.
            if (c == u'\r' && i + 1 < texto.size() && texto[i + 1] == u'\n')
                ++i;
        } else {
            r += c;
        }
    }
    return r;
}

// The opening "<" tag ":" length ">" of a field at position i: the tag,
// the length and where the value starts; an empty tag when none stands
// there.
struct TCabecera {
    QStringView etiqueta;
    int largo = 0;
    qsizetype inicio = 0;
};

// For "<CALL:5>EA1AB" at i = 0, j stops at the colon (5) and k at the ">" (7), giving the tag
// CALL, largo 5 and inicio 8. The tag is a view into t, so t must outlive the result.
TCabecera LeerCabecera(QStringView t, qsizetype i)
{
    const qsizetype n = t.size();
    qsizetype j = i + 1;
    while (j < n && EsCaracterEtiqueta(t[j]))
        ++j;
    qsizetype k = j + 1;
    while (k < n && EsDigito(t[k]))
        ++k;
    TCabecera c;
    // The order of the tests matters: the bounds are checked before t[j] and t[k] are read, and
    // the number is converted only once both marks are found. Only digits reach NumeroEntero, so
    // largo is never negative; a number too large makes the whole header count as plain text.
    if (j == i + 1 || j >= n || t[j] != u':' || k == j + 1 || k >= n || t[k] != u'>' ||
        !NumeroEntero(t.mid(j + 1, k - j - 1), &c.largo))
        return {};
    c.etiqueta = t.mid(i + 1, j - i - 1);
    c.inicio = k + 1;
    return c;
}

// One pass over a run of fields (the whole message, or the value of its
// "parameters" field); see PrepararMensajeCola.
QString ReescribirCampos(QStringView t)
{
    QString out;
    out.reserve(t.size() + 16);
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n) {
        const QChar c = t[i];
        if (c == u'\r' || c == u'\n') {
            out += QLatin1String("\\n");
            i += (c == u'\r' && i + 1 < n && t[i + 1] == u'\n') ? 2 : 1;
            continue;
        }
        if (c != u'<') {
            out += c;
            ++i;
            continue;
        }
        // The end mark is copied without being taken for a tag, and the walk goes on behind it, so
        // text after it is rewritten too.
        if (IgualSinCaso(t.mid(i, 5), u"<EOR>")) {
            out += t.mid(i, 5);
            i += 5;
            continue;
        }
        // "<" tag ":" digits ">"; anything else is plain text.
        const TCabecera cab = LeerCabecera(t, i);
        if (cab.etiqueta.isEmpty()) {
            out += c;
            ++i;
            continue;
        }
        const QStringView etiqueta = cab.etiqueta;
        const int largo = cab.largo;
        const qsizetype inicio = cab.inicio;
        // The number of COMMAND cannot be used as a length here: for a control command it is a
        // code, and skipping 26 characters after "<COMMAND:26>" would swallow the fields behind
        // PONG.
        if (IgualSinCaso(etiqueta, u"COMMAND")) {
            // The command name follows as plain text.
            out += t.mid(i, inicio - i);
            i = inicio;
            continue;
        }
        // A length that runs past the end is cut to what is there. The header written below then
        // carries the real size.
        const qsizetype disponible = std::min<qsizetype>(largo, n - inicio);
        const QStringView valor = t.mid(inicio, disponible);
        // The value of "parameters" is itself a run of fields. Passing it to ValorEnlace would
        // turn its inner tags into text, so it is walked by a recursive call instead.
        const QString nuevo =
            IgualSinCaso(etiqueta, u"parameters") ? ReescribirCampos(valor) : ValorEnlace(SinSaltos(valor));
        out += u'<';
        out += etiqueta;
        out += u':';
        // An unchanged size copies the digits as they came, leading zeros included. A lone LF
        // grows by one character, so a value of 3 with one LF inside is announced as 4; CR LF
        // becomes two characters and keeps its length.
        if (nuevo.size() == largo)
            out += t.mid(i + etiqueta.size() + 2, inicio - i - etiqueta.size() - 3);
        else
            out += QString::number(nuevo.size());
        out += u'>';
        out += nuevo;
        // Advances by the length in the input, not by that of the rewritten value, which may be
        // longer.
        i = inicio + disponible;
    }
    return out;
}

} // namespace

// --- Text helpers -------------------------------------------------------

QString MayusculasAscii(const QString &texto)
{
    QString r = texto;
    for (QChar &c : r)
        c = QChar(Mayuscula(c.unicode()));
    return r;
}

qsizetype IndiceSinCaso(QStringView texto, QStringView patron, qsizetype desde)
{
    // An empty pattern is found at the starting point itself, provided that lies within the text.
    // Returning here also keeps patron[0] below valid.
    if (patron.isEmpty())
        return desde <= texto.size() ? desde : -1;
    const char16_t primera = Mayuscula(patron[0].unicode());
    for (qsizetype i = std::max<qsizetype>(0, desde); i + patron.size() <= texto.size(); ++i) {
        if (Mayuscula(texto[i].unicode()) != primera)
            continue;
        if (IgualSinCaso(texto.mid(i, patron.size()), patron))
            return i;
    }
    return -1;
}

QString RecortarBlancos(QStringView texto)
{
    qsizetype a = 0, b = texto.size();
    while (a < b && texto[a].unicode() <= 0x20)
        ++a;
    while (b > a && texto[b - 1].unicode() <= 0x20)
        --b;
    return texto.mid(a, b - a).toString();
}

// --- Reading fields -------------------------------------------------------

int LongitudEtiqueta(const QString &texto, int posMayor, int posDosPuntos)
{
    if (!(0 < posDosPuntos && posDosPuntos < posMayor) || posMayor > texto.size())
        return 0;
    int n = 0;
    // With 1-based positions, posDosPuntos is also the 0-based index just after the colon. In
    // "<CALL:5>" the colon is 6 and the ">" is 8, so one character is taken from index 6: "5".
    if (!NumeroEntero(QStringView(texto).mid(posDosPuntos, posMayor - posDosPuntos - 1), &n))
        return 0;
    return n;
}

QString CampoEtiqueta(const QString &texto, const QString &etiqueta)
{
    // An empty tag would be found at 0 and place the colon at -1.
    if (etiqueta.isEmpty())
        return {};
    const qsizetype p = texto.indexOf(etiqueta);
    if (p < 0)
        return {};
    // Relies on etiqueta ending in ":", as "<CALL:" does; its last character is taken as the
    // colon.
    const qsizetype dosPuntos = p + etiqueta.size() - 1; // 0-based
    // If the tag's own ">" is missing, a later one may be found. The text in between is then no
    // whole number and the result is empty.
    const qsizetype q = texto.indexOf(u'>', dosPuntos);
    if (q < 0)
        return {};
    const int n = LongitudEtiqueta(texto, int(q + 1), int(dosPuntos + 1));
    if (n <= 0)
        return {};
    return texto.mid(q + 1, n);
}

QString ValorEtiqueta(const QString &texto, const QString &etiqueta)
{
    return RecortarBlancos(CampoEtiqueta(texto, etiqueta));
}

// Differs from a tag search when a value holds a tag. In "<FREQ:9><MODE:1>X<MODE:3>SSB" the nine
// characters after FREQ are stepped over as its value, so MODE is SSB, while ValorEtiqueta would
// find X.
TCamposLeidos::TCamposLeidos(const QString &t)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        if (t[i] != u'<') {
            ++i;
            continue;
        }
        if (QStringView(t).mid(i, 5) == u"<EOR>")
            return;
        // "<" tag ":" digits ">"; anything else is text between fields.
        const TCabecera cab = LeerCabecera(t, i);
        if (cab.etiqueta.isEmpty()) {
            ++i;
            continue;
        }
        const QString etiqueta = cab.etiqueta.toString();
        i = cab.inicio;
        // i already stands at the start of the wrapper's value, so the next rounds read the inner
        // fields as if they stood at the top level.
        if (etiqueta == QLatin1String("PARAMETERS"))
            continue;
        const QString valor = t.mid(i, cab.largo);
        // Moves by the characters really taken, so a length beyond the end of the text leaves i at
        // the end and stops the loop.
        i += valor.size();
        if (etiqueta != QLatin1String("COMMAND") && !valores_.contains(etiqueta))
            valores_.insert(etiqueta, valor);
    }
}

QString MsgIdDe(const QString &texto)
{
    const QString id = ValorEtiqueta(MayusculasAscii(texto), QStringLiteral("<MSGID:"));
    return id.isEmpty() ? QStringLiteral("-") : id;
}

// "A|B" returns "A" and leaves "B"; "|B" returns an empty part and still consumes the bar. An
// empty result therefore does not mean that the list is finished.
QString SiguienteCampoBarra(QString &texto)
{
    const qsizetype p = texto.indexOf(u'|');
    if (p < 0) {
        QString r;
        r.swap(texto);
        return r;
    }
    const QString r = texto.left(p);
    texto.remove(0, p + 1);
    return r;
}

// --- Keys and ids ---------------------------------------------------------

QString ClaveMensaje(const QString &texto)
{
    const QString t = MayusculasAscii(texto);
    const QString comando = ValorEtiqueta(t, QStringLiteral("<COMMAND:"));
    const QString indicativo = ValorEtiqueta(t, QStringLiteral("<CALL:"));
    const QString fecha = ValorEtiqueta(t, QStringLiteral("<QSO_DATE:"));
    const QString hora = ValorEtiqueta(t, QStringLiteral("<TIME_ON:"));
    // Another command carrying the same contact fields, such as EDITAR, must not get the key of
    // the LOG it concerns, so it falls through to the whole-text key.
    if (!indicativo.isEmpty() && !fecha.isEmpty() && !hora.isEmpty() &&
        (comando.isEmpty() || comando == QLatin1String("LOG"))) {
        const QString banda = ValorEtiqueta(t, QStringLiteral("<BAND:"));
        QString modo = ValorEtiqueta(t, QStringLiteral("<SUBMODE:"));
        if (modo.isEmpty())
            modo = ValorEtiqueta(t, QStringLiteral("<MODE:"));
        const QChar bar = u'|';
        // A contact with EA1AB, 20240105, 123456, 20M and SSB gives
        // "L|EA1AB|20240105|1234|20M|SSB", the same as with the time 1234.
        return QStringLiteral("L|") + indicativo + bar + fecha + bar + hora.left(4) + bar + banda + bar +
               modo;
    }
    // Uses the text as received, not the upper-cased copy, so two texts that differ only in case
    // have different keys.
    return QStringLiteral("R|") + texto;
}

QString NuevoMsgId()
{
    // Upper case lets the id compare equal to what MsgIdDe reads back, since that upper-cases the
    // text first.
    return MayusculasAscii(QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex()));
}

// --- Commands -------------------------------------------------------------

namespace
{

// The literals must be in upper case, as they are searched for in upper-cased text. Each one stops
// after the name, so a PING matches with or without fields.
struct LiteralControl {
    const char *literal;
    TComandoEnlace comando;
};

// In the dispatcher's order: the first literal found wins.
constexpr LiteralControl kControles[] = {
    {"<COMMAND:21>ACK", TComandoEnlace::Ack},
    {"<COMMAND:26>PONG", TComandoEnlace::Pong},
    {"<COMMAND:25>PING", TComandoEnlace::Ping},
    {"<COMMAND:27>GUARDAR", TComandoEnlace::Guardar},
    {"<COMMAND:28>LISTO", TComandoEnlace::Listo},
    {"<COMMAND:30>MASTER_OFF", TComandoEnlace::MasterOff},
    {"<COMMAND:31>NUEVO_MASTER", TComandoEnlace::NuevoMaster},
};

} // namespace

// Finds the literal inside a value as well. A value passed through ValorEnlace cannot match,
// because its "<" has become "[".
TComandoEnlace ComandoControl(const QString &mayusculas)
{
    for (const LiteralControl &c : kControles)
        if (mayusculas.contains(QLatin1String(c.literal)))
            return c.comando;
    return TComandoEnlace::Ninguno;
}

QString NombreComando(const QString &mayusculas)
{
    return CampoEtiqueta(mayusculas, QStringLiteral("<COMMAND:"));
}

TComandoEnlace ComandoDe(const QString &texto)
{
    const QString t = MayusculasAscii(texto);
    // Control commands are tried first because their number is not the length of the name: reading
    // 27 characters after "<COMMAND:27>" would give "GUARDAR<EOR>" and not a name.
    const TComandoEnlace control = ComandoControl(t);
    if (control != TComandoEnlace::Ninguno)
        return control;
    const QString nombre = NombreComando(t);
    if (nombre == QLatin1String("LOG"))
        return TComandoEnlace::Log;
    if (nombre == QLatin1String("EDITAR"))
        return TComandoEnlace::Editar;
    if (nombre == QLatin1String("DIPLOMA"))
        return TComandoEnlace::Diploma;
    if (nombre == QLatin1String("ELIMINAR"))
        return TComandoEnlace::Eliminar;
    if (nombre == QLatin1String("DESCONECTAR"))
        return TComandoEnlace::Desconectar;
    return TComandoEnlace::Ninguno;
}

// --- Building messages ----------------------------------------------------

QString ValorEnlace(const QString &valor)
{
    if (!valor.contains(u'<'))
        return valor;
    QString r = valor;
    for (qsizetype i = 0; i < r.size(); ++i) {
        if (r[i] != u'<')
            continue;
        // "<MODE:1>X" becomes "[MODE:1>X", while "a<b" and "<5 W" stay as they are, since no colon
        // follows the tag characters.
        if (IgualSinCaso(QStringView(r).mid(i, 5), u"<EOR>") || AbreEtiqueta(r, i))
            r[i] = u'[';
    }
    return r;
}

QString CampoEnlace(const QString &etiqueta, const QString &valor)
{
    return adif(etiqueta, ValorEnlace(valor));
}

QString MensajeComandoLog(const QString &nombre, const TCamposMensaje &campos)
{
    QString interior;
    for (const auto &[etiqueta, valor] : campos)
        AppendAdif(interior, etiqueta, ValorEnlace(valor));
    // The end mark is inside the value of "parameters" and counts in its length. Being the first
    // in the text, it ends the whole message too.
    interior += QLatin1String("<EOR>");
    return QStringLiteral("<COMMAND:") + QString::number(nombre.size()) + u'>' + nombre + u' ' +
           adif(QStringLiteral("parameters"), interior);
}

QString MensajeEliminar(int fila, const QString &clave)
{
    // 8 is the number of letters in ELIMINAR: this command is read by name, so the number must
    // match it exactly.
    return QStringLiteral("<COMMAND:8>ELIMINAR ") +
           adif(QStringLiteral("parameters"), adif(QStringLiteral("elimina"), QString::number(fila)) +
                                                  adif(QStringLiteral("CLAVEOLD"), clave) +
                                                  QStringLiteral("<EOR>"));
}

const char *const kMensajeDesconectar = "<COMMAND:11>DESCONECTAR<EOR>";
// Here and in the next two texts the number is a code that must agree with kControles; the 11 of
// DESCONECTAR above is a true name length.
const char *const kMensajeGuardar = "<COMMAND:27>GUARDAR<EOR>";
const char *const kMensajeListo = "<COMMAND:28>LISTO<EOR>";
const char *const kMensajeSondaPing = "<COMMAND:25>PING<EOR>";

QString MensajeAck(const QString &id)
{
    const QString v = ValorEnlace(id);
    return QStringLiteral("<COMMAND:21>ACK <MSGID:") + QString::number(v.size()) + u'>' + v +
           QLatin1String("<EOR>");
}

QString MensajePing(const QString &nodo, const QString &ips)
{
    return QStringLiteral("<COMMAND:25>PING ") + CampoEnlace(QStringLiteral("NODE"), nodo) +
           CampoEnlace(QStringLiteral("IPS"), ips) + QLatin1String("<EOR>");
}

QString MensajePong(const QString &nodo, const QString &firma, const QString &log, const QString &peers,
                    qint64 hora)
{
    const auto campo = [](const char *etiqueta, const QString &valor) {
        const QString v = ValorEnlace(valor);
        return QStringLiteral("<") + QLatin1String(etiqueta) + u':' + QString::number(v.size()) + u'>' + v;
    };
    return QStringLiteral("<COMMAND:26>PONG ") + campo("NODE", nodo) + u' ' + campo("SIG", firma) + u' ' +
           campo("LOG", log) + u' ' + campo("PEERS", peers) +
           (hora < 0 ? QString() : u' ' + campo("HORA", QString::number(hora))) + QLatin1String("<EOR>");
}

QString MensajeMasterOff(const QString &motivo)
{
    return QStringLiteral("<COMMAND:30>MASTER_OFF ") + CampoEnlace(QStringLiteral("MOTIVO"), motivo) +
           QLatin1String("<EOR>");
}

// It carries a CALL but no date or time, so ClaveMensaje does not take it for a contact.
QString MensajeNuevoMaster(const QString &indicativo, const QString &log, const QString &ip,
                           const QString &ips, const QString &nodo)
{
    return QStringLiteral("<COMMAND:31>NUEVO_MASTER ") + CampoEnlace(QStringLiteral("CALL"), indicativo) +
           CampoEnlace(QStringLiteral("LOG"), log) + CampoEnlace(QStringLiteral("IP"), ip) +
           CampoEnlace(QStringLiteral("IPS"), ips) + CampoEnlace(QStringLiteral("NODE"), nodo) +
           QLatin1String("<EOR>");
}

QString PrepararMensajeCola(const QString &texto)
{
    return ReescribirCampos(texto);
}

// campo goes in unchanged, so it must already be a complete field with a safe value. The length of
// an enclosing "parameters" field is not adjusted.
QString CampoAntesDeFin(const QString &texto, const QString &campo)
{
    const qsizetype p = IndiceSinCaso(texto, u"<EOR>");
    return p < 0 ? texto + campo : texto.left(p) + campo + texto.mid(p);
}

QString InsertarMsgId(const QString &texto, const QString &id)
{
    // With the id AB, "<COMMAND:28>LISTO<EOR>" becomes "<COMMAND:28>LISTO<MSGID:2>AB<EOR>". In a
    // log command the id takes the place of the inner end mark, and the length of "parameters"
    // stays as it was written.
    const QString campo =
        QStringLiteral("<MSGID:") + QString::number(id.size()) + u'>' + id + QLatin1String("<EOR>");
    const qsizetype p = IndiceSinCaso(texto, u"<EOR>");
    return (p < 0 ? texto : texto.left(p)) + campo;
}

// --- Framing and the wire ---------------------------------------------------

qsizetype FinDeMensaje(QStringView texto, qsizetype desde)
{
    const qsizetype p = IndiceSinCaso(texto, u"<EOR>", desde);
    return p < 0 ? -1 : p + 5;
}

QStringList TrocearMensajes(QString &pendiente)
{
    QStringList mensajes;
    qsizetype inicio = 0;
    // "A<EOR>B<EOR>C" yields two messages and leaves "C". An end mark cut in half, such as "<EO",
    // also stays and is completed by text appended later.
    for (qsizetype fin; (fin = FinDeMensaje(pendiente, inicio)) >= 0; inicio = fin)
        mensajes << pendiente.mid(inicio, fin - inicio);
    pendiente.remove(0, inicio);
    return mensajes;
}

QByteArray TextoACable(const QString &texto)
{
    return orv::ToCp1252(texto);
}

QString CableATexto(const QByteArray &bytes)
{
    return orv::FromCp1252(bytes);
}

QString DatagramaATexto(const QByteArray &bytes)
{
    QString r(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A plain char may be signed, and a byte such as 0xE9 would then be negative and pass the
        // test against 127. Each byte gives exactly one character, so field lengths still fit.
        const auto b = static_cast<unsigned char>(bytes[i]);
        r[i] = QChar(char16_t(b > 127 ? u'?' : b));
    }
    return r;
}

// --- Trace helpers ------------------------------------------------------------

QString RecortarTexto(const QString &texto, int maximo)
{
    if (texto.size() <= maximo)
        return texto;
    // The result can be longer than maximo: 25 characters cut to 10 give those 10 followed by
    // "...[25]".
    return texto.left(maximo) + QStringLiteral("...[") + QString::number(texto.size()) + u']';
}
