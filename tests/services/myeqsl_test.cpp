// MyeQSL without windows: the list replies, the session token, the card
// request and its picture, and the marking of a contact.
#include "eqsl_test_support.h"

#include "services/eqsl/myeqsl.h"

using namespace eqsltest;

namespace
{

// One list record: 13 lines.
QStringList Registro(const char *de, const char *para, const char *hora, const char *fecha, const char *banda,
                     const char *modo)
{
    return {QLatin1String(de),
            QLatin1String(para),
            QLatin1String(hora),
            QLatin1String(fecha),
            QStringLiteral("59"),
            QStringLiteral("57"),
            QStringLiteral("Saludos"),
            QString(),
            QLatin1String(banda),
            QString(),
            QLatin1String(modo),
            QString(),
            QString()};
}

} // namespace

TEST(MyeqslList, RepliesFillTheList)
{
    // Starts with the heading row alone, so two records make a RowCount of 3.
    TStringGrid lista(kColumnasTarjeta, 1);
    const QStringList lineas = QStringList{QStringLiteral("2")} +
                               Registro("30AT001", "14AT002", "1835", "20240309", "CB 27.555", "FM") +
                               Registro("30AT003", "14AT002", "0705", "20240310", "27.455", "USB");
    ASSERT_EQ(LeerListaMyeQSL(lineas.join(QStringLiteral("\r\n")), true, lista), ListaMyeQSL::Leida);
    ASSERT_EQ(lista.RowCount(), 3);
    // The fields are regrouped: date and time swap places and join as "20240309 1835", and the
    // reports 59 and 57 become "59/57". Entry 0 here is row 1 of the grid.
    EXPECT_EQ(
        TarjetasDeLista(lista)[0],
        (QStringList{QStringLiteral("30AT001"), QStringLiteral("20240309 1835"), QStringLiteral("CB 27.555"),
                     QStringLiteral("FM"), QStringLiteral("59/57"), QStringLiteral("Saludos")}));
    ASSERT_EQ(LeerListaMyeQSL(lineas.join(QLatin1Char('\n')), false, lista), ListaMyeQSL::Leida);
    // With the flag at false the first column holds the other station, the record's second line.
    // Bare line feeds work as well as CR LF.
    EXPECT_EQ(lista.Cells(0, 1), QStringLiteral("14AT002"));

    // "ERROR Session" and a first line that is not a number leave the list.
    EXPECT_EQ(LeerListaMyeQSL(QStringLiteral("ERROR Session"), true, lista), ListaMyeQSL::SesionInvalida);
    EXPECT_EQ(LeerListaMyeQSL(QStringLiteral("<html>oops"), true, lista), ListaMyeQSL::Malformada);
    EXPECT_EQ(lista.RowCount(), 3);

    // "0" empties it; missing lines read empty; a count far beyond the
    // reply stops at the last record that has a line.
    ASSERT_EQ(LeerListaMyeQSL(QStringLiteral("0"), true, lista), ListaMyeQSL::Leida);
    EXPECT_EQ(lista.RowCount(), 1);
    ASSERT_EQ(LeerListaMyeQSL(QStringLiteral("1\n30AT001\n14AT002\n1835"), true, lista), ListaMyeQSL::Leida);
    // The record ends after its third line, so the joined fields keep just their separators: a
    // blank before 1835 and a lone slash for the reports.
    EXPECT_EQ(TarjetasDeLista(lista)[0], (QStringList{QStringLiteral("30AT001"), QStringLiteral(" 1835"),
                                                      QString(), QString(), QStringLiteral("/"), QString()}));
    // The announced count must not size the grid or drive the loop by itself, or this reply would
    // ask for two billion rows. One line is present, so one row is added.
    ASSERT_EQ(LeerListaMyeQSL(QStringLiteral("2000000000\n30AT001"), true, lista), ListaMyeQSL::Leida);
    EXPECT_EQ(lista.RowCount(), 2);
}

TEST(MyeqslSession, OnlyAThirtyTwoCharacterReplyLogsIn)
{
    // The order counts: each valid reply is followed by a refused one, which shows that a refusal
    // also clears the token stored just before.
    const struct {
        int largo;
        bool entra;
    } casos[] = {{32, true}, {31, false}, {32, true}, {33, false}, {0, false}};
    for (const auto &c : casos) {
        EXPECT_EQ(TomarLoginMyeQSL(QString(c.largo, QLatin1Char('k'))), c.entra) << c.largo;
        EXPECT_EQ(TokenMyeQSL.size(), c.entra ? 32 : 0) << c.largo;
    }
    // Without encoding, the & in the password would end the p value and start another parameter.
    EXPECT_EQ(UrlLoginMyeQSL(QStringLiteral("https://m"), QStringLiteral("30AT001"), QStringLiteral("a b&c")),
              QStringLiteral("https://m/remote/login.php?c=30AT001&p=a%20b%26c"));
}

TEST(MyeqslCards, RequestsPicturesAndMarking)
{
    const QStringList t{QStringLiteral("30AT/01"), QStringLiteral("20240309 1835"), QStringLiteral("CB"),
                        QStringLiteral("FM"),      QStringLiteral("59/57"),         QString()};
    // The slash of the call becomes an underscore, and ut takes the part of the second field after
    // the blank, 1835. The flag chooses both the page and the parameter name, fr or to.
    EXPECT_EQ(
        UrlTarjetaMyeQSL(QStringLiteral("https://m"), QStringLiteral("U"), QStringLiteral("T"), true, t),
        QStringLiteral("https://m/remote/getqslfrom2.php?fr=30AT_01&c=U&s=T&ut=1835"));
    EXPECT_EQ(
        UrlTarjetaMyeQSL(QStringLiteral("https://m"), QStringLiteral("U"), QStringLiteral("T"), false, t),
        QStringLiteral("https://m/remote/getqslto2.php?to=30AT_01&c=U&s=T&ut=1835"));
    EXPECT_EQ(UrlListaMyeQSL(QStringLiteral("https://m"), QStringLiteral("U"), QStringLiteral("T"), true,
                             QStringLiteral("orvd")),
              QStringLiteral("https://m/remote/getinbox2.php?c=U&s=T&fc=orvd"));

    for (const char *d : {"https://cdn.example/q/1.png", "http://cdn.example/q/1.png"})
        EXPECT_TRUE(DireccionImagenMyeQSL(QLatin1String(d))) << d;
    // Apart from the other schemes, an address is refused when it is relative, carries a user and
    // password, or has no host.
    for (const char *d :
         {"file:///etc/passwd", "ftp://x/y.png", "/q/1.png", "https://u:p@x/1.png", "", "http://"})
        EXPECT_FALSE(DireccionImagenMyeQSL(QLatin1String(d))) << d;
    EXPECT_FALSE(ImagenPNG(Png()).isNull());
    EXPECT_TRUE(ImagenPNG(QByteArray("GIF89a....")).isNull());
    // A real JPEG made in memory: Qt could decode it, so the null result shows that the format is
    // checked and not just whether the bytes form a picture.
    QImage jpg(10, 10, QImage::Format_RGB32);
    jpg.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    jpg.save(&b, "JPG");
    EXPECT_TRUE(ImagenPNG(bytes).isNull());

    // The band of the card is not compared: the contact on another band is
    // still the one marked.
    TStringGrid log(30, 2);
    // The contact is five minutes earlier than the card, 18:30 against 1835, and still matches.
    // The two date formats also differ.
    PonerLog(log, {{QStringLiteral("00001"), QStringLiteral("30AT/01"), QStringLiteral("18:30"),
                    QStringLiteral("2024/03/09"), QStringLiteral("11M"), QStringLiteral("FM")}});
    TMarca m = MarcarRecibidaMyeQSL(log, t);
    EXPECT_EQ(m.resultado, Marca::Marcada);
    EXPECT_EQ(m.fila, 1);
    // The first call wrote the mark into the log, so a repeat finds the same row and reports it as
    // already confirmed.
    EXPECT_EQ(MarcarRecibidaMyeQSL(log, t).resultado, Marca::YaConfirmada);
    QStringList otro = t;
    otro[3] = QStringLiteral("AM");
    // The mode does take part in the match: the row is confirmed by now, yet a card in AM gets
    // NoEncontrada and not YaConfirmada.
    EXPECT_EQ(MarcarRecibidaMyeQSL(log, otro).resultado, Marca::NoEncontrada);
}
