// The callbook session layer against local TLS stand-ins of QRZ and
// HamQTH: the reply rules, the stored credentials, the logins, the
// validations and the tag fetch.
#include "callbook_test_support.h"

#include "platform/credentials.h"
#include "services/callbook/callbook_fill.h"
#include "services/callbook/session_upkeep.h"

#include <QTcpServer>

namespace
{

using Callbook = callbooktest::ConServidorCallbook;

} // namespace

// A missing tag, an unclosed tag and an empty element all give the same empty string, so a caller
// can't tell them apart by the value. With two elements of the same name the first one counts.
TEST(CallbookReglas, TagRuleIsLiteral)
{
    const struct {
        const char *xml, *etiqueta, *valor;
    } casos[] = {
        {"<a><Key>abc</Key></a>", "Key", "abc"},
        {"<Key>uno</Key><Key>dos</Key>", "Key", "uno"},
        {"<Key></Key>", "Key", ""},
        {"</Key>abc<Key>", "Key", ""},           // the closing tag comes first
        {"<Key>abc", "Key", ""},                 // never closed
        {"<Key a=\"1\">abc</Key>", "Key", ""},   // a tag with attributes is not found
        {"<key>abc</key>", "Key", ""},           // case-sensitive
        {"<nick>J&amp;J</nick>", "nick", "J&J"}, // the value is XML text
    };
    for (const auto &c : casos)
        EXPECT_EQ(ValorEtiquetaCallbook(QString::fromUtf8(c.xml), QLatin1String(c.etiqueta)),
                  QString::fromUtf8(c.valor))
            << c.xml;
}

// A value is XML text: a server that writes "JOS&#233; &AMP; MAR&#XED;A"
// means "JOSé & MARíA", whatever the letter case of its entities; what
// names no character stays as written, and no line break reaches a cell.
TEST(CallbookReglas, ValuesAreReadAsXmlText)
{
    // The line feed, the carriage return and the tab each become one space, which is why two
    // spaces stand before the final "b". In the last row, 1114112 is 0x110000, one past the
    // highest Unicode code point, D800 is half of a surrogate pair, and the final "&amp" lacks its
    // semicolon.
    const struct {
        const char *crudo, *texto;
    } casos[] = {
        {"JOS&#233; &AMP; MAR&#XED;A", "JOSé & MARíA"},
        {"Jos&#xe9; &amp; Mar&#237;a", "José & María"},
        {"&lt;b&gt; &QUOT;x&quot; &Apos;y&apos;", "<b> \"x\" 'y'"},
        {"&#x20AC; &#8364; &#x1F600;", "€ € 😀"},
        {"<![CDATA[R&D <1>]]> &amp;", "R&D <1> &"},
        {"calle 1&#10;piso 2&#13;\tb", "calle 1 piso 2  b"},
        // Not characters: kept as written.
        {"&#0; &#xD800; &#1114112; &#x; &#12a; &nbsp; & &amp",
         "&#0; &#xD800; &#1114112; &#x; &#12a; &nbsp; & &amp"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TextoXml(QString::fromUtf8(c.crudo)), QString::fromUtf8(c.texto)) << c.crudo;
}

// A reply is read in the encoding it declares; UTF-8 when it declares none.
TEST(CallbookReglas, RepliesAreReadInTheEncodingTheyDeclare)
{
    // The euro sign matters here: strict ISO-8859-1 has none, while windows-1252 puts it at byte
    // 0x80. Expecting it from the ISO-8859-1 rows means that declaration has to be read as
    // windows-1252.
    const QString nombre = QString::fromUtf8("José Núñez €");
    // The literal is split after \xF1 because the "e" that follows is a hex digit and would be
    // taken as part of the escape.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><a>Jos\xE9 N\xFA\xF1"
                              "ez \x80</a>";
    // The second row changes both the letter case of the encoding's name and the quotes around it.
    // In the sixth, the UTF-8 byte order mark wins over a declaration that says ISO-8859-1.
    const struct {
        QByteArray bytes;
        bool ok;
    } casos[] = {
        {latin1, true},
        {QByteArray(latin1).replace("ISO-8859-1", "iso-8859-1").replace('"', '\''), true},
        {QByteArray(latin1).replace("ISO-8859-1", "windows-1252"), true},
        {QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>") + nombre.toUtf8() + "</a>", true},
        {QByteArray("<?xml version=\"1.0\"?><a>") + nombre.toUtf8() + "</a>", true},
        {QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>") + nombre.toUtf8() +
             "</a>",
         true},
        // An encoding the program cannot read, with bytes beyond ASCII.
        {QByteArray(latin1).replace("ISO-8859-1", "x-desconocida"), false},
    };
    // The reason is compared just for the row that fails, and it has to quote the encoding's name
    // as the reply declared it.
    for (const auto &c : casos) {
        QString texto, motivo;
        EXPECT_EQ(TextoRespuestaCallbook(c.bytes, &texto, &motivo), c.ok) << c.bytes.toStdString();
        if (c.ok)
            EXPECT_EQ(ValorEtiquetaCallbook(texto, QStringLiteral("a")), nombre) << c.bytes.toStdString();
        else
            EXPECT_EQ(motivo, QString::fromUtf8("la respuesta viene en una codificación que el programa no "
                                                "sabe leer (x-desconocida)"));
    }
}

TEST(CallbookReglas, SessionKeysAreMaskedForTheLog)
{
    // What surrounds the key stays in the log line: the count after it is still readable.
    EXPECT_EQ(EnmascararSesion(QStringLiteral("<Session><Key>0123456789</Key><Count>3</Count></Session>")),
              QStringLiteral("<Session><Key>***</Key><Count>3</Count></Session>"));
    // Each occurrence is masked, not just the first, and the QRZ and HamQTH element names are both
    // covered.
    EXPECT_EQ(EnmascararSesion(QStringLiteral("<session_id>a1</session_id><session_id>b2</session_id>")),
              QStringLiteral("<session_id>***</session_id><session_id>***</session_id>"));
    // A reply cut short inside the key.
    EXPECT_EQ(EnmascararSesion(QStringLiteral("x<Key>012345")), QStringLiteral("x<Key>***"));
}

TEST(CallbookReglas, OnlyAToZBecomeCapitalsAndQslInfoJoinsTheYesFlags)
{
    // Accented letters and ñ keep their case, so a general Unicode upper-casing would fail here.
    EXPECT_EQ(MayusculasAZ(QStringLiteral("josé ñandú 7a")), QStringLiteral("JOSé ñANDú 7A"));
    // Just a capital "Y" counts as yes: "y", "?" and an absent tag add nothing. The names are
    // joined with "+", and with no yes at all the result is empty, with no stray separator.
    const struct {
        const char *flags, *info;
    } casos[] = {
        {"<lotw>Y</lotw><qsl>N</qsl><qsldirect>N</qsldirect><eqsl>Y</eqsl>", "LoTW+eQSL"},
        {"<lotw>Y</lotw><qsl>Y</qsl><qsldirect>Y</qsldirect><eqsl>Y</eqsl>", "LoTW+Bureau+Directa+eQSL"},
        {"<lotw>y</lotw><qsl>?</qsl><qsldirect>N</qsldirect>", ""},
        {"<qsldirect>Y</qsldirect>", "Directa"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(InfoQslHamQTH(QString::fromUtf8(c.flags)), QString::fromUtf8(c.info)) << c.flags;
}

TEST(CallbookCredenciales, UserNamesFromConfigPasswordsFromTheStore)
{
    orvtest::TempHome home;
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    // The file covers the reader's edge cases at once: a line with no key, a key with blanks
    // around it and in another letter case, an empty value, and a password in clear.
    ASSERT_TRUE(orvtest::WriteAll(home.file(QStringLiteral("config.ini")),
                                  "[section 1]\r\n=QRZUser\r\n  qrzuser =  EA1 \r\nHamQTHUser=\r\n"
                                  "HamQTHPass=clara\r\n"));
    // The key is trimmed, the value is not; a line that begins with "=" is
    // no key; an empty value gives the default.
    EXPECT_EQ(ReadCredential(QStringLiteral("QRZUser")), QStringLiteral("  EA1 "));
    EXPECT_EQ(ReadCredential(QStringLiteral("HamQTHUser"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_FALSE(HasQRZCredentials()); // no password stored
    // A clear password still in config.ini moves into the store.
    EXPECT_EQ(GetHamQTHPass(), QStringLiteral("clara"));
    // These two checks depend on the GetHamQTHPass call above, since that read is what moves the
    // password: it has to be gone from config.ini and present in the store.
    EXPECT_TRUE(leekey(RutaConfig(), QStringLiteral("HamQTHPass")).isEmpty());
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("HamQTHPass")), QStringLiteral("clara"));
    // The password is stored by now, so the empty HamQTHUser alone makes this false.
    EXPECT_FALSE(HasHamQTHCredentials()); // blank user

    // Saving a password of blanks succeeds; it is the later question whether credentials exist
    // that treats it as none.
    ASSERT_TRUE(GrabaCredencialesQRZ(QStringLiteral("EA1X"), QStringLiteral("  ")));
    EXPECT_FALSE(HasQRZCredentials()); // a password of blanks
    ASSERT_TRUE(GrabaCredencialesQRZ(QStringLiteral("EA1X"), QStringLiteral("s3creta")));
    EXPECT_TRUE(HasQRZCredentials());
    EXPECT_FALSE(orvtest::ReadAll(home.file(QStringLiteral("config.ini"))).contains("s3creta"));
}

TEST_F(Callbook, LoginTable)
{
    const QString uq = QStringLiteral("ea1qrz"), pq = QStringLiteral("pq");
    const QString uh = QStringLiteral("ea1ham"), ph = QStringLiteral("ph");
    // A refused login returns the word "error", not an empty string. The HTTP 500 row carries a
    // well-formed session, so the status has to be judged as well as the body.
    const struct {
        bool qrz;
        int status;
        QByteArray cuerpo;
        const char *resultado;
    } casos[] = {
        {true, 200, callbooktest::QRZSesion(QStringLiteral("0123456789abcdef")), "0123456789abcdef"},
        {true, 200, callbooktest::QRZSesion(QString()), "error"},          // empty element
        {true, 200, "<QRZDatabase></Key>abc<Key></QRZDatabase>", "error"}, // closing tag first
        {true, 200, callbooktest::QRZError(QStringLiteral("Username/password incorrect")), "error"},
        {true, 500, callbooktest::QRZSesion(QStringLiteral("0123456789abcdef")), "error"}, // HTTP error
        {false, 200, callbooktest::HamSesion(QStringLiteral("09b0ae90050be03c452ad235a1f2915ad684393c")),
         "09b0ae90050be03c452ad235a1f2915ad684393c"},
        {false, 200, callbooktest::HamError(QStringLiteral("Wrong user name or password")), "error"},
    };
    for (const auto &c : casos) {
        // Starting the fake over for each row keeps the request count below to that row's own
        // login.
        fake().Reiniciar();
        fake().Ruta(c.qrz ? callbooktest::RutaQRZLogin(uq, pq) : callbooktest::RutaHamLogin(uh, ph), c.status,
                    c.cuerpo);
        const QString r = c.qrz ? QRZLogin(uq, pq) : HamQTHLogin(uh, ph);
        EXPECT_EQ(r, QLatin1String(c.resultado)) << c.cuerpo.toStdString();
        // Exactly one request, also for the rows that fail: a refused login is not tried again.
        EXPECT_EQ(fake().Peticiones().size(), 1);
    }
}

TEST_F(Callbook, LoginWithoutCredentialsOrOffline)
{
    // Blank: no request and no diagnostic line.
    EXPECT_EQ(QRZLogin(QStringLiteral("   "), QStringLiteral("pq")), QString());
    EXPECT_EQ(HamQTHLogin(QStringLiteral("ea1ham"), QString()), QString());
    // This has to come before the offline attempt, which does write to the log.
    EXPECT_TRUE(env().ErrorLog().isEmpty());
    // Offline: "error" and the attempt line, still no request.
    SetInternetForzadoForTests(false);
    EXPECT_EQ(QRZLogin(QStringLiteral("ea1qrz"), QStringLiteral("pq")), QStringLiteral("error"));
    // The count also covers the two blank logins above, as the fake is not started over in
    // between.
    EXPECT_TRUE(fake().Peticiones().isEmpty());
    EXPECT_TRUE(env().ErrorLog().contains("QRZ: intento (hilo principal) usuario=ea1qrz"));
}

TEST_F(Callbook, UserPasswordAndCallsignArriveIntact)
{
    // These characters change a query when sent raw: "&" and "=" would start another parameter,
    // "#" would end the query, and "+" may be read as a space.
    const QString u = QStringLiteral("ea1&x=y"), p = QStringLiteral("p#a ss+&%");
    fake().Ruta(callbooktest::RutaHamLogin(u, p), 200,
                callbooktest::HamSesion(QStringLiteral("SESION-0001")));
    EXPECT_EQ(HamQTHLogin(u, p), QStringLiteral("SESION-0001"));
    const QString call = QStringLiteral("EA1&B#C/P");
    // No reply is set up for these two lookups and their results are ignored; just the queries
    // that reach the server matter.
    ConsultaHamQTH(QStringLiteral("SESION-0001"), call);
    ConsultaQRZ(QStringLiteral("K&1"), call);
    const QList<clubtest::Peticion> ps = fake().Peticiones();
    // The requests are read by position: the login first, then the HamQTH lookup, then the QRZ
    // one. A wrong count stops the test before the list is indexed.
    ASSERT_EQ(ps.size(), 3);
    EXPECT_EQ(callbooktest::Consulta(ps[0], QStringLiteral("u")), u);
    EXPECT_EQ(callbooktest::Consulta(ps[0], QStringLiteral("p")), p);
    EXPECT_EQ(callbooktest::Consulta(ps[1], QStringLiteral("callsign")), call);
    EXPECT_EQ(callbooktest::Consulta(ps[1], QStringLiteral("prg")), QStringLiteral("ORVDESKTOP"));
    EXPECT_EQ(callbooktest::Consulta(ps[2], QStringLiteral("callsign")), call);
    // The session key has to be encoded too: sent raw, "K&1" would arrive as "K".
    EXPECT_EQ(callbooktest::Consulta(ps[2], QStringLiteral("s")), QStringLiteral("K&1"));
}

TEST_F(Callbook, NoSessionKeyReachesTheErrorLog)
{
    const QString clave = QStringLiteral("f00dfeedcafe1234");
    fake().Ruta(callbooktest::RutaQRZLogin(QStringLiteral("u"), QStringLiteral("p")), 200,
                callbooktest::QRZSesion(clave));
    ASSERT_EQ(QRZLogin(QStringLiteral("u"), QStringLiteral("p")), clave);
    // The throttle lets one line through per 300 s: start it over so the
    // reply line is written too.
    ReiniciarTrazasCallbook();
    // The reply repeats the key, so it could leak through the logged body as well as through the
    // request's address.
    fake().Ruta(callbooktest::RutaQRZ(clave), 200, callbooktest::QRZSesion(clave));
    EXPECT_EQ(QRZValidateSession(clave), 1);
    const QString log = env().ErrorLog();
    EXPECT_TRUE(log.contains("QRZ: validacion ")) << log.toStdString();
    // The masked element proves that the reply line was written; without it, the absence of the
    // key below would prove little.
    EXPECT_TRUE(log.contains("<Key>***</Key>")) << log.toStdString();
    EXPECT_FALSE(log.contains(clave)) << log.toStdString();
    // The password used here is the single letter "p", which ordinary log text contains, so the
    // word "password" is looked for instead.
    EXPECT_FALSE(log.contains("password")) << log.toStdString();
}

TEST_F(Callbook, ValidationTable)
{
    const QString k = QStringLiteral("K0123456");
    // The results are 1 for a session that works, 2 for one the service rejects as invalid or
    // expired, and 0 when the reply settles neither. An HTTP 503 gives 0 even though its body
    // holds a key, and so does an error about something else, such as a callsign not found.
    const struct {
        bool qrz;
        int status;
        const char *cuerpo;
        int resultado;
    } casos[] = {
        {true, 200, "<Session><Key>K0123456</Key></Session>", 1},
        {true, 200, "<Key>x</Key><Error>Invalid session key</Error>", 1}, // the valid marker wins
        {true, 200, "<Session><Error>Invalid session key</Error></Session>", 2},
        {true, 200, "<Session><Error>Busy</Error></Session>", 0},
        {true, 503, "<Session><Key>K0123456</Key></Session>", 0},
        {false, 200, "<HamQTH><search><callsign>OK2CQR</callsign></search></HamQTH>", 1},
        {false, 200, "<HamQTH><session><error>Session does not exist or expired</error></session></HamQTH>",
         2},
        {false, 200, "<HamQTH><session><error>Callsign not found</error></session></HamQTH>", 0},
    };
    grabakey(RutaConfig(), QStringLiteral("Callsign"), QStringLiteral("EA4ZZ"));
    for (const auto &c : casos) {
        fake().Reiniciar();
        fake().Ruta(c.qrz ? callbooktest::RutaQRZ(k) : callbooktest::RutaHam(k, QStringLiteral("EA4ZZ")),
                    c.status, c.cuerpo);
        EXPECT_EQ(c.qrz ? QRZValidateSession(k) : HamQTHValidateSession(k, QStringLiteral("EA4ZZ")),
                  c.resultado)
            << c.cuerpo;
    }
}

TEST_F(Callbook, ValidationWithoutCredentialsOfflineOrWithoutCallsign)
{
    // A blank station callsign still sends one the service knows.
    fake().Ruta(callbooktest::RutaHam(QStringLiteral("SESION"), IndicativoValidacionHamQTH()), 200,
                "<HamQTH><search></search></HamQTH>");
    EXPECT_EQ(HamQTHValidateSession(QStringLiteral("SESION"), QStringLiteral("  ")), 1);
    SetInternetForzadoForTests(false);
    // The same call gives two results: 0 while credentials are stored but there is no connection,
    // and 2 once they are erased. The missing credentials therefore decide even when offline.
    EXPECT_EQ(QRZValidateSession(QStringLiteral("SESION")), 0);
    GrabaCredencialesQRZ(QString(), QString());
    EXPECT_EQ(QRZValidateSession(QStringLiteral("SESION")), 2);
    // The one request is the HamQTH validation; neither QRZ call reached the server.
    EXPECT_EQ(fake().Peticiones().size(), 1);
}

TEST_F(Callbook, TagFetchNeedsWellFormedXml)
{
    const QString url = fake().Url() + QStringLiteral("/xml.php?id=x&callsign=EA1A&prg=ORVDESKTOP");
    const QString ruta = QStringLiteral("GET /xml.php?id=x&callsign=EA1A&prg=ORVDESKTOP");
    fake().Ruta(ruta, 200, "<HamQTH><search><grid>IN80</grid></search></HamQTH>");
    EXPECT_EQ(HttpGetXmlTagValue(QStringLiteral("grid"), url), QStringLiteral("IN80"));
    EXPECT_EQ(HttpGetXmlTagValue(QStringLiteral("nick"), url), QString());
    // The grid element itself is complete, but the root is never closed. A literal tag search
    // would still find IN80 here, whereas this fetch rejects the whole document.
    fake().Ruta(ruta, 200, "<HamQTH><search><grid>IN80</grid></search>");
    EXPECT_EQ(HttpGetXmlTagValue(QStringLiteral("grid"), url), QString());
    // The body is well formed this time, so the 404 status is what empties the result.
    fake().Ruta(ruta, 404, "<a><grid>IN80</grid></a>");
    EXPECT_EQ(HttpGetXmlTagValue(QStringLiteral("grid"), url), QString());
}

TEST(CallbookConexion, ProbeConnectsWithinTwoSeconds)
{
    QTcpServer servidor;
    // Port 0 lets the system pick a free port, so the test can't clash with another listener.
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(CheckInternetConnection(QStringLiteral("127.0.0.1"), servidor.serverPort()));
    // The port has to be read before closing, because a closed QTcpServer reports 0.
    const quint16 puerto = servidor.serverPort();
    servidor.close();
    EXPECT_FALSE(CheckInternetConnection(QStringLiteral("127.0.0.1"), puerto));
}
