// The message format of the station link: how a receiver reads fields and
// commands, the duplicate key, the exact bytes of every message, the MSGID,
// framing on a stream and the text on the wire.
#include "orv_test.h"

#include "logcore/adif_format.h"
#include "mainwindow/add_fanout.h"
#include "mainwindow/grid_commands.h"
#include "stationlink/link_message.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace
{

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Pins what a receiver gets from damaged or odd fields: an unusable length gives an empty value,
// never an error, and a length past the end gives what is left.
TEST(LinkMessage, FieldReadingTable)
{
    // The tag is passed with its "<" and ":", which is why "<MODE:" does not match inside
    // "<SUBMODE:". In the COMMENT:9 row the nine characters are blank, tab, blank, "a b", blank,
    // CR and LF, and trimming leaves "a b". In the COMMENT:6 row the count stops just before the
    // ">" of "<Y:1>", because the length rules and not the next "<".
    const struct {
        const char *texto, *etiqueta, *valor;
    } casos[] = {
        {"<CALL:5>EA4XX <BAND:3>20M ", "<CALL:", "EA4XX"},
        {"<CALL:5>EA4XX <BAND:3>20M ", "<BAND:", "20M"},
        {"<BAND:3>20M ", "<CALL:", ""},                     // missing tag
        {"<CALL:5 EA4XX", "<CALL:", ""},                    // missing ">"
        {"<CALL:-3>EA4 ", "<CALL:", ""},                    // negative length
        {"<CALL:X>EA4 ", "<CALL:", ""},                     // letter for the length
        {"<CALL:>EA4 ", "<CALL:", ""},                      // no length at all
        {"<CALL:0>EA4 ", "<CALL:", ""},                     // zero
        {"<CALL:40>EA4XX  ", "<CALL:", "EA4XX"},            // past the end: the rest, trimmed
        {"<CALL:3>AB1 <CALL:3>CD2 ", "<CALL:", "AB1"},      // the first occurrence wins
        {"<SUBMODE:3>FT2 <MODE:4>MFSK ", "<MODE:", "MFSK"}, // not found inside SUBMODE
        {"<SUBMODE:3>FT2 <MODE:4>MFSK ", "<SUBMODE:", "FT2"},
        {"<COMMENT:9> \t a b \r\n <EOR>", "<COMMENT:", "a b"}, // blanks and controls trimmed
        {"<COMMENT:6>x <Y:1> <EOR>", "<COMMENT:", "x <Y:1"},   // a value may hold tags
        {"<CALL:99999999999>A", "<CALL:", ""},                 // a length that is no integer
        {"<CALL:5>EA4XX", "<call:", ""},                       // exact as to case
    };
    for (const auto &c : casos)
        EXPECT_EQ(ValorEtiqueta(U(c.texto), U(c.etiqueta)), U(c.valor)) << c.texto << " " << c.etiqueta;

    // Read from the upper-cased text, as receivers do.
    EXPECT_EQ(ValorEtiqueta(MayusculasAscii(QStringLiteral("<call:3>ab1 ")), QStringLiteral("<CALL:")),
              QStringLiteral("AB1"));
    // The tag is found here thanks to the folding; the result is empty because "X" is not a
    // number.
    EXPECT_EQ(ValorEtiqueta(MayusculasAscii(QStringLiteral("<call:x>ab1 ")), QStringLiteral("<CALL:")),
              QString());
    // The untrimmed reader takes exactly n characters.
    EXPECT_EQ(CampoEtiqueta(QStringLiteral("<COMMENT:4> ab  "), QStringLiteral("<COMMENT:")),
              QStringLiteral(" ab "));
}

// The arguments are the text, the position of ">" and the position of ":", both counted from 1 so
// that 0 can mean "not found". In "<CALL:12>" the colon is the 6th character and ">" the 9th,
// which leaves "12" between them.
TEST(LinkMessage, LengthBetweenColonAndGreaterThan)
{
    const QString t = QStringLiteral("<CALL:12>");
    EXPECT_EQ(LongitudEtiqueta(t, 9, 6), 12);
    EXPECT_EQ(LongitudEtiqueta(t, 6, 6), 0);  // ":" not before ">"
    EXPECT_EQ(LongitudEtiqueta(t, 9, 0), 0);  // no ":"
    EXPECT_EQ(LongitudEtiqueta(t, 99, 6), 0); // beyond the text
    // A negative number is passed through as it is, so a caller has to reject it itself, as the
    // field reader does for "<CALL:-3>".
    EXPECT_EQ(LongitudEtiqueta(QStringLiteral("<A:-2>"), 6, 3), -2);
    // Trailing junk spoils the whole number; the leading 2 is not used.
    EXPECT_EQ(LongitudEtiqueta(QStringLiteral("<A:2x>"), 6, 3), 0);
}

// Field lengths count characters, so folding must not change the length of the text. A full
// Unicode upper-casing can, as with "ß" becoming "SS", and every later field would then be read
// from the wrong place.
TEST(LinkMessage, UpperCasingFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(MayusculasAscii(U("ea4xx ñandú é")), U("EA4XX ñANDú é"));
    // The index counts from 0, unlike the positions LongitudEtiqueta takes.
    EXPECT_EQ(IndiceSinCaso(U("ab<eOr>"), u"<EOR>"), 2);
    // An accented R is not the R of the end mark, so this text holds no end.
    EXPECT_EQ(IndiceSinCaso(U("ab<EOŔ>"), u"<EOR>"), -1);
}

// "José" counts 4 although it takes 5 bytes in UTF-8, and the emoji counts 2 because it is a
// surrogate pair, so "a" plus the emoji gives 3. Sender and receiver have to count in the same
// unit or the fields after a value like these shift.
TEST(LinkMessage, SharedFormatterCountsUtf16Units)
{
    EXPECT_EQ(adif(QStringLiteral("CALL"), QString()), QStringLiteral("<CALL:0> "));
    EXPECT_EQ(adif(QStringLiteral("NAME"), U("José")), U("<NAME:4>José "));
    EXPECT_EQ(adif(QStringLiteral("NAME"), U("a\U0001F600")), U("<NAME:3>a\U0001F600 "));
}

TEST(LinkMessage, CommandRecognition)
{
    // 16 is the length of "<CALL:2>AB <EOR>"; the blank behind it is outside the count.
    const QString params = QStringLiteral("<parameters:16><CALL:2>AB <EOR> ");
    // For the log commands the number is the length of the name, and the name must match exactly
    // once cut: 4 takes "LOG " with its blank and 2 takes "LO", and neither is Log. For ACK, PING
    // and the like the number is a fixed part of the literal and no length, as ACK has three
    // letters but goes as 21.
    const struct {
        QString texto;
        TComandoEnlace comando;
    } casos[] = {
        {QStringLiteral("<COMMAND:3>Log ") + params, TComandoEnlace::Log},
        {QStringLiteral("<command:3>log ") + params, TComandoEnlace::Log},
        {QStringLiteral("<COMMAND:4>LOG ") + params, TComandoEnlace::Ninguno}, // name "LOG "
        {QStringLiteral("<COMMAND:2>LOG ") + params, TComandoEnlace::Ninguno}, // name "LO"
        {QStringLiteral("<COMMAND:6>EDITAR ") + params, TComandoEnlace::Editar},
        {QStringLiteral("<COMMAND:7>DIPLOMA ") + params, TComandoEnlace::Diploma},
        {QStringLiteral("<COMMAND:8>ELIMINAR ") + params, TComandoEnlace::Eliminar},
        {QLatin1String(kMensajeDesconectar), TComandoEnlace::Desconectar},
        {QStringLiteral("<COMMAND:21>ACK <MSGID:1>A<EOR>"), TComandoEnlace::Ack},
        {QStringLiteral("<command:21>ack <msgid:1>a<eor>"), TComandoEnlace::Ack},
        {QStringLiteral("<COMMAND:3>ACK <MSGID:1>A<EOR>"), TComandoEnlace::Ninguno}, // ACK only as 21
        {QStringLiteral("<COMMAND:25>PING <NODE:1>N <IPS:0> <EOR>"), TComandoEnlace::Ping},
        {QLatin1String(kMensajeSondaPing), TComandoEnlace::Ping},
        {QStringLiteral("<COMMAND:26>PONG <NODE:1>N<EOR>"), TComandoEnlace::Pong},
        {QLatin1String(kMensajeGuardar), TComandoEnlace::Guardar},
        {QLatin1String(kMensajeListo), TComandoEnlace::Listo},
        {QStringLiteral("<COMMAND:30>MASTER_OFF <MOTIVO:0> <EOR>"), TComandoEnlace::MasterOff},
        {QStringLiteral("<COMMAND:31>NUEVO_MASTER <CALL:0> <EOR>"), TComandoEnlace::NuevoMaster},
        // A control literal is obeyed wherever it stands: this is what the
        // senders' escaping of values is for.
        {QStringLiteral("<COMMAND:3>Log <parameters:40><COMMENT:22>x<COMMAND:21>ACK x <EOR> "),
         TComandoEnlace::Ack},
        {QStringLiteral("<CALL:5>EA4XX <EOR>"), TComandoEnlace::Ninguno},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ComandoDe(c.texto), c.comando) << c.texto.toStdString();
    // The name comes back with its blank, which is why the COMMAND:4 row above is no Log.
    EXPECT_EQ(NombreComando(QStringLiteral("<COMMAND:4>LOG <")), QStringLiteral("LOG "));
}

// Two copies of one contact must give one key even if they came by different routes, so the key is
// built from normalised fields and not from the text.
TEST(LinkMessage, DuplicateKey)
{
    // This form has a command, a MSGID, lower-case values and a time with seconds; the datagram
    // below has none of these and puts its fields in another order. Folding the case and cutting
    // 120530 to 1205 makes both keys equal.
    const QString log6 = QStringLiteral("<COMMAND:3>Log <parameters:99><BAND:3>20m <CALL:5>ea4xx <MODE:3>SSB "
                                        "<QSO_DATE:8>20240101 <TIME_ON:6>120530 <EOR> <MSGID:2>AA<EOR>");
    const QString datagrama = QStringLiteral("<CALL:5>EA4XX <BAND:3>20M <MODE:3>SSB <QSO_DATE:8>20240101 "
                                             "<TIME_ON:4>1205 <EOR>");
    EXPECT_EQ(ClaveMensaje(log6), QStringLiteral("L|EA4XX|20240101|1205|20M|SSB"));
    EXPECT_EQ(ClaveMensaje(log6), ClaveMensaje(datagrama));

    // The submode is preferred to the mode.
    EXPECT_EQ(
        ClaveMensaje(QStringLiteral("<CALL:2>AB <QSO_DATE:1>1 <TIME_ON:1>2 <MODE:4>MFSK <SUBMODE:3>FT2 ")),
        QStringLiteral("L|AB|1|2||FT2"));
    // Any other command, or a contact field missing: the whole text.
    const QString editar = QStringLiteral("<COMMAND:6>EDITAR <parameters:9><CALL:2>ab <EOR>");
    // The raw text keeps its case here, "ab" included, so such messages are duplicates only if
    // they are identical.
    EXPECT_EQ(ClaveMensaje(editar), QStringLiteral("R|") + editar);
    // Date, band and mode are absent. A missing band alone does not lead here: the case above has
    // none and still gets a contact key, with an empty place between two bars.
    EXPECT_EQ(ClaveMensaje(QStringLiteral("<CALL:2>ab <TIME_ON:1>2 ")),
              QStringLiteral("R|<CALL:2>ab <TIME_ON:1>2 "));
}

// The fixed shape matters because the id is read back from upper-cased text: lower-case digits
// would not compare equal after the trip.
TEST(LinkMessage, MessageIdIsFresh32UpperHex)
{
    const QRegularExpression forma(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> vistos;
    for (int i = 0; i < 200; ++i) {
        const QString id = NuevoMsgId();
        // Stops at the first malformed id, since the count below would mean little after it.
        ASSERT_TRUE(forma.match(id).hasMatch()) << id.toStdString();
        vistos.insert(id);
    }
    EXPECT_EQ(vistos.size(), 200);
    // Tag and id are both folded, so an id echoed in lower case still matches the one sent. A
    // message without an id gives "-", not an empty string.
    EXPECT_EQ(MsgIdDe(QStringLiteral("<msgid:3>abc<eor>")), QStringLiteral("ABC"));
    EXPECT_EQ(MsgIdDe(QStringLiteral("<CALL:2>AB ")), QStringLiteral("-"));
}

// Every message form, byte for byte as it goes on the wire.
TEST(LinkMessage, GoldenBytesOfEveryMessageForm)
{
    // The values are as the program holds them, and the bytes below show the conversions: the date
    // loses its slashes, the time its colon, and FT2 goes out as mode MFSK with submode FT2. The
    // exchange goes out as MATRI.
    TContacto c;
    c.banda = QStringLiteral("20M");
    c.indicativo = QStringLiteral("EA4XX");
    c.frecuencia = QStringLiteral("14.200");
    c.modo = QStringLiteral("FT2");
    c.fecha = QStringLiteral("2024/01/31");
    c.hora = QStringLiteral("07:09");
    c.rstEnviado = QStringLiteral("59");
    c.rstRecibido = QStringLiteral("57");
    c.locator = QStringLiteral("IN80");
    c.operador = QStringLiteral("EA1ZZ");
    c.conIntercambio = true;
    c.intercambioRecibido = QStringLiteral("MAD");
    c.comentario = U("Año");
    // The fields add up to 201 characters and "<EOR>" makes 206; the last blank is not counted.
    // The "ñ" is one character and one byte on the wire, so the lengths hold for the bytes too.
    const QByteArray log =
        "<COMMAND:3>Log <parameters:206><BAND:3>20M <CALL:5>EA4XX <FREQ:6>14.200 "
        "<MODE:4>MFSK <SUBMODE:3>FT2 <QSO_DATE:8>20240131 <TIME_ON:4>0709 <RST_SENT:2>59 "
        "<RST_RCVD:2>57 <GRIDSQUARE:4>IN80 <OPERATOR:5>EA1ZZ <MATRI:3>MAD <COMMENT:3>A\xF1o "
        "<EOR> ";
    // Two builders produce this message, and both are held to the same bytes so that a change in
    // one cannot drift from the other.
    EXPECT_EQ(TextoACable(MensajeSincroAlta(c)), log);
    // The same through the link's own builder.
    EXPECT_EQ(TextoACable(MensajeComandoLog(QStringLiteral("Log"), {{"BAND", "20M"},
                                                                    {"CALL", "EA4XX"},
                                                                    {"FREQ", "14.200"},
                                                                    {"MODE", "MFSK"},
                                                                    {"SUBMODE", "FT2"},
                                                                    {"QSO_DATE", "20240131"},
                                                                    {"TIME_ON", "0709"},
                                                                    {"RST_SENT", "59"},
                                                                    {"RST_RCVD", "57"},
                                                                    {"GRIDSQUARE", "IN80"},
                                                                    {"OPERATOR", "EA1ZZ"},
                                                                    {"MATRI", "MAD"},
                                                                    {"COMMENT", U("Año")}})),
              log);

    // Details that are easy to lose in a change: "elimina" and "parameters" stay in lower case; an
    // empty GRIDSQUARE is sent with length 0 rather than left out; PING has a blank before "<EOR>"
    // and PONG has none; the log commands end with a blank after "<EOR>" and the control messages
    // do not. In the first row the fields take 14 and 41 characters, and with the 5 of "<EOR>"
    // that makes 60.
    const struct {
        QString texto;
        QByteArray bytes;
    } casos[] = {
        {MensajeEliminar(12, QStringLiteral("EA4XX|20240131|0709|20M|SSB")),
         "<COMMAND:8>ELIMINAR <parameters:60><elimina:2>12 <CLAVEOLD:27>EA4XX|20240131|0709|20M|SSB <EOR> "},
        {MensajeComandoLog(QStringLiteral("ELIMINAR"), {{"elimina", "0"}, {"CLAVEOLD", "AB|1|2|3|4"}}),
         "<COMMAND:8>ELIMINAR <parameters:42><elimina:1>0 <CLAVEOLD:10>AB|1|2|3|4 <EOR> "},
        {MensajeComandoLog(QStringLiteral("EDITAR"), {{"BAND", "40M"},
                                                      {"CALL", "EA4XX"},
                                                      {"FREQ", "7.1"},
                                                      {"MODE", "SSB"},
                                                      {"QSO_DATE", "20240131"},
                                                      {"TIME_ON", "0709"},
                                                      {"RST_SENT", "59"},
                                                      {"RST_RCVD", "59"},
                                                      {"GRIDSQUARE", ""},
                                                      {"OPERATOR", "EA1ZZ"},
                                                      {"EMAIL", "a@b.es"},
                                                      {"COMMENT", "hola"},
                                                      {"UNDIPLOM", "DME-1 @ DME+"},
                                                      {"ESTE", "3"},
                                                      {"CLAVEOLD", "EA4XX|20240131|0709|40M|SSB"}}),
         "<COMMAND:6>EDITAR <parameters:264><BAND:3>40M <CALL:5>EA4XX <FREQ:3>7.1 <MODE:3>SSB "
         "<QSO_DATE:8>20240131 <TIME_ON:4>0709 <RST_SENT:2>59 <RST_RCVD:2>59 <GRIDSQUARE:0> "
         "<OPERATOR:5>EA1ZZ "
         "<EMAIL:6>a@b.es <COMMENT:4>hola <UNDIPLOM:12>DME-1 @ DME+ <ESTE:1>3 "
         "<CLAVEOLD:27>EA4XX|20240131|0709|40M|SSB <EOR> "},
        {MensajeComandoLog(QStringLiteral("DIPLOMA"), {{"DIPLOMAS", "DME|DIE"}}),
         "<COMMAND:7>DIPLOMA <parameters:25><DIPLOMAS:7>DME|DIE <EOR> "},
        {QLatin1String(kMensajeDesconectar), "<COMMAND:11>DESCONECTAR<EOR>"},
        {MensajeAck(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")),
         "<COMMAND:21>ACK <MSGID:32>0123456789ABCDEF0123456789ABCDEF<EOR>"},
        {MensajePing(QStringLiteral("N0000002A000003E8"), QStringLiteral("192.168.1.5|10.0.0.2")),
         "<COMMAND:25>PING <NODE:17>N0000002A000003E8 <IPS:20>192.168.1.5|10.0.0.2 <EOR>"},
        {QLatin1String(kMensajeSondaPing), "<COMMAND:25>PING<EOR>"},
        {MensajePong(QStringLiteral("N1"), QStringLiteral("3-0A1B2C3D"), QStringLiteral("CAMPO"),
                     QStringLiteral("10.0.0.2|10.0.0.3")),
         "<COMMAND:26>PONG <NODE:2>N1 <SIG:10>3-0A1B2C3D <LOG:5>CAMPO <PEERS:17>10.0.0.2|10.0.0.3<EOR>"},
        {QLatin1String(kMensajeGuardar), "<COMMAND:27>GUARDAR<EOR>"},
        {QLatin1String(kMensajeListo), "<COMMAND:28>LISTO<EOR>"},
        {MensajeMasterOff(U("Cierre del programa")),
         "<COMMAND:30>MASTER_OFF <MOTIVO:19>Cierre del programa <EOR>"},
        {MensajeNuevoMaster(QStringLiteral("EA1ZZ"), QStringLiteral("CAMPO"), QStringLiteral("10.0.0.9"),
                            QStringLiteral("10.0.0.9"), QStringLiteral("N2")),
         "<COMMAND:31>NUEVO_MASTER <CALL:5>EA1ZZ <LOG:5>CAMPO <IP:8>10.0.0.9 <IPS:8>10.0.0.9 <NODE:2>N2 "
         "<EOR>"},
        {InsertarMsgId(MensajeComandoLog(QStringLiteral("DIPLOMA"), {{"DIPLOMAS", "DME"}}),
                       QStringLiteral("0123456789ABCDEF0123456789ABCDEF")),
         "<COMMAND:7>DIPLOMA <parameters:21><DIPLOMAS:3>DME <MSGID:32>0123456789ABCDEF0123456789ABCDEF<EOR>"},
    };
    // Compared as bytes after the conversion for the wire, so a change in either the builder or
    // the encoding shows up.
    for (const auto &caso : casos)
        EXPECT_EQ(TextoACable(caso.texto), caso.bytes) << caso.texto.toStdString();
}

TEST(LinkMessage, MsgIdInsertion)
{
    // The id has 32 characters, as the length written into campo says. The new field brings its
    // own "<EOR>", which takes the place of the one cut off.
    const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    const QString campo = QStringLiteral("<MSGID:32>") + id + QStringLiteral("<EOR>");
    // The "parameters" length still counts the text as it was built, with
    // its "<EOR>"; the blank after that field goes with the rest.
    const QString log = MensajeComandoLog(QStringLiteral("Log"), {{"CALL", "AB"}});
    // Checked first to show where the 16 comes from: 11 characters for the CALL field with its
    // blank and 5 for "<EOR>".
    EXPECT_EQ(log, QStringLiteral("<COMMAND:3>Log <parameters:16><CALL:2>AB <EOR> "));
    EXPECT_EQ(InsertarMsgId(log, id), QStringLiteral("<COMMAND:3>Log <parameters:16><CALL:2>AB ") + campo);
    // Lower case "<eor>" is the end too, and everything after it goes.
    EXPECT_EQ(InsertarMsgId(QStringLiteral("<CALL:2>AB <eor> resto <EOR>"), id),
              QStringLiteral("<CALL:2>AB ") + campo);
    // Without "<EOR>": appended.
    EXPECT_EQ(InsertarMsgId(QStringLiteral("<CALL:2>AB "), id), QStringLiteral("<CALL:2>AB ") + campo);
}

TEST(LinkMessage, ValuesCannotEndOrCommandTheMessage)
{
    // Just the "<" is changed, to "[", one character for one, so a value keeps its length. That is
    // enough, because without the "<" neither the end mark nor a tag is recognised.
    EXPECT_EQ(ValorEnlace(QStringLiteral("a<EOR>b<eor>c")), QStringLiteral("a[EOR>b[eor>c"));
    EXPECT_EQ(ValorEnlace(QStringLiteral("x<command:30>MASTER_OFF")),
              QStringLiteral("x[command:30>MASTER_OFF"));
    EXPECT_EQ(ValorEnlace(QStringLiteral("<CLAVEOLD:3>A|B")), QStringLiteral("[CLAVEOLD:3>A|B"));
    // A "<" that starts neither a tag nor a whole end mark stays as typed: before a blank, a digit
    // or a colon, or in an unfinished "<EO".
    EXPECT_EQ(ValorEnlace(QStringLiteral("a < b <3 <: <EO")), QStringLiteral("a < b <3 <: <EO"));

    // A comment built into a message the way the add does it, then made
    // ready for the outbox: the message keeps its fields and its end, and
    // nothing in it is obeyed as a command.
    TContacto c;
    c.indicativo = QStringLiteral("EA4XX");
    c.fecha = QStringLiteral("2024/01/31");
    c.hora = QStringLiteral("07:09");
    // Holds the end mark in both cases, a control command that would be obeyed, and the three
    // kinds of line break: CR LF, CR alone and LF alone.
    c.comentario = QStringLiteral("a<eor>\r\nb<COMMAND:30>MASTER_OFF <MOTIVO:1>x<EOR>\rc\nd");
    // Making the text ready has to come before the id is inserted. InsertarMsgId cuts at the first
    // "<EOR>" in either case, so with the raw comment it would cut right after the "a" and lose
    // the rest.
    const QString cola = PrepararMensajeCola(MensajeSincroAlta(c));
    const QString con = InsertarMsgId(cola, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_FALSE(con.contains(u'\r'));
    EXPECT_FALSE(con.contains(u'\n'));
    EXPECT_EQ(ComandoDe(con), TComandoEnlace::Log);
    // A second message follows so that a wrong end shows: an end mark left in the comment would
    // give more than two frames.
    QString flujo = con + QStringLiteral("<COMMAND:25>PING<EOR>");
    const QStringList mensajes = TrocearMensajes(flujo);
    ASSERT_EQ(mensajes.size(), 2);
    EXPECT_EQ(mensajes[0], con);
    const QString t = MayusculasAscii(con);
    // Read with the untrimmed reader, so a wrong COMMENT length would show as a missing or an
    // extra character. CR LF became one "\n" mark, not two. Both sides are upper-cased because t
    // is.
    EXPECT_EQ(CampoEtiqueta(t, QStringLiteral("<COMMENT:")),
              MayusculasAscii(QStringLiteral("a[eor>\\nb[COMMAND:30>MASTER_OFF [MOTIVO:1>x[EOR>\\nc\\nd")));
    EXPECT_EQ(ValorEtiqueta(t, QStringLiteral("<MSGID:")),
              QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    // The "parameters" length was written anew for the longer comment.
    const QString interior = CampoEtiqueta(cola, QStringLiteral("<parameters:"));
    // The lone CR and the lone LF each grew from one character to two, so the comment went from 52
    // to 54. With the old length the text read here would be two short and end in "<EO".
    EXPECT_TRUE(interior.endsWith(QStringLiteral("<EOR>"))) << interior.toStdString();

    // A message without anything to change comes out the same.
    const QString limpio = MensajeEliminar(3, QStringLiteral("AB|1|2|3|4"));
    // The blank after "<EOR>" has to survive as well, since the comparison is exact.
    EXPECT_EQ(PrepararMensajeCola(limpio), limpio);
}

// TrocearMensajes takes the whole messages out of the buffer it is given and leaves the unfinished
// tail there, so the caller must keep that buffer and append the next read to it.
TEST(LinkMessage, FramingOnAStream)
{
    const QString a = QStringLiteral("<COMMAND:21>ACK <MSGID:1>A<EOR>");
    // The line break in front of this message is not skipped: it comes out as part of the message.
    const QString b = QStringLiteral("\r\n<CALL:2>AB <eor>");
    QString buffer = a + b + QStringLiteral("<COMMAND:27>GUA");
    EXPECT_EQ(TrocearMensajes(buffer), QStringList({a, b}));
    EXPECT_EQ(buffer, QStringLiteral("<COMMAND:27>GUA"));

    // One message over three reads comes out once, after the third.
    QString pendiente;
    QStringList salida;
    // The cuts fall inside the command name and inside the end mark, which is also in mixed case.
    // An end mark looked for in each read alone would be missed here; it has to be searched for in
    // the joined text.
    for (const QString &trozo :
         {QStringLiteral("<COMMAND:28>LI"), QStringLiteral("STO<E"), QStringLiteral("oR>x")}) {
        pendiente += trozo;
        salida += TrocearMensajes(pendiente);
        if (trozo != QStringLiteral("oR>x")) {
            EXPECT_TRUE(salida.isEmpty());
        }
    }
    // The message keeps its end mark as it was written, in mixed case.
    EXPECT_EQ(salida, QStringList{QStringLiteral("<COMMAND:28>LISTO<EoR>")});
    EXPECT_EQ(pendiente, QStringLiteral("x"));
    // -1 and not 0 for no end, since 0 could be a real position.
    EXPECT_EQ(FinDeMensaje(u"sin fin"), -1);
}

TEST(LinkMessage, TextOnTheWire)
{
    // The wire uses Windows-1252: "ñ" is the byte F1 and "€" the byte 80. "ł" has no place there
    // and becomes "?", one byte for one character, so the lengths in the message still fit; the
    // letter itself cannot be recovered.
    EXPECT_EQ(TextoACable(U("Año €ł")), QByteArray("A\xF1o \x80?"));
    EXPECT_EQ(CableATexto(QByteArray("A\xF1o \x80")), U("Año €"));
    // A datagram is 7-bit ASCII.
    EXPECT_EQ(DatagramaATexto(QByteArray("<CALL:3>A\xF1o ")), QStringLiteral("<CALL:3>A?o "));
}

TEST(LinkMessage, BarListsAndTraceCuts)
{
    // Each call takes the first item and its bar off the text: "a||b" leaves "|b", then "b", then
    // nothing. The second call returns an empty item although more follow, so a loop has to stop
    // when the text is empty, not when an item is.
    QString t = QStringLiteral("a||b");
    EXPECT_EQ(SiguienteCampoBarra(t), QStringLiteral("a"));
    EXPECT_EQ(SiguienteCampoBarra(t), QString());
    EXPECT_EQ(SiguienteCampoBarra(t), QStringLiteral("b"));
    EXPECT_TRUE(t.isEmpty());
    // A text exactly at the limit is left alone. A longer one keeps that many characters and adds
    // the full length in brackets, so the result can be longer than the limit.
    EXPECT_EQ(RecortarTexto(QStringLiteral("abcdef"), 6), QStringLiteral("abcdef"));
    EXPECT_EQ(RecortarTexto(QStringLiteral("abcdefg"), 3), QStringLiteral("abc...[7]"));
}

// Random values full of the texts that break messages: once made ready for
// the outbox, every message is one frame, names its command, carries its
// id, and gives back each value (made safe, line breaks as "\n") from its
// own field.
TEST(LinkMessage, AnyValueSurvivesTheOutboxForm)
{
    // The seed differs on each run and is printed with a failure; putting that number here repeats
    // the same values.
    const quint32 semilla = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "semilla " << semilla);
    QRandomGenerator rng(semilla);
    // The pieces join at random, so marks also arise across them, such as a CR followed by an LF
    // from two separate pieces.
    const QStringList trozos = {
        QStringLiteral("<EOR>"),      QStringLiteral("<eor>"), QStringLiteral("<COMMAND:30>"),
        QStringLiteral("<CALL:3>"),   QStringLiteral("\r\n"),  QStringLiteral("\r"),
        QStringLiteral("\n"),         QStringLiteral("<"),     QStringLiteral(">"),
        QStringLiteral("|"),          QStringLiteral(" "),     U("ñ€"),
        QStringLiteral("<MSGID:32>"), QStringLiteral("a"),     QStringLiteral("<parameters:9>")};
    // CALL goes first, so a "<CALL:3>" in a later value cannot be found before the real field.
    const QStringList etiquetas = {QStringLiteral("CALL"), QStringLiteral("COMMENT"),
                                   QStringLiteral("OPERATOR"), QStringLiteral("CLAVEOLD")};
    for (int vuelta = 0; vuelta < 500; ++vuelta) {
        TCamposMensaje campos;
        for (const QString &e : etiquetas) {
            QString v;
            // Zero to five pieces, so empty values are tried too. The bound is drawn once, when
            // the loop starts.
            for (int k = int(rng.bounded(6)); k > 0; --k)
                v += trozos[int(rng.bounded(int(trozos.size())))];
            campos.append({e, v});
        }
        // Built as the add builds it (no escaping on the way in).
        QString interior;
        // The values go in raw but with their right lengths, which is what lets a field be told
        // from a tag that is only part of a value.
        for (const auto &[e, v] : campos)
            AppendAdif(interior, e, v);
        interior += QStringLiteral("<EOR>");
        const QString crudo =
            QStringLiteral("<COMMAND:6>EDITAR ") + adif(QStringLiteral("parameters"), interior);

        const QString id = NuevoMsgId();
        // Same order as for real messages: escape first, then add the id, which looks for the
        // first end mark.
        const QString listo = InsertarMsgId(PrepararMensajeCola(crudo), id);
        ASSERT_FALSE(listo.contains(u'\r') || listo.contains(u'\n'));
        QString flujo = listo;
        // One frame equal to the whole text means no value closed the message early; the empty
        // buffer checked next means nothing was left behind its end.
        ASSERT_EQ(TrocearMensajes(flujo), QStringList{listo}) << crudo.toStdString();
        ASSERT_TRUE(flujo.isEmpty());
        const QString t = MayusculasAscii(listo);
        ASSERT_EQ(ComandoDe(listo), TComandoEnlace::Editar) << listo.toStdString();
        // Values may hold "<MSGID:32>" and come before the real id, so this would read the wrong
        // text if one had kept its "<". The id is upper-case hex already, and the folding does not
        // alter it.
        ASSERT_EQ(ValorEtiqueta(t, QStringLiteral("<MSGID:")), id);
        for (const auto &[e, v] : campos) {
            QString esperado = v;
            // The pair has to be replaced before the single characters, or one CR LF would turn
            // into two marks.
            esperado.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
            esperado.replace(u'\r', QStringLiteral("\\n"));
            esperado.replace(u'\n', QStringLiteral("\\n"));
            esperado = MayusculasAscii(ValorEnlace(esperado));
            // Exact and untrimmed, so blanks at either end of a value have to come back too.
            ASSERT_EQ(CampoEtiqueta(t, QLatin1Char('<') + e + QLatin1Char(':')), esperado)
                << e.toStdString() << " in " << listo.toStdString();
        }
    }
}
