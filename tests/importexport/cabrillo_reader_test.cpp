/*
 * Checks how Cabrillo contact lines become review rows, from single-field conversion up to whole
 * texts and files. Most line tests build or spell out a "QSO:" line, pass it through
 * CabrilloQsoRow and compare the resulting string columns. The text tests run ReadCabrilloText and
 * look at both outputs: rows for the lines that parse and one message, with its line number, for
 * each contact line that is refused. One test carries a row on into the log's own layout, and the
 * last goes through a Windows-1252 file on disk.
 */
#include "importexport/cabrillo_reader.h"
#include "importexport/import_append.h"

#include "orv_test.h"
#include "platform/text_codec.h"

#include "ie_test_util.h"

#include <gtest/gtest.h>

using namespace orv::ie;

namespace
{

// A "QSO:" line in the columns of the Cabrillo 3.0 template.
QString Qso(const char *freq, const char *mode, const char *date, const char *time, const char *own,
            const char *sent, const char *call, const char *rcvd)
{
    // Fills a field up to its column width but does not cut a longer one, so an overlong argument
    // would shift every field after it.
    auto pad = [](const char *s, int w) {
        // Decoding first makes the width count characters, not bytes: the Ñ of "EA4ÑAB" takes one
        // column although it is two bytes in UTF-8.
        QString t = QString::fromUtf8(s);
        return t + QString(std::max<qsizetype>(0, w - t.size()), QLatin1Char(' '));
    };
    // The sent exchange has no separator of its own after it: its 11 columns include the blank
    // before the other station's callsign. An exchange of 11 characters would run into that
    // callsign.
    return QStringLiteral("QSO: ") + pad(freq, 5) + QLatin1Char(' ') + pad(mode, 2) + QLatin1Char(' ') +
           pad(date, 10) + QLatin1Char(' ') + pad(time, 4) + QLatin1Char(' ') + pad(own, 13) +
           QLatin1Char(' ') + pad(sent, 11) + pad(call, 13) + QLatin1Char(' ') + pad(rcvd, 11);
}

} // namespace

// Parses one line that is expected to be valid. The row holds "SI", callsign, date, time, band,
// mode, sent exchange, received exchange, own callsign and megahertz, in columns 0 to 9.
// EXPECT_TRUE only records a failure, so the caller still goes on with whatever the row then
// holds.
QStringList Row(const QString &line)
{
    QStringList row;
    QString failed;
    EXPECT_TRUE(CabrilloQsoRow(line, &row, &failed)) << line.toStdString() << ": " << failed.toStdString();
    return row;
}

TEST(CabrilloReader, QsoLineInTheTemplateColumns)
{
    // The double blanks inside "59  001" and "57  014" come out as single ones.
    const QStringList row =
        Row(Qso(" 7000", "PH", "2024-05-01", "1230", "EA1XYZ", "59  001", "EA4ABC", "57  014"));
    // " 7000" is the band's code: no frequency.
    const QStringList expected = {"SI",  "EA4ABC", "2024/05/01", "12:30",  "40M",
                                  "SSB", "59 001", "57 014",     "EA1XYZ", ""};
    EXPECT_EQ(row, expected);
    // Exchanges of different lengths, or none, are told apart by the columns.
    EXPECT_EQ(Row(Qso("14025", "CW", "2024-05-01", "1230", "EA1XYZ", "", "DL1ABC", "599 14")).mid(6),
              (QStringList{"", "599 14", "EA1XYZ", "14.025"}));
    // Split at blanks alone, this line would leave four words after the own callsign and no sign
    // of which is the other station; the position of DL1ABC settles it. mid(6) keeps the
    // exchanges, own callsign and frequency.
    EXPECT_EQ(Row(Qso("14025", "CW", "2024-05-01", "1230", "EA1XYZ", "599 001 EA", "DL1ABC", "")).mid(6),
              (QStringList{"599 001 EA", "", "EA1XYZ", "14.025"}));
}

TEST(CabrilloReader, ThirteenCharacterCallsignIsKeptWhole)
{
    // Both callsigns fill their 13 columns exactly, so a field read one character short would lose
    // the final "3" or "M".
    const QStringList row =
        Row(Qso("14000", "CW", "2024-05-01", "1230", "EA1XYZ/QRP123", "599 001", "EA8/DL1ABC/MM", "599 002"));
    EXPECT_EQ(row[1], QStringLiteral("EA8/DL1ABC/MM"));
    EXPECT_EQ(row[8], QStringLiteral("EA1XYZ/QRP123"));
    EXPECT_EQ(row[7], QStringLiteral("599 002"));
}

TEST(CabrilloReader, FieldsSeparatedByAnyRunOfBlanks)
{
    // These lines ignore the template's columns, so the callsign has to be found by counting
    // words. In the multi-transmitter line two words precede K1ABC and three follow it; the odd
    // last "1" is dropped and "599 05" remains.
    struct Case {
        const char *line;
        QStringList row; // without the "SI" of column 0
    } cases[] = {
        {"QSO: 14025 CW 2024-03-02 1200 EA4TST 599 14 DL1ABC 599 14",
         {"DL1ABC", "2024/03/02", "12:00", "20M", "CW", "599 14", "599 14", "EA4TST", "14.025"}},
        {"QSO:\t7042\tPH  2024-03-02\t0905   EA4TST  59   DL1ABC 57  ",
         {"DL1ABC", "2024/03/02", "09:05", "40M", "SSB", "59", "57", "EA4TST", "7.042"}},
        {"QSO: 144 FM 2024-06-08 1400 EA4TST/P IN80 EA1ABC IN73",
         {"EA1ABC", "2024/06/08", "14:00", "2M", "FM", "IN80", "IN73", "EA4TST/P", ""}},
        // No exchange at all.
        {"QSO: 3799 RY 2024-03-02 2359 EA4TST DL1ABC",
         {"DL1ABC", "2024/03/02", "23:59", "80M", "RTTY", "", "", "EA4TST", "3.799"}},
        // The transmitter of a multi-transmitter log is not part of the exchange.
        {"QSO: 21025 CW 2024-03-02 1200 EA4TST 599 14 K1ABC 599 05 1",
         {"K1ABC", "2024/03/02", "12:00", "15M", "CW", "599 14", "599 05", "EA4TST", "21.025"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Row(QString::fromUtf8(c.line)).mid(1), c.row) << c.line;
}

TEST(CabrilloReader, LinesThatDoNotParseAreReportedNeverStored)
{
    const QString text = QStringLiteral("START-OF-LOG: 3.0\r\n"
                                        "QSO: 14025 CW 2024-03-02 1200 EA4TST 599 14 DL1ABC 599 14\r\n"
                                        "QSO:\r\n"
                                        "QSO: 14025 CW 2024-03-02 1200 EA4TST 599 DL1ABC 599 14\r\n"
                                        "QSO: 14025 CW 02-03-2024 1200 EA4TST 599 DL1ABC 599\r\n"
                                        "QSO: 14025 CW 2024-02-30 1200 EA4TST 599 DL1ABC 599\r\n"
                                        "QSO: 14025 CW 2024-03-02 12:00 EA4TST 599 DL1ABC 599\r\n"
                                        "QSO: 14025 CW 2024-03-02 2460 EA4TST 599 DL1ABC 599\r\n"
                                        "QSO: 14025 CW 2024-03-02 1200 EA4TST 599 14 599 599 14\r\n"
                                        "QSO: 14,025 CW 2024-03-02 1200 EA4TST 599 DL1ABC 599\r\n"
                                        "QSO: 14025 CWR 2024-03-02 1200 EA4TST 599 DL1ABC 599\r\n"
                                        // Longer than any callsign.
                                        "QSO: 14025 CW 2024-03-02 1200 EA4TST 599 EA5ABCDEFGHIJKLMNOP 599\r\n"
                                        "QSO: 14025 CW 2024-03-02 1200 EA4TST 599 DL1ABC 599\r\n"
                                        "END-OF-LOG:\r\n");
    const TCabrilloReadResult r = ReadCabrilloText(text);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1][7], QStringLiteral("599"));
    // Reasons in file order: entry i belongs to line i + 3, so inserting or moving a bad line
    // above means changing this list too.
    const char *what[] = {"faltan campos", "intercambio", "fecha",      "fecha", "hora",
                          "hora",          "indicativo",  "frecuencia", "modo",  "indicativo"};
    // Must stop the test on a mismatch, because the loop below indexes ten messages.
    ASSERT_EQ(r.messages.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.messages[i], CabrilloLineError(i + 3, QString::fromUtf8(what[i])));
    EXPECT_EQ(r.messages[0],
              QStringLiteral("Hay un error en la línea 3 (faltan campos), este contacto no se procesa."));
}

TEST(CabrilloReader, BandsAndModes)
{
    // Codes and plain kilohertz values both map to a band: "14000" style codes, "50" in megahertz,
    // and "3799" or "5355" by range. Text that matches no band, such as "9000" or "-7000", comes
    // back unchanged, and empty stays empty.
    struct Case {
        const char *freq, *band;
    } bands[] = {{"1800", "160M"}, {"7000", "40M"},  {"50", "6M"},      {"144", "2M"},   {"432", "70CM"},
                 {"5000", "60M"},  {"70", "4M"},     {"14025", "20M"},  {"3799", "80M"}, {"27000", "11M"},
                 {"24900", "12M"}, {"10100", "30M"}, {"18068", "17M"},  {"5355", "60M"}, {"9000", "9000"},
                 {"1.2G", "23CM"}, {"", ""},         {"-7000", "-7000"}};
    for (const auto &c : bands)
        EXPECT_EQ(CabrilloBand(QString::fromLatin1(c.freq)), QString::fromLatin1(c.band)) << c.freq;
    // A code without a translation, such as "DG", passes through as it is.
    struct ModeCase {
        const char *code, *mode;
    } modes[] = {{"PH", "SSB"}, {"RY", "RTTY"}, {"PS", "PSK"}, {"CW", "CW"}, {"FM", "FM"}, {"DG", "DG"}};
    for (const auto &c : modes)
        EXPECT_EQ(CabrilloMode(QString::fromLatin1(c.code)), QString::fromLatin1(c.mode)) << c.code;
}

// The frequency of a "QSO:" line, kilohertz in the file, reaches the log in
// megahertz; a band's own code names the band only.
TEST(CabrilloReader, FrequencyInKilohertzBecomesTheLogsMegahertz)
{
    // The last three digits become the decimals and trailing zeros stay, so "144300" gives
    // "144.300". A round value such as "14000" is taken as the band's code and gives an empty
    // string, as does "9000", which names no band.
    const struct {
        const char *freq, *mhz;
    } cases[] = {
        {"14205", "14.205"}, {"7042", "7.042"}, {"1838", "1.838"}, {"28495", "28.495"}, {"144300", "144.300"},
        {"27555", "27.555"}, {"14000", ""},     {"7000", ""},      {"50", ""},          {"144", ""},
        {"5000", ""},        {"9000", ""},      {"1.2G", ""},      {"23CM", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(CabrilloFrequencyMhz(QString::fromLatin1(c.freq)), QString::fromLatin1(c.mhz)) << c.freq;

    const TCabrilloReadResult r =
        ReadCabrilloText(QStringLiteral("QSO: 14205 PH 2024-03-02 1200 EA4TST 59 001 DL1ABC 59 014\r\n"));
    ASSERT_EQ(r.rows.size(), 1u);
    // The log row has its own column order, hence the named indexes here instead of the review
    // row's numbers.
    const TLogRow log = LogRowFromCabrilloReview(r.rows[0]);
    EXPECT_EQ(log[kColFrecuencia], QStringLiteral("14.205"));
    EXPECT_EQ(log[kColBanda], QStringLiteral("20M"));
    EXPECT_EQ(log[kColModo], QStringLiteral("SSB"));
}

TEST(CabrilloReader, OnlyQsoLinesFromTheFirstColumnAreRead)
{
    // Mode and callsigns are in lower case here, and the checks below expect them in capitals.
    const QString good = Qso("21000", "cw", "2024-05-02", "0815", "ea1xyz", "599 1", "dl1abc", "599 2");
    QString lower = good;
    // The replacement has the same length, so the template's columns stay where they were.
    lower.replace(0, 4, QStringLiteral("qso:"));
    const QString text = QStringLiteral("START-OF-LOG: 3.0\r\nCALLSIGN: EA1XYZ\r\n") + lower +
                         QStringLiteral("\r\nX-") + good + QStringLiteral("\r\n ") + good +
                         QStringLiteral("\r\nQSO:\r\nEND-OF-LOG:\r\n");
    const TCabrilloReadResult r = ReadCabrilloText(text);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][1], QStringLiteral("DL1ABC"));
    EXPECT_EQ(r.rows[0][4], QStringLiteral("15M"));
    EXPECT_EQ(r.rows[0][5], QStringLiteral("CW"));
    // A bare "QSO:" line is no contact.
    EXPECT_EQ(r.messages, QStringList{CabrilloLineError(6, QStringLiteral("faltan campos"))});
}

TEST(CabrilloReader, FileReading)
{
    orvtest::TempHome home;
    const QString path = home.file(QStringLiteral("c.log"));
    // The Ñ is written as a single Windows-1252 byte, which is not valid UTF-8 in this place, so
    // the callsign survives only if the reader decodes the file with that code page.
    ASSERT_TRUE(orvtest::WriteAll(
        path, orv::ToCp1252(QStringLiteral("START-OF-LOG: 3.0\r\n") +
                            Qso("28000", "PH", "2024-05-01", "1230", "EA1XYZ", "59 001", "EA4ÑAB", "59 002") +
                            QStringLiteral("\r\n"))));
    TCabrilloReadResult r;
    ASSERT_TRUE(ReadCabrilloFile(path, &r));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][1], QStringLiteral("EA4ÑAB"));
    QString error;
    // A file that cannot be opened is told by the return value and an error text, not by an empty
    // result.
    EXPECT_FALSE(ReadCabrilloFile(home.file(QStringLiteral("none.log")), &r, &error));
    EXPECT_FALSE(error.isEmpty());
}
