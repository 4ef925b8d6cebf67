// The confirmation message as bytes: address checks, the HTML body and the
// multipart/related message.
#include "qsl_test_util.h"

#include "qslprint/mail_message.h"

#include <QRegularExpression>

namespace
{

// Decodes a header value made of encoded words (and plain text).
QString DecodificarCabecera(const QByteArray &valor)
{
    // Long headers are folded, so each CRLF plus its single space is removed before the encoded
    // words are looked for.
    QByteArray plano = valor;
    plano.replace("\r\n ", "");
    static const QRegularExpression palabra(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    QByteArray utf8;
    qsizetype desde = 0;
    const QString texto = QString::fromLatin1(plano);
    auto it = palabra.globalMatch(texto);
    // Without any encoded word the unfolded value is already the text and is returned as it
    // stands.
    if (!it.hasNext())
        return texto;
    while (it.hasNext()) {
        const auto m = it.next();
        utf8 += plano.mid(desde, m.capturedStart() - desde);
        utf8 += QByteArray::fromBase64(m.captured(1).toLatin1());
        desde = m.capturedEnd();
    }
    return QString::fromUtf8(utf8);
}

// The value of a header in a block of headers (continuation lines joined).
QByteArray Cabecera(const QByteArray &bloque, const QByteArray &nombre)
{
    // Scans line by line and returns an empty value when the header is missing. A whole MIME part
    // may be passed in: its base64 body holds no colon, so it cannot be taken for a header.
    const QList<QByteArray> lineas = bloque.split('\n');
    QByteArray valor;
    bool dentro = false;
    for (QByteArray l : lineas) {
        l.chop(l.endsWith('\r') ? 1 : 0);
        if (dentro && (l.startsWith(' ') || l.startsWith('\t'))) {
            // The fold is kept as CRLF plus the indented line, the form DecodificarCabecera knows
            // how to undo.
            valor += "\r\n" + l;
            continue;
        }
        dentro = false;
        // Header names are compared without regard to case. If a name occurs twice, the later
        // value replaces the earlier one.
        if (l.toLower().startsWith(nombre.toLower() + ":")) {
            valor = l.mid(nombre.size() + 1).trimmed();
            dentro = true;
        }
    }
    return valor;
}

} // namespace

TEST(ValidarEmailSimple, AcceptsAndRefusesAsItsFiveRulesSay)
{
    const std::pair<const char *, bool> casos[] = {
        {"a@b.cd", true},    {"ea4xyz@example.com", true},
        {"@b.cdef", false},  {"a@b@c.de", false},
        {"a.b@cdef", false}, {"a@b.c", false},
        {"a@bc.d", false},   {"a@.cde", true},
        {"a b@c.de", true},  {"", false},
        {"dx1@ex.es", true}, {"dx1@ex.es,dx2@ex.es", false},
    };
    for (const auto &[direccion, valida] : casos)
        EXPECT_EQ(ValidarEmailSimple(QString::fromUtf8(direccion)), valida) << direccion;
}

TEST(DireccionCorreoValida, AddsOnePlainAddressToTheSimpleCheck)
{
    const std::pair<const char *, bool> casos[] = {
        {"dx1@example.com", true},      {"dx1@example.com\r\nBcc: x@y.zz", false},
        {"dx1@example.com dx2", false}, {"dx1@example.com;dx2", false},
        {"<dx1@example.com>", false},   {"dx1@example.com\t", false},
        {"\"dx\"@example.com", false},  {"dx1@ex.com,dx2@ex.com", false},
    };
    for (const auto &[direccion, valida] : casos)
        EXPECT_EQ(DireccionCorreoValida(QString::fromUtf8(direccion)), valida) << direccion;
    EXPECT_TRUE(TieneCaracteresControl(QStringLiteral("EA1AA\r\nBcc: x")));
    // U+2028 is a line separator outside ASCII, so a test for codes below 32 alone would let it
    // through.
    EXPECT_TRUE(TieneCaracteresControl(QString(QChar(0x2028))));
    EXPECT_FALSE(TieneCaracteresControl(QStringLiteral("José Ñandú")));
}

TEST(CuerpoHtmlConfirmacion, ListsTheContactEscapedAndShowsTheCard)
{
    // The name and the call carry markup characters, to show that each is escaped exactly once:
    // "&" becomes "&amp;" and not "&amp;amp;".
    TDatosCorreo d{"Pepe <b>&</b>", "EA1AA\"x", "2024/05/01", "10:00", "20M", "SSB"};
    const QString h = CuerpoHtmlConfirmacion(d, QString());
    EXPECT_TRUE(h.startsWith("<html><head><style>  .documento {    width: 140mm;    height: 90mm;"));
    EXPECT_TRUE(
        h.contains("<td style=\"width: 21.6535%;\">De:</td><td style=\"width: 37.2048%;\">Pepe "
                   "&lt;b&gt;&amp;&lt;/b&gt;</td></tr><tr><td style=\"width: 21.6535%;\">Para:</td><td "
                   "style=\"width: 37.2048%;\">EA1AA&quot;x</td></tr><tr><td style=\"width: "
                   "21.6535%;\">Fecha:</td><td style=\"width: 37.2048%;\">2024/05/01</td></tr><tr><td "
                   "style=\"width: 21.6535%;\">Hora:</td><td style=\"width: 37.2048%;\">10:00</td></tr>"))
        << h.toStdString();
    EXPECT_TRUE(
        h.contains("Modo:</td><td style=\"width: 37.2048%;\">SSB</td></tr></tbody></table><br><p>A "
                   "continuaci&oacute;n se muestra la tarjeta QSL:</p><img src=\"cid:Qsl\" "
                   "class=\"documento\" alt=\"\"><br><br><p>Puede responder a este email para corresponder "
                   "con su confirmación.</p>"));
    EXPECT_TRUE(h.endsWith("a trav&eacute;s del OrvDesktop</p></body></html>"));

    EXPECT_TRUE(
        CuerpoHtmlConfirmacion(d, "https://club.example.org/orv?a=1&b=2")
            .contains(
                "<a href=\"https://club.example.org/orv?a=1&amp;b=2\" target=\"_blank\">OrvDesktop</a>"));
    // An address with another scheme than the web one yields no link at all, rather than an
    // escaped one.
    EXPECT_FALSE(CuerpoHtmlConfirmacion(d, "javascript:alert(1)").contains("<a "));
}

TEST(ConstruirMensaje, IsMultipartRelatedWithTheHtmlAndTheInlinePicture)
{
    TMensajeCorreo m;
    m.remitente = "ea4xyz@example.com";
    m.nombreRemitente = "Begoña";
    m.destinatario = "dx1@example.com";
    m.asunto = AsuntoConfirmacion("EA1AA1");
    m.html = "<html>áé</html>";
    // 5000 bytes make 6668 base64 characters, so the line length check further down fails unless
    // the body is wrapped.
    m.jpeg = QByteArray(5000, '\xFF');
    // An offset of 7200 seconds must appear as +0200 with the local hour kept, not converted to
    // UTC.
    m.fecha = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::OffsetFromUTC, 7200);
    m.frontera = "=_frontera";
    m.idMensaje = "id1@example.com";
    const QByteArray r = ConstruirMensaje(m);

    const qsizetype fin = r.indexOf("\r\n\r\n");
    // Two bytes past the match keep the CRLF of the last header line and leave out the blank line.
    const QByteArray cabeceras = r.left(fin + 2);
    EXPECT_EQ(Cabecera(cabeceras, "Date"), "Wed, 01 May 2024 10:00:00 +0200");
    EXPECT_EQ(DecodificarCabecera(Cabecera(cabeceras, "Subject")), "Confirmación de QSO con EA1AA1");
    const QByteArray from = Cabecera(cabeceras, "From");
    EXPECT_TRUE(from.endsWith(" <ea4xyz@example.com>"));
    EXPECT_EQ(DecodificarCabecera(from.left(from.indexOf(" <"))), "Begoña");
    EXPECT_EQ(Cabecera(cabeceras, "To"), "<dx1@example.com>");
    EXPECT_EQ(Cabecera(cabeceras, "Content-Type"),
              "multipart/related; type=\"text/html\"; boundary=\"=_frontera\"");
    EXPECT_TRUE(Cabecera(cabeceras, "Bcc").isEmpty());

    const qsizetype p1 = r.indexOf("--=_frontera\r\n");
    // The closing delimiter has "--" before its CRLF, so this search finds only the delimiters
    // that open a part.
    const qsizetype p2 = r.indexOf("--=_frontera\r\n", p1 + 1);
    ASSERT_GT(p1, 0);
    ASSERT_GT(p2, p1);
    EXPECT_TRUE(r.endsWith("\r\n--=_frontera--\r\n"));
    const QByteArray html = r.mid(p1, p2 - p1);
    EXPECT_EQ(Cabecera(html, "Content-Type"), "text/html; charset=utf-8");
    const QByteArray cuerpoHtml = html.mid(html.indexOf("\r\n\r\n") + 4);
    // fromBase64 skips characters outside its alphabet by default, so the line breaks of the
    // wrapped body need no removal.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(cuerpoHtml)), m.html);
    const QByteArray imagen = r.mid(p2, r.lastIndexOf("--=_frontera--") - p2);
    EXPECT_EQ(Cabecera(imagen, "Content-Type"), "image/jpeg; name=\"qsl.jpg\"");
    EXPECT_EQ(Cabecera(imagen, "Content-ID"), "<Qsl>");
    EXPECT_EQ(Cabecera(imagen, "Content-Disposition"), "inline; filename=\"qsl.jpg\"");
    EXPECT_EQ(QByteArray::fromBase64(imagen.mid(imagen.indexOf("\r\n\r\n") + 4)), m.jpeg);
    for (const QByteArray &linea : r.split('\n')) {
        // Splitting on LF leaves the CR in the line, so 78 here means 77 characters of content.
        EXPECT_LE(linea.size(), 78);
        EXPECT_FALSE(linea.startsWith('.')) << "no line needs dot-stuffing";
    }
}

TEST(CodificarCabecera, SplitsLongTextsIntoShortEncodedWordsOnWholeCharacters)
{
    // The text is 60 * 2 + 3 + 4 = 127 bytes in UTF-8, or 172 base64 characters, far more than one
    // encoded word of 75 can hold. The last two characters take three and four bytes.
    const QString largo = QString("ñ").repeated(60) + "€😀";
    const QByteArray c = CodificarCabecera(largo);
    for (const QByteArray &l : c.split('\n'))
        EXPECT_LE(l.trimmed().size(), 75);
    EXPECT_EQ(DecodificarCabecera(c), largo);
    EXPECT_EQ(CodificarCabecera("EA1AA"), "EA1AA");
}
