// The eQSL panel's side of the service without a window: the mailbox
// requests, the reply pages, the ADIF reader of the cards and the two
// markings of contacts whose cards arrived.
#include "eqsl_test_support.h"

#include "services/eqsl/eqsl_inbox.h"

using namespace eqsltest;

namespace
{

// Imports the text into a new card list and returns the cards as rows of strings. Without a log
// the reports can only come from the card itself. The importer's result goes to ok only when a
// pointer is given, so tests of well-formed text can leave it out.
QList<QStringList> Leer(const QString &adif, const TStringGrid *log = nullptr, bool entrada = true,
                        bool *ok = nullptr)
{
    TStringGrid lista(kColumnasTarjeta, 1);
    const bool r = ImportarAdifEQSL(adif, log, entrada, lista);
    if (ok)
        *ok = r;
    // EXPECT rather than ASSERT, because an ASSERT macro cannot be used in a function that returns
    // a value. The check also runs after an import that failed, so a broken record must leave the
    // blank row in place too.
    EXPECT_EQ(lista.Cells(0, lista.RowCount() - 1), QString()) << "the last row is always empty";
    return TarjetasDeLista(lista);
}

// A card in list order: call, date with time, band, mode, reports, message. The last two stay
// empty because finding a contact and asking for a card picture use the first four only. The text
// is read as Latin-1, so the literals should stay plain ASCII.
QStringList Tarjeta(const char *call, const char *fechaHora, const char *banda, const char *modo)
{
    return {QLatin1String(call),
            QLatin1String(fechaHora),
            QLatin1String(banda),
            QLatin1String(modo),
            QString(),
            QString()};
}

// Builds a card list in the shape the importer leaves: the cards, then one blank row.
TStringGrid Lista(const QList<QStringList> &tarjetas)
{
    TStringGrid l(kColumnasTarjeta, 1);
    VaciarListaTarjetas(l);
    for (const QStringList &t : tarjetas) {
        // The card goes into the blank last row f, and growing to f + 2 rows puts a new blank one
        // at f + 1. Without that growth the next card would overwrite this one.
        const int f = l.RowCount() - 1;
        for (int c = 0; c < kColumnasTarjeta; ++c)
            l.SetCell(c, f, t.value(c));
        l.SetRowCount(f + 2);
    }
    return l;
}

} // namespace

// The first card's message has ten characters but declares nine, so it is cut to "TNX FER 7"; its
// seconds are dropped and submode FT4 replaces MFSK. MFSK without a submode stays as it is, a
// missing date becomes zeros, and a lone report stands without a slash. The last case mixes tag
// case, adds type letters after the length, gives an empty submode that leaves SSB, and ends with
// a record without a call, which adds no card.
TEST(EqslAdif, CardsAsThePanelListsThem)
{
    const struct {
        const char *adif;
        QStringList tarjeta;
    } casos[] = {
        {"hdr<EOH><CALL:5>ea4zz<QSO_DATE:8>20240309<TIME_ON:6>100512<BAND:3>20m<MODE:4>MFSK<SUBMODE:3>FT4"
         "<RST_SENT:3>-10<RST_RCVD:3>-05<QSLMSG:9>tnx fer 73<EOR>",
         {"EA4ZZ", "2024/03/09 10:05", "20M", "FT4", "-10/-05", "TNX FER 7"}},
        {"<EOH><CALL:4>K1AB<QSO_DATE:8>20240101<TIME_ON:4>0000<BAND:3>40M<MODE:4>MFSK<EOR>",
         {"K1AB", "2024/01/01 00:00", "40M", "MFSK", "", ""}},
        {"<EOH><CALL:4>K1AB<BAND:3>40M<MODE:2>CW<RST_SENT:3>599<EOR>",
         {"K1AB", "0000/00/00 00:00", "40M", "CW", "599", ""}},
        {"<EOH><call:6:S>DL1ABC<qso_date:8:D>20230704<time_on:4:T>2210<band:3:E>17M<mode:3>SSB<SUBMODE:0>"
         "<rst_rcvd:2>57<eor>junk<EOR>",
         {"DL1ABC", "2023/07/04 22:10", "17M", "SSB", "57", ""}},
    };
    for (const auto &c : casos) {
        const QList<QStringList> r = Leer(QString::fromUtf8(c.adif));
        // Must stop the test on a wrong count, since r[0] on an empty list is out of range.
        ASSERT_EQ(r.size(), 1) << c.adif;
        EXPECT_EQ(r[0], c.tarjeta) << c.adif;
    }
}

TEST(EqslAdif, RecordsHeaderAndMalformedLengths)
{
    // Two records, one without a callsign between them; the first one
    // starts right at <EOH>.
    const QString dos = QStringLiteral("<EOH><CALL:3>A1A<BAND:3>20M<MODE:2>CW<EOR>\n<BAND:3>20M<EOR>\n"
                                       "<CALL:3>B2B<BAND:3>40M<MODE:2>CW<EOR>");
    // Three records end in <EOR>, but the middle one has only a band and is dropped, so two cards
    // remain.
    EXPECT_EQ(Leer(dos).size(), 2);
    // Text without <EOH> gives no cards, even when a complete record follows: what comes before
    // that mark counts as header.
    EXPECT_TRUE(Leer(QStringLiteral("<CALL:3>A1A<EOR>")).isEmpty());
    EXPECT_TRUE(Leer(QString()).isEmpty());

    // Starts as true so that the false checked below can only come from the import.
    bool ok = true;
    const QList<QStringList> r =
        Leer(QStringLiteral("<EOH><CALL:3>A1A<BAND:3>20M<MODE:2>CW<EOR><CALL:x>B2B<EOR><CALL:3>C3C<EOR>"),
             nullptr, true, &ok);
    // The unreadable length in <CALL:x> ends the import. A1A, finished before it, stays in the
    // list, while C3C after it is not read although its own record is well formed.
    EXPECT_FALSE(ok);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0], QStringLiteral("A1A"));
    // A length that runs past the end takes what there is.
    EXPECT_EQ(Leer(QStringLiteral("<EOH><CALL:3>A1A<QSLMSG:99>hi<EOR>"))[0][5], QStringLiteral("HI"));
}

// The log writes "ea4zz " with a trailing blank and "20m" in lower case, and the card must still
// find that contact. The second contact gives no reports and so has the default 59 for both.
TEST(EqslAdif, ReportsTakeTheMatchingContact)
{
    TStringGrid log(30, 2);
    PonerLog(log, {{QStringLiteral("00001"), QStringLiteral("ea4zz "), QStringLiteral("10:05"),
                    QStringLiteral("2024/03/09"), QStringLiteral("20m"), QStringLiteral("USB"),
                    QStringLiteral("58"), QStringLiteral("57")},
                   {QStringLiteral("00002"), QStringLiteral("K1AB"), QStringLiteral("11:00"),
                    QStringLiteral("2024/03/09"), QStringLiteral("20M"), QStringLiteral("PSK63")}});
    // The third card has no received report, so the 59 expected beside its 599 can only have come
    // from the log.
    const QString adif = QStringLiteral("<EOH><CALL:5>EA4ZZ<QSO_DATE:8>20240309<TIME_ON:4>1005<BAND:3>20M"
                                        "<MODE:3>SSB<RST_SENT:2>59<RST_RCVD:2>55<EOR>"
                                        "<CALL:4>K1AB<QSO_DATE:8>20240309<TIME_ON:4>1101<BAND:3>20M"
                                        "<MODE:3>PSK<SUBMODE:5>PSK31<RST_SENT:3>599<RST_RCVD:3>589<EOR>"
                                        "<CALL:4>K1AB<QSO_DATE:8>20240309<TIME_ON:4>1100<BAND:3>20M"
                                        "<MODE:5>PSK31<RST_SENT:3>599<EOR>");
    // For incoming cards the pair is the card's sent report and then the log's sent one: 59 from
    // the card and 58 from the log give "59/58". The second card says 11:01 and the log 11:00,
    // which is enough to miss the contact.
    const QList<QStringList> entrada = Leer(adif, &log, true);
    ASSERT_EQ(entrada.size(), 3);
    EXPECT_EQ(entrada[0][4], QStringLiteral("59/58"));   // card's sent, my sent (LSB/USB are SSB)
    EXPECT_EQ(entrada[1][4], QStringLiteral("599/589")); // a minute off: the card's own reports
    EXPECT_EQ(entrada[2][4], QStringLiteral("599/59"));  // PSK31 matches PSK63
    // For outgoing cards the order turns round: the log's received 57 comes first, then the card's
    // sent 59. The unmatched card swaps its own two reports in the same way, from "599/589" to
    // "589/599".
    const QList<QStringList> salida = Leer(adif, &log, false);
    EXPECT_EQ(salida[0][4], QStringLiteral("57/59")); // my received, card's sent
    EXPECT_EQ(salida[1][4], QStringLiteral("589/599"));
}

TEST(EqslPanelPages, RequestsAndReplyPages)
{
    // The slash in the user and the ampersand in the password must be escaped, or the password
    // would end at "a" and "b" would start another parameter. Dates go as month, day, year, so 2
    // January 2023 becomes 01/02/2023 with its slashes escaped.
    const QString u =
        UrlBuzonEQSL(QStringLiteral("https://h"), QStringLiteral("EA1/P"), QStringLiteral("a&b"),
                     QDate(2023, 1, 2), QDate(2040, 12, 31), kBuzonConfirmadas);
    EXPECT_EQ(u, QStringLiteral("https://h/qslcard/DownloadInBox.cfm?UserName=EA1%2FP&Password=a%26b"
                                "&LimitDateLo=01%2F02%2F2023&LimitDateHi=12%2F31%2F2040&ConfirmedOnly=1"));
    // The outbox is served by a different page from the inbox, with the same user, password and
    // date parameters.
    EXPECT_TRUE(UrlBuzonEQSL(QStringLiteral("https://h"), QStringLiteral("U"), QStringLiteral("P"),
                             QDate(2023, 1, 2), QDate(2023, 1, 3), kBuzonSalida)
                    .startsWith(QLatin1String("https://h/qslcard/downloadadif.cfm?UserName=U&Password=P&")));
    EXPECT_TRUE(UrlBuzonEQSL(QStringLiteral("https://h"), QStringLiteral("U"), QStringLiteral("P"),
                             QDate(2023, 1, 2), QDate(2023, 1, 3), kBuzonEntrada)
                    .endsWith(QLatin1String("&UnconfirmedOnly=1")));
    // The text "entradas" selects a mailbox without a confirmation filter, so the address ends at
    // the upper date.
    EXPECT_TRUE(UrlBuzonEQSL(QStringLiteral("https://h"), QStringLiteral("U"), QStringLiteral("P"),
                             QDate(2023, 1, 2), QDate(2023, 1, 3), BuzonDeTexto(QStringLiteral("entradas")))
                    .endsWith(QLatin1String("LimitDateHi=01%2F03%2F2023")));

    // The refusal is recognised by its phrase anywhere in the page, here with other text on both
    // sides.
    EXPECT_EQ(AnalizarPaginaBuzon(QStringLiteral("x No such Username/Password found y")).tipo,
              PaginaBuzon::Rechazada);
    EXPECT_EQ(AnalizarPaginaBuzon(QStringLiteral("<H3>You have no log entries</H3>")).tipo,
              PaginaBuzon::SinEntradas);
    const TPaginaBuzon f =
        AnalizarPaginaBuzon(QStringLiteral("<A HREF=\"../downloadedfiles/ab12.adi\">.ADI file</A>"));
    EXPECT_EQ(f.tipo, PaginaBuzon::Fichero);
    // The leading "../" of the page's link is dropped, which leaves a path counted from the root
    // of the site.
    EXPECT_EQ(f.enlace, QStringLiteral("downloadedfiles/ab12.adi"));
    EXPECT_EQ(AnalizarPaginaBuzon(QStringLiteral("nothing")).enlace, QString());

    const QStringList t = Tarjeta("EA4/ZZ", "2024/03/09 10:05", "20M", "SSB");
    // The card's single date and time text is split into five parameters that keep their leading
    // zeros, so "2024/03/09 10:05" gives month 03 and minute 05. The blank in the password travels
    // as %20.
    EXPECT_EQ(UrlTarjetaEQSL(QStringLiteral("https://h"), QStringLiteral("U"), QStringLiteral("p w"), t),
              QStringLiteral(
                  "https://h/qslcard/GeteQSL.cfm?Username=U&Password=p%20w&CallsignFrom=EA4%2FZZ"
                  "&QSOYear=2024&QSOMonth=03&QSODay=09&QSOHour=10&QSOMinute=05&QSOBand=20M&QSOMode=SSB"));

    // A path that starts with two slashes names another host, so it is not taken and the path
    // stays empty. A page without any picture gives the same result: the type is still Imagen, so
    // whoever uses the result has to check the path before fetching it.
    const struct {
        const char *pagina;
        PaginaTarjeta tipo;
        const char *ruta;
    } tarjetas[] = {
        {"Server Overload, try later", PaginaTarjeta::Sobrecarga, ""},
        {"Error: I cannot find that log entry", PaginaTarjeta::NoEncontrada, ""},
        {"Error: That QSO has been Rejected by K1AB", PaginaTarjeta::Rechazada, ""},
        {"<img src=\"/CFFileServlet/_cf_image/x.PNG\" alt=\"\" />", PaginaTarjeta::Imagen,
         "/CFFileServlet/_cf_image/x.PNG"},
        {"<img src=\"/a/b.JPG\" alt=\"\" />", PaginaTarjeta::Imagen, "/a/b.JPG"},
        {"<img src=\"//evil.example/x.PNG\" alt=\"\" />", PaginaTarjeta::Imagen, ""},
        {"<p>no picture</p>", PaginaTarjeta::Imagen, ""},
    };
    for (const auto &c : tarjetas) {
        const TPaginaTarjeta p = AnalizarPaginaTarjeta(QString::fromUtf8(c.pagina));
        EXPECT_EQ(p.tipo, c.tipo) << c.pagina;
        EXPECT_EQ(p.ruta, QString::fromUtf8(c.ruta)) << c.pagina;
    }
}

TEST(EqslMarking, OneCardMarksOneContact)
{
    TStringGrid log(30, 2);
    // Two contacts with K1AB on one day, band and mode, and one in FT4.
    PonerLog(log, {{QStringLiteral("00001"), QStringLiteral("K1AB"), QStringLiteral("09:00"),
                    QStringLiteral("2024/03/09"), QStringLiteral("20M"), QStringLiteral("SSB")},
                   {QStringLiteral("00002"), QStringLiteral("K1AB"), QStringLiteral("15:30"),
                    QStringLiteral("2024/03/09"), QStringLiteral("20M"), QStringLiteral("SSB")},
                   {QStringLiteral("00003"), QStringLiteral("EA4ZZ"), QStringLiteral("10:05"),
                    QStringLiteral("2024/03/09"), QStringLiteral("20M"), QStringLiteral("FT4")}});

    // "Marcar Recibida": the contact at the card's time; a card a minute off
    // falls back to the first match; MFSK is not FT4 here.
    TMarca m = MarcarRecibidaEQSL(log, Tarjeta("K1AB", "2024/03/09 15:30", "20M", "SSB"));
    // Row 1 has the same call, day, band and mode, so only the time 15:30 can have led to row 2.
    EXPECT_EQ(m.resultado, Marca::Marcada);
    EXPECT_EQ(m.fila, 2);
    // Depends on the call above having marked row 2: the same card again reports the contact as
    // confirmed already.
    EXPECT_EQ(MarcarRecibidaEQSL(log, Tarjeta("K1AB", "2024/03/09 15:30", "20M", "SSB")).resultado,
              Marca::YaConfirmada);
    EXPECT_EQ(MarcarRecibidaEQSL(log, Tarjeta("EA4ZZ", "2024/03/09 10:05", "20M", "MFSK")).resultado,
              Marca::NoEncontrada);
    EXPECT_EQ(log.Cells(kColEqslRc, 1), QStringLiteral("N"));

    // "Marcar Todas": the second card names 09:01, a minute off the first
    // contact: it marks the first match only; the MFSK card is FT4.
    const TStringGrid lista = Lista({Tarjeta("K1AB", "2024/03/09 15:30", "20M", "SSB"),
                                     Tarjeta("K1AB", "2024/03/09 09:01", "20M", "SSB"),
                                     Tarjeta("EA4ZZ", "2024/03/09 10:05", "20M", "MFSK"),
                                     Tarjeta("G0XX", "2024/03/09 10:05", "20M", "SSB")});
    // The first card finds row 2, which the single marking above has confirmed, so it adds nothing
    // new. The 09:01 card takes row 1, the MFSK card takes row 3, and G0XX is not in the log. The
    // result lists just the rows that changed, 1 and 3.
    const QList<int> nuevas = MarcarTodasRecibidasEQSL(log, lista);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(nuevas, (QList<int>{1, 3}));
    EXPECT_EQ(MensajeMarcadas(int(nuevas.size())),
              QStringLiteral("Se han marcado 2 nuevos QSOs confirmados."));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(log.Cells(kColEqslRc, r), QStringLiteral("Y"));

    // A single card never confirms both contacts of that day.
    PonerLog(log, {{QStringLiteral("00001"), QStringLiteral("K1AB"), QStringLiteral("09:00"),
                    QStringLiteral("2024/03/09"), QStringLiteral("20M"), QStringLiteral("SSB")},
                   {QStringLiteral("00002"), QStringLiteral("K1AB"), QStringLiteral("15:30"),
                    QStringLiteral("2024/03/09"), QStringLiteral("20M"), QStringLiteral("SSB")}});
    // Refilling the log has set both contacts back to "N", so both are open when the 15:30 card
    // arrives and only its time can choose between them.
    EXPECT_EQ(MarcarTodasRecibidasEQSL(log, Lista({Tarjeta("K1AB", "2024/03/09 15:30", "20M", "SSB")})),
              QList<int>{2});
    EXPECT_EQ(log.Cells(kColEqslRc, 1), QStringLiteral("N"));
}
