#include "importexport/adif_reader.h"
#include "importexport/import_append.h"
#include "importexport/import_text.h"

#include "ie_test_util.h"
#include "platform/text_codec.h"

#include <gtest/gtest.h>

using namespace orv::ie;
using ietest::Adif;
using ietest::MinimalRecord;

namespace
{

QStringList OnlyRow(const TAdifReadResult &r)
{
    EXPECT_EQ(r.rows.size(), 1u);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(QLatin1Char('|')).toStdString();
    return r.rows.empty() ? QStringList() : r.rows[0];
}

} // namespace

TEST(AdifReader, FullRecordFillsEveryReviewColumn)
{
    const QString rec = QStringLiteral(
        "<CALL:6>ea4abc <QSO_DATE:8>20240501 <TIME_ON:6>101530 <BAND:3>40m <MODE:3>SSB <RST_SENT:2>59 "
        "<RST_RCVD:2>57 <OPERATOR:6>EA1XYZ <QSL_SENT:1>Y <QSL_RCVD:1>N <QSL_SENT_VIA:1>B <EQSL_QSL_RCVD:1>Y "
        "<EQSL_QSL_SENT:1>N <NAME:4>Jose <ADDRESS:9>Calle 5 B <COUNTRY:5>Spain <GRIDSQUARE:6>IN80dk "
        "<EMAIL:9>a@b.es.xx <QSL_VIA:6>EA4QSL <COMMENT:5>Hola! <FREQ:5>7.042 ");
    const QStringList row = OnlyRow(ReadAdifText(Adif({rec})));
    const QStringList expected = {"SI",        "EA4ABC", "2024/05/01", "10:15",     "40M",   "SSB",
                                  "59",        "57",     "EA1XYZ",     "Y",         "N",     "Bureau",
                                  "Y",         "N",      "JOSE",       "CALLE 5 B", "SPAIN", "IN80DK",
                                  "A@B.ES.XX", "",       "HOLA!",      "7.042"};
    EXPECT_EQ(row, expected);
}

TEST(AdifReader, TagsAndMarkersInAnyCase)
{
    const QString text = QStringLiteral("header <eoh>\n<call:5>ea1ab <Mode:2>cw <qso_date:8>20240501 "
                                        "<BaNd:3>20m <eor>\n<CALL:5>EA2AB <MODE:2>CW <QSO_DATE:8>20240502 "
                                        "<BAND:3>20M <Eor>");
    const TAdifReadResult r = ReadAdifText(text);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][1], QStringLiteral("EA1AB"));
    EXPECT_EQ(r.rows[0][5], QStringLiteral("CW"));
    EXPECT_EQ(r.rows[1][2], QStringLiteral("2024/05/02"));
}

TEST(AdifReader, HeaderIsSkippedAndACutLastRecordIsNamed)
{
    // A CALL field inside the header is not a contact, and neither is a
    // record that never gets its <EOR>: the end of the file cut it off, and
    // the import says so.
    const QString text = QStringLiteral("<CALL:4>HEAD <ADIF_VER:5>3.1.0 <EOH>") + MinimalRecord() +
                         QStringLiteral("<EOR>") + MinimalRecord();
    const TAdifReadResult r = ReadAdifText(text);
    EXPECT_EQ(r.records, 2);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][1], QStringLiteral("EA1AB"));
    EXPECT_EQ(r.messages,
              QStringList{QStringLiteral("El QSO 2 (EA1AB) está cortado por el final del fichero (le "
                                         "falta <EOR>), este contacto no se procesa.")});
    // Blanks and notes after the last <EOR> are no record.
    const TAdifReadResult tail =
        ReadAdifText(QStringLiteral("<EOH>") + MinimalRecord() + QStringLiteral("<EOR>\r\n fin del log\r\n"));
    EXPECT_EQ(tail.records, 1);
    EXPECT_TRUE(tail.messages.isEmpty());
    EXPECT_TRUE(tail.notAdif.isEmpty());
}

TEST(AdifReader, FileWithoutHeader)
{
    // A file that begins with "<" has no header; any other text without
    // <EOH> holds no records.
    EXPECT_EQ(ReadAdifText(MinimalRecord() + QStringLiteral("<EOR>")).rows.size(), 1u);
    EXPECT_TRUE(
        ReadAdifText(QStringLiteral("notes ") + MinimalRecord() + QStringLiteral("<EOR>")).rows.empty());
    EXPECT_TRUE(ReadAdifText(QString()).rows.empty());
    EXPECT_TRUE(ReadAdifText(QStringLiteral("<EOH>") + MinimalRecord()).rows.empty());
    // Text with neither <EOH> nor a record is no ADIF, and the import says
    // so; a header alone is an ADIF file without contacts.
    for (const char *text : {"", "<html><body>hola</body></html>", "\x01\x7f<>"})
        EXPECT_EQ(ReadAdifText(QString::fromLatin1(text)).notAdif,
                  QStringLiteral("El fichero no es ADIF (no tiene <EOH> ni registros)"))
            << text;
    // One that holds a record after other text is not said to hold none.
    EXPECT_EQ(ReadAdifText(QStringLiteral("notes <CALL:5>EA1AB <EOR>")).notAdif,
              QStringLiteral("El fichero no es ADIF (no tiene <EOH> y hay texto delante de sus registros)"));
    EXPECT_TRUE(ReadAdifText(QStringLiteral("cabecera <EOH>\r\n")).notAdif.isEmpty());
    EXPECT_TRUE(ReadAdifText(MinimalRecord() + QStringLiteral("<EOR>")).notAdif.isEmpty());
}

TEST(AdifReader, UnknownFieldsAreSkippedWholeAndNamed)
{
    // The unknown field's value looks like a CALL field; it must not pass
    // for one, and the real one later in the record is taken. Both unknown
    // fields are named as left out; an empty one is not.
    const QString rec = QStringLiteral("<APP_X_NOTE:12><CALL:4>FAKE<CALL:5>EA1AB <MODE:3>SSB <MY_GRID:4>IN80 "
                                       "<QSO_DATE:8>20240501 <BAND:3>40M <my_grid:4>IN81 <TX_PWR:0>");
    const TAdifReadResult read = ReadAdifText(Adif({rec, rec}));
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0][1], QStringLiteral("EA1AB"));
    EXPECT_EQ(read.rows[0][20], QString());
    ASSERT_EQ(read.leftOut.size(), 2u);
    EXPECT_EQ(read.leftOut[0].name, QStringLiteral("APP_X_NOTE"));
    EXPECT_EQ(read.leftOut[0].records, 2);
    EXPECT_EQ(read.leftOut[1].name, QStringLiteral("MY_GRID"));
    EXPECT_EQ(read.leftOut[1].records, 2);
}

TEST(AdifReader, DataTypeIndicatorAfterTheLength)
{
    const QString rec = QStringLiteral("<CALL:5:S>EA1AB <MODE:3:E>SSB <QSO_DATE:8:D>20240501 <BAND:3>40M "
                                       "<TIME_ON:4:T>1230 ");
    const QStringList row = OnlyRow(ReadAdifText(Adif({rec})));
    EXPECT_EQ(row[1], QStringLiteral("EA1AB"));
    EXPECT_EQ(row[2], QStringLiteral("2024/05/01"));
    EXPECT_EQ(row[3], QStringLiteral("12:30"));
}

TEST(AdifReader, FieldValues)
{
    struct Case {
        const char *fields; // in front of the minimal record
        int col;
        const char *expected;
    } cases[] = {
        // SUBMODE names the mode when present and not empty.
        {"<SUBMODE:3>FT4 <MODE:4>MFSK ", 5, "FT4"},
        {"<SUBMODE:0> ", 5, "SSB"},
        // Blanks of TIME_ON become zeros; seconds are dropped.
        {"<TIME_ON:6> 93015 ", 3, "09:30"},
        {"<TIME_ON:4>0 5  ", 3, "00:50"},
        // A field present with length 0 is empty, also where absent gives "N".
        {"<QSL_SENT:0> ", 9, ""},
        {"<TIME_ON:0> ", 3, "00:00"}, // an empty time is an absent one
        // Absent flags.
        {"", 9, "N"},
        {"", 13, "N"},
        {"", 3, "00:00"},
        // Via letters become words; other values stay.
        {"<QSL_SENT_VIA:1>D ", 11, "Directa"},
        {"<QSL_SENT_VIA:1>u ", 11, "Eurao"},
        {"<QSL_SENT_VIA:1>E ", 11, "Digital"},
        {"<QSL_SENT_VIA:1>M ", 11, "M"},
        {"", 11, ""},
        // The first of two equal tags counts.
        {"<NAME:3>Ana <NAME:3>Eva ", 14, "ANA"},
        // ":" is allowed in an address, country and comment.
        {"<COMMENT:6>Tnx:73 ", 20, "TNX:73"},
        // A line break inside a value is kept as the log keeps it.
        {"<COMMENT:12>line1\r\nline2 ", 20, "LINE1\\nLINE2"},
        // and the log's own mark for one keeps its lower-case "n".
        {"<COMMENT:12>line1\\nline2 ", 20, "LINE1\\nLINE2"},
        // A negative length gives no value.
        {"<NAME:-3>Ana ", 14, ""},
        // Upper case never changes a value's length.
        {"<NAME:4>Weiß ", 14, "WEIß"},
        // A length that runs short leaves the rest as text between fields.
        {"<NAME:2>Ana ", 14, "AN"},
    };
    for (const Case &c : cases) {
        const QString rec = MinimalRecord(QString::fromUtf8(c.fields));
        const TAdifReadResult r = ReadAdifText(Adif({rec}));
        ASSERT_EQ(r.rows.size(), 1u) << c.fields;
        EXPECT_EQ(r.rows[0][c.col], QString::fromUtf8(c.expected)) << c.fields;
    }
}

TEST(AdifReader, DateCellIsBuiltFromTheValue)
{
    // The date's length is read like any other: a two-digit length keeps
    // its characters.
    const QString rec = QStringLiteral("<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:10>20240501   <BAND:3>40M ");
    EXPECT_EQ(OnlyRow(ReadAdifText(Adif({rec})))[2], QStringLiteral("2024/05/01"));
    // An empty date is no date: refused with the reason, never "//".
    const QString empty = QStringLiteral("<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:0> <BAND:3>40M ");
    const TAdifReadResult r = ReadAdifText(Adif({empty}));
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.messages,
              QStringList{AdifRecordError(1, QStringLiteral("QSO_DATE"),
                                          QStringLiteral("la fecha está vacía"), QStringLiteral("EA1AB"))});
}

// A record that lacks a field the log needs says which and why; a length
// that cannot be right names the field alone.
TEST(AdifReader, BadRecordsAreReportedByPositionAndTheRestIsKept)
{
    const char *sinBanda = "el registro no tiene banda ni una frecuencia dentro de una banda";
    struct Case {
        const char *record;
        const char *tag; // in the message
        const char *reason;
    } cases[] = {
        {"<MODE:3>SSB <QSO_DATE:8>20240501 <BAND:3>40M ", "CALL", "el registro no tiene indicativo"},
        {"<CALL:5>EA1AB <QSO_DATE:8>20240501 <BAND:3>40M ", "MODE", "el registro no tiene modo"},
        {"<CALL:5>EA1AB <MODE:3>SSB <BAND:3>40M ", "QSO_DATE", "el registro no tiene fecha"},
        {"<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 ", "BAND", sinBanda},
        // No BAND and a FREQ that names none.
        {"<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 <FREQ:5>7.500 ", "BAND", sinBanda},
        {"<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 <FREQ:1>0 ", "BAND", sinBanda},
        // Missing CALL and BAND: the first in reading order is named.
        {"<MODE:3>SSB <QSO_DATE:8>20240501 ", "CALL", "el registro no tiene indicativo"},
        // A length that is no number.
        {"<CALL:x>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 <BAND:3>40M ", "CALL", ""},
        {"<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 <BAND:3>40M <FREQ:7.0>7.042 ", "FREQ", ""},
        // A length that runs over the next field cannot be right.
        {"<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 <RST_RCVD:9>59 <BAND:3>40M ", "RST_RCVD", ""},
        {"<CALL:5>EA1AB <SUBMODE:9>FT4 <MODE:4>MFSK <QSO_DATE:8>20240501 <BAND:3>40M ", "MODE", ""},
        // Nor one that runs over the record's end into the next record.
        {"<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 <BAND:3>40M <COMMENT:12>hola ", "COMMENT", ""},
    };
    for (const Case &c : cases) {
        // Good, bad, good: the bad one is the second record of the file.
        const TAdifReadResult r = ReadAdifText(Adif(
            {MinimalRecord(), QString::fromLatin1(c.record), MinimalRecord(QStringLiteral("<NAME:3>EVA "))}));
        EXPECT_EQ(r.records, 3) << c.record;
        ASSERT_EQ(r.rows.size(), 2u) << c.record;
        EXPECT_EQ(r.rows[1][14], QStringLiteral("EVA"));
        ASSERT_EQ(r.messages.size(), 1) << c.record;
        const QString reason = QString::fromUtf8(c.reason);
        // The record is named by its callsign too, when it gives one.
        const QString call = QString::fromLatin1(c.record).startsWith(QLatin1String("<CALL:5>EA1AB"))
                                 ? QStringLiteral(" (EA1AB)")
                                 : QString();
        EXPECT_EQ(r.messages[0], QStringLiteral("Hay un error en el QSO 2") + call +
                                     QStringLiteral(" campo ") + QString::fromLatin1(c.tag) +
                                     (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + ')') +
                                     QStringLiteral(", este contacto no se procesa."));
    }
}

// Blanks around a callsign (a no-break space too) are dropped as the entry
// panel drops them: kept, the contact would find no entity, be no duplicate
// of its own callsign and go out again with the blank.
TEST(AdifReader, BlanksAroundACallsignAreDropped)
{
    const QString nbsp(QChar(0x00A0));
    const struct {
        QString field;
        const char *call;
    } cases[] = {
        {QStringLiteral("<CALL:8> EA5LEAD "), "EA5LEAD"},
        {QStringLiteral("<CALL:9>EA5TRAIL  "), "EA5TRAIL"},
        {QStringLiteral("<CALL:8>") + nbsp + QStringLiteral("EA5NBSP "), "EA5NBSP"},
        {QStringLiteral("<CALL:10>\tEA5TAB\r\n "), "EA5TAB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        const QStringList row = OnlyRow(
            ReadAdifText(Adif({c.field + QStringLiteral("<MODE:2>CW <QSO_DATE:8>20240501 <BAND:3>20M ")})));
        EXPECT_EQ(row.value(1), QLatin1String(c.call));
    }
}

// A callsign, date or time that cannot be one is refused with its reason,
// as a missing BAND is, and the records around it are kept. Before, such
// records reached the log as "EA5|PIPE" (the station link's key separator)
// or "2024/13/99" and "25:99".
TEST(AdifReader, ImpossibleCallsignsDatesAndTimesAreRefusedWithTheReason)
{
    const QString base = QStringLiteral("<MODE:3>SSB <BAND:3>40M ");
    const struct {
        QString fields;
        const char *tag, *reason;
    } cases[] = {
        {"<CALL:8>EA5|PIPE <QSO_DATE:8>20240501 ", "CALL",
         "el indicativo EA5|PIPE tiene el carácter «|», que no puede ir en un indicativo"},
        {QStringLiteral("<CALL:6>EA5\x01"
                        "AB <QSO_DATE:8>20240501 "),
         "CALL",
         "el indicativo EA5[U+0001]AB tiene un carácter de control (U+0001), que no puede ir en un "
         "indicativo"},
        {"<CALL:6>EA5<AB <QSO_DATE:8>20240501 ", "CALL",
         "el indicativo EA5<AB tiene el carácter «<», que no puede ir en un indicativo"},
        {"<CALL:0> <QSO_DATE:8>20240501 ", "CALL", "el indicativo está vacío"},
        {"<CALL:9>EA5 SPACE <QSO_DATE:8>20240501 ", "CALL",
         "el indicativo EA5 SPACE tiene un espacio en medio, que no puede ir en un indicativo"},
        {"<CALL:19>EA5ABCDEFGHIJKLMNOP <QSO_DATE:8>20240501 ", "CALL",
         "el indicativo EA5ABCDEFGHIJKLMNOP tiene 19 caracteres; un indicativo tiene como mucho 13"},
        {"<CALL:5>EA1AB <QSO_DATE:8>20241399 ", "QSO_DATE",
         "la fecha 20241399 no existe (se espera AAAAMMDD)"},
        {"<CALL:5>EA1AB <QSO_DATE:8>20230229 ", "QSO_DATE",
         "la fecha 20230229 no existe (se espera AAAAMMDD)"},
        {"<CALL:5>EA1AB <QSO_DATE:10>2024-05-01 ", "QSO_DATE",
         "la fecha 2024-05-01 no existe (se espera AAAAMMDD)"},
        {"<CALL:5>EA1AB <QSO_DATE:8>20240501 <TIME_ON:4>2599 ", "TIME_ON",
         "la hora 2599 no existe (se espera HHMM o HHMMSS)"},
        {"<CALL:5>EA1AB <QSO_DATE:8>20240501 <TIME_ON:4>1260 ", "TIME_ON",
         "la hora 1260 no existe (se espera HHMM o HHMMSS)"},
        {"<CALL:5>EA1AB <QSO_DATE:8>20240501 <TIME_ON:6>120075 ", "TIME_ON",
         "la hora 120075 no existe (se espera HHMM o HHMMSS)"},
        {"<CALL:5>EA1AB <QSO_DATE:8>20240501 <TIME_ON:3>930 ", "TIME_ON",
         "la hora 930 no existe (se espera HHMM o HHMMSS)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fields.toStdString());
        const TAdifReadResult r = ReadAdifText(Adif({MinimalRecord(), base + c.fields, MinimalRecord()}));
        EXPECT_EQ(r.rows.size(), 2u);
        ASSERT_EQ(r.messages.size(), 1);
        // A callsign that is itself the fault is named by the reason alone.
        const QString call =
            QLatin1String(c.tag) == QLatin1String("CALL") ? QString() : QStringLiteral(" (EA1AB)");
        EXPECT_EQ(r.messages[0], QStringLiteral("Hay un error en el QSO 2") + call +
                                     QStringLiteral(" campo ") + QLatin1String(c.tag) + QStringLiteral(" (") +
                                     QString::fromUtf8(c.reason) +
                                     QStringLiteral("), este contacto no se procesa."));
    }
    // What a callsign, a date and a time may be.
    const QString good[] = {
        "<CALL:13>VP2E/EA4ABC/P <QSO_DATE:8>20240229 <TIME_ON:6>235959 ",
        "<CALL:7>30AT123 <QSO_DATE:8>19991231 <TIME_ON:4>0000 ",
        "<CALL:6>EA1:AB <QSO_DATE:8>20240501 <TIME_ON:5>12:30 ",
        "<CALL:6> EA1AB <QSO_DATE:9>20240501  <TIME_ON:4> 930 ",
    };
    for (const QString &g : good) {
        const TAdifReadResult r = ReadAdifText(Adif({base + g}));
        EXPECT_EQ(r.rows.size(), 1u) << g.toStdString() << r.messages.join(QLatin1Char('|')).toStdString();
    }
}

// BAND may be left out when FREQ is given (valid ADIF): the band plan
// names the band, 11M included; a BAND that is given is kept.
TEST(AdifReader, RecordWithoutBandTakesTheBandOfItsFrequency)
{
    const struct {
        const char *fields;
        const char *band, *freq;
    } cases[] = {
        {"<FREQ:6>14.074 ", "20M", "14.074"},        {"<FREQ:6>27.555 ", "11M", "27.555"},
        {"<FREQ:7>144.300 ", "2M", "144.300"},       {"<FREQ:5>222.5 ", "1.25M", "222.5"},
        {"<BAND:0> <FREQ:5>7.042 ", "40M", "7.042"}, {"<BAND:3>40M <FREQ:6>14.074 ", "40M", "14.074"},
    };
    for (const auto &c : cases) {
        const TAdifReadResult r = ReadAdifText(Adif({QStringLiteral("<CALL:5>EA1AB <MODE:3>SSB "
                                                                    "<QSO_DATE:8>20240501 ") +
                                                     QString::fromLatin1(c.fields)}));
        ASSERT_EQ(r.rows.size(), 1u) << c.fields << r.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.rows[0][4], QString::fromLatin1(c.band)) << c.fields;
        EXPECT_EQ(r.rows[0][21], QString::fromLatin1(c.freq)) << c.fields;
    }
}

TEST(AdifReader, RecordsAreReadByTheDeclaredLengths)
{
    // What a value holds is text: it neither drops nor splits its record,
    // and a field or marker inside it is never taken.
    const QString fields[] = {
        QStringLiteral("<COMMENT:9>I <3 CW!> "),
        QStringLiteral("<OPERATOR:6>EA1:AB <NAME:7>Ana > B "),
        QStringLiteral("<COMMENT:23>next <eor> sked at 1800 "),
        QStringLiteral("<COMMENT:28><CALL:4>FAKE <BAND:3>2M<EOR>"),
        QStringLiteral("<COMMENT:28>line one\r\n<EOR> line three\r\n "),
        QStringLiteral("<TIME_ON:5>12:30 "),
    };
    const char *comments[] = {"I <3 CW!>",
                              "",
                              "NEXT <EOR> SKED AT 1800",
                              "<CALL:4>FAKE <BAND:3>2M<EOR>",
                              "LINE ONE\\n<EOR> LINE THREE\\n",
                              ""};
    QStringList records;
    for (const QString &f : fields)
        records << MinimalRecord(f) + QStringLiteral("<NAME:3>Eva ");
    const TAdifReadResult r = ReadAdifText(Adif(records));
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(r.records, 6);
    ASSERT_EQ(r.rows.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.rows[size_t(i)][20], QString::fromUtf8(comments[i])) << i;
        EXPECT_EQ(r.rows[size_t(i)][4], QStringLiteral("40M")) << i;
    }
    EXPECT_EQ(r.rows[1][8], QStringLiteral("EA1:AB"));
    EXPECT_EQ(r.rows[1][14], QStringLiteral("ANA > B"));
    EXPECT_EQ(r.rows[2][14], QStringLiteral("EVA"));
    EXPECT_EQ(r.rows[3][1], QStringLiteral("EA1AB"));
    EXPECT_EQ(r.rows[5][3], QStringLiteral("12:30"));
}

// Two contacts run together in one record (an <EOR> missing, or a COMMENT
// whose length ends exactly after the <EOR> and so takes it in) give the
// record a second CALL: it is refused and named, never one contact made
// of the two. A second date or time is refused the same way.
TEST(AdifReader, TwoContactsInOneRecordAreRefusedAndNamed)
{
    const QString segundo = QStringLiteral("<CALL:5>EA2CD <MODE:2>CW <QSO_DATE:8>20240502 <BAND:3>20M ");
    const struct Case {
        QString record;
        const char *message;
    } cases[] = {
        {MinimalRecord() + segundo,
         "campo CALL (el registro tiene dos CALL, EA1AB y EA2CD: le falta el <EOR> entre dos contactos)"},
        {MinimalRecord(QStringLiteral("<COMMENT:10>hola <EOR>")) + segundo,
         "campo CALL (el registro tiene dos CALL, EA1AB y EA2CD: la longitud del valor de COMMENT llega "
         "hasta el campo siguiente y se come el final del contacto)"},
        {MinimalRecord(QStringLiteral("<QSO_DATE:8>20240430 ")),
         "(EA1AB) campo QSO_DATE (el registro tiene dos QSO_DATE, 20240430 y 20240501: le falta el <EOR> "
         "entre dos contactos)"},
        {MinimalRecord(QStringLiteral("<TIME_ON:4>1200 <TIME_ON:4>1300 ")),
         "(EA1AB) campo TIME_ON (el registro tiene dos TIME_ON, 1200 y 1300: le falta el <EOR> entre dos "
         "contactos)"},
    };
    for (const Case &c : cases) {
        const TAdifReadResult r = ReadAdifText(Adif({MinimalRecord(), c.record, MinimalRecord()}));
        EXPECT_EQ(r.records, 3) << c.message;
        EXPECT_EQ(r.rows.size(), 2u) << c.message;
        EXPECT_EQ(r.messages,
                  QStringList{QStringLiteral("Hay un error en el QSO 2 ") + QString::fromUtf8(c.message) +
                              QStringLiteral(", este contacto no se procesa.")});
    }
}

TEST(AdifReader, LengthRunningPastTheEndOfTheFile)
{
    // The last record: its field is bad, and the records before are kept.
    TAdifReadResult r = ReadAdifText(
        Adif({MinimalRecord(), MinimalRecord(QStringLiteral("<NAME:3>EVA <COMMENT:500>hasta luego "))}));
    EXPECT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("Hay un error en el QSO 2 (EA1AB) campo COMMENT, este "
                                                     "contacto no se procesa.")});
    // In the middle of the file: the records after it are kept as well.
    r = ReadAdifText(Adif({MinimalRecord(QStringLiteral("<NAME:999>Ana ")),
                           MinimalRecord(QStringLiteral("<NAME:3>Eva ")), MinimalRecord()}));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][14], QStringLiteral("EVA"));
    EXPECT_EQ(r.messages, QStringList{QStringLiteral(
                              "Hay un error en el QSO 1 (EA1AB) campo NAME, este contacto no se procesa.")});
    // With no field after it, the value runs off the file: the last
    // record is cut off, and named as such.
    r = ReadAdifText(QStringLiteral("<EOH>") + MinimalRecord() + QStringLiteral("<EOR><CALL:99>EA1AB"));
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.messages, QStringList{AdifCutRecordError(2)});
}

TEST(AdifReader, PositionsCountRecordsNotLines)
{
    // Three records on one line, the third bad: it is reported as the third.
    const QString text = QStringLiteral("<EOH>") + MinimalRecord() + QStringLiteral("<EOR>") +
                         MinimalRecord() + QStringLiteral("<EOR><CALL:5>EA1AB <EOR>\n");
    const TAdifReadResult r = ReadAdifText(text);
    EXPECT_EQ(r.records, 3);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].startsWith(QStringLiteral("Hay un error en el QSO 3 (EA1AB) campo MODE")));
}

TEST(AdifReader, LengthsCountCharactersOrTheBytesOfAUtf8File)
{
    orvtest::TempHome home;
    struct Case {
        QByteArray bytes;
        const char *name; // expected NAME cell
    } cases[] = {
        // Windows-1252: one byte per character.
        {orv::ToCp1252(QStringLiteral("<EOH><NAME:4>José <CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 "
                                      "<BAND:3>40M <EOR>")),
         "JOSÉ"},
        // UTF-8: the length counts bytes, so "é" counts two.
        {QByteArray("\xEF\xBB\xBF") + QStringLiteral("<EOH><NAME:5>José<CALL:5>EA1AB <MODE:3>SSB "
                                                     "<QSO_DATE:8>20240501 <BAND:3>40M <EOR>")
                                          .toUtf8(),
         "JOSÉ"},
        {QByteArray("\xEF\xBB\xBF") + QStringLiteral("<EOH><NAME:6>Núria<CALL:5>EA1AB <MODE:3>SSB "
                                                     "<QSO_DATE:8>20240501 <BAND:3>40M <EOR>")
                                          .toUtf8(),
         "NÚRIA"},
        // A writer that counted characters: a byte count ending inside
        // "é" cannot be right, so the count is read as characters.
        {QByteArray("\xEF\xBB\xBF") + QStringLiteral("<EOH><NAME:4>José<CALL:5>EA1AB <MODE:3>SSB "
                                                     "<QSO_DATE:8>20240501 <BAND:3>40M <EOR>")
                                          .toUtf8(),
         "JOSÉ"},
        // UTF-8 without a byte-order mark, as most loggers write it: the
        // length counts characters, or bytes.
        {QStringLiteral("<EOH><NAME:16>María José Núñez<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 "
                        "<BAND:3>40M <EOR>")
             .toUtf8(),
         "MARÍA JOSÉ NÚÑEZ"},
        {QStringLiteral("<EOH><NAME:16>María José Núñez <CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 "
                        "<BAND:3>40M <EOR>")
             .toUtf8(),
         "MARÍA JOSÉ NÚÑEZ"},
        {QStringLiteral("<EOH><NAME:20>María José Núñez <CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 "
                        "<BAND:3>40M <EOR>")
             .toUtf8(),
         "MARÍA JOSÉ NÚÑEZ"},
        {QStringLiteral("<EOH><COMMENT:4>é<3<NAME:4>José<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 "
                        "<BAND:3>40M <EOR>")
             .toUtf8(),
         "JOSÉ"},
        {QStringLiteral("<EOH><NAME:20>María José Núñez<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 "
                        "<BAND:3>40M <EOR>")
             .toUtf8(),
         "MARÍA JOSÉ NÚÑEZ"},
        // UTF-16 has no byte form to count: characters.
        {orv::EncodeText(QStringLiteral("<EOH><NAME:4>José<CALL:5>EA1AB <MODE:3>SSB <QSO_DATE:8>20240501 "
                                        "<BAND:3>40M <EOR>"),
                         orv::TextEncoding::Utf16LE),
         "JOSÉ"},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString path = home.file(QStringLiteral("f%1.adi").arg(i++));
        ASSERT_TRUE(orvtest::WriteAll(path, c.bytes));
        TAdifReadResult r;
        QString error;
        ASSERT_TRUE(ReadAdifFile(path, &r, &error)) << error.toStdString();
        ASSERT_EQ(r.rows.size(), 1u) << r.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.rows[0][14], QString::fromUtf8(c.name)) << i;
        EXPECT_EQ(r.rows[0][1], QStringLiteral("EA1AB")) << i;
    }
}

// One log as other loggers write it, in both length styles: UTF-8 with
// lengths in bytes or in characters, and Windows-1252 (one byte each). In
// the byte-counted file the second record's last value, NOTES "¡Olé! … €",
// has 6 bytes more than characters, as many as "<EOR>" and the line end up
// to the next record: read as characters it took the 6 m contact that
// follows, and that contact's comment, without a word.
TEST(AdifReader, FilesOfOtherLoggersInEitherLengthStyleLoseNoRecord)
{
    for (const char *file :
         {"otro_log_utf8_bytes.adi", "otro_log_utf8_caracteres.adi", "otro_log_cp1252.adi"}) {
        SCOPED_TRACE(file);
        TAdifReadResult r;
        QString error;
        ASSERT_TRUE(ReadAdifFile(ietest::DataFile(QString::fromLatin1(file)), &r, &error))
            << error.toStdString();
        EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.records, 4);
        ASSERT_EQ(r.rows.size(), 4u);
        const struct {
            const char *call, *band, *name, *comment;
        } expected[] = {
            {"EA4XY", "20M", "JOSÉ RAMÓN", "SALUDOS DESDE ÁVILA"},
            {"EA8ZZZ", "40M", "ÍÑIGO", "‹NOTES:9›¡OLÉ! … €"},
            {"CT1AB", "6M", "", "ES EN 6 M"},
            {"F5ABC", "20M", "FRANÇOIS", ""},
        };
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(r.rows[i][1], QString::fromUtf8(expected[i].call)) << i;
            EXPECT_EQ(r.rows[i][4], QString::fromUtf8(expected[i].band)) << i;
            EXPECT_EQ(r.rows[i][14], QString::fromUtf8(expected[i].name)) << i;
            EXPECT_EQ(r.rows[i][20], QString::fromUtf8(expected[i].comment)) << i;
        }
        EXPECT_EQ(r.rows[2][21], QStringLiteral("50.313000"));
        EXPECT_TRUE(r.leftOut.empty());
    }
}

// A byte count that matches the text up to a later field is not taken for
// characters when the bytes end right before the next field: a value never
// runs through a record end or a whole tag.
TEST(AdifReader, ByteCountedValueNeverRunsThroughTheRecordEnd)
{
    orvtest::TempHome home;
    const struct {
        const char *tail; // after the value
        const char *value;
    } cases[] = {
        {"<EOR>\n", "¡Olé! … €"},               // 6 extra bytes: "<EOR>" and LF
        {"<EOR>\r\n", "¡Olé! … € ñ"},           // 7 extra bytes: "<EOR>", CR and LF
        {"<RST_SENT:2>59 <EOR>\n", "€€€€€€€ñ"}, // 15 extra bytes: a whole field and a blank
    };
    for (const auto &c : cases) {
        const QString value = QString::fromUtf8(c.value);
        const QString text =
            QStringLiteral("<EOH>\n<CALL:5>EA1AB <MODE:2>CW <QSO_DATE:8>20240501 <BAND:3>40M <COMMENT:%1>")
                .arg(value.toUtf8().size()) +
            value + QString::fromLatin1(c.tail) +
            QStringLiteral("<CALL:5>EA2CD <MODE:3>SSB <QSO_DATE:8>20240502 <BAND:2>6M <NAME:3>Eva <EOR>\n");
        const QString path = home.file(QStringLiteral("f.adi"));
        ASSERT_TRUE(orvtest::WriteAll(path, text.toUtf8()));
        TAdifReadResult r;
        ASSERT_TRUE(ReadAdifFile(path, &r));
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(r.rows.size(), 2u);
        EXPECT_EQ(r.rows[0][20], orv::MayusculasCp1252(value));
        EXPECT_EQ(r.rows[0][14], QString());
        EXPECT_EQ(r.rows[1][1], QStringLiteral("EA2CD"));
        EXPECT_EQ(r.rows[1][14], QStringLiteral("EVA"));
    }
}

TEST(AdifReader, RecordsWithCharactersTheLogCannotKeepAreReported)
{
    // Windows-1252 holds the Spanish names; Polish, Cyrillic and Japanese
    // characters would be stored as "?".
    const TAdifReadResult r = ReadAdifText(Adif({
        MinimalRecord(QStringLiteral("<NAME:16>María José Núñez ")),
        QStringLiteral("<CALL:6>SP5ABC <MODE:2>CW <QSO_DATE:8>20240501 <BAND:3>20M <NAME:6>Łukasz "
                       "<COMMENT:6>Привет "),
        QStringLiteral("<CALL:6>JA1ABC <MODE:3>FT8 <QSO_DATE:8>20240502 <BAND:3>20M <ADDRESS:5>東京都 1 "),
        // Upper case never makes a character the log cannot keep.
        MinimalRecord(QStringLiteral("<COMMENT:4>5 µV ")),
    }));
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0][14], QStringLiteral("MARÍA JOSÉ NÚÑEZ"));
    EXPECT_EQ(r.rows[3][20], QStringLiteral("5 µV"));
    EXPECT_EQ(r.lostCharacters,
              (QStringList{"SP5ABC (Nombre: Ł; Comentarios: П Р И В Е Т)", "JA1ABC (Dirección: 東 京 都)"}));
    // Such records start unmarked: nothing is stored as "?" unless the
    // operator marks them in the review grid.
    EXPECT_EQ((QStringList{r.rows[0][0], r.rows[1][0], r.rows[2][0], r.rows[3][0]}),
              (QStringList{"SI", "NO", "NO", "SI"}));
    EXPECT_EQ(SelectedAdifRows(r.rows).size(), 2u);
    EXPECT_EQ(
        LostCharacterReport(r.lostCharacters, 1),
        (QStringList{"2 contactos tienen caracteres que el log no puede guardar: quedan sin marcar y no se "
                     "importan, salvo que los marques; marcados, esos caracteres se guardarán como \"?\":",
                     "SP5ABC (Nombre: Ł; Comentarios: П Р И В Е Т)", "... y 1 contactos más."}));
    EXPECT_TRUE(LostCharacterReport({}).isEmpty());
}

// A lost character that shows as nothing (U+0085, a control character that
// Latin-1 files carry for "next line") is named by its code, as the
// callsign messages name theirs; one that shows is named as it is.
TEST(AdifReader, LostCharacterWithoutAGlyphIsNamedByItsCode)
{
    const TAdifReadResult r =
        ReadAdifText(Adif({QStringLiteral("<CALL:6>EA7NEL <MODE:2>CW <QSO_DATE:8>20240501 "
                                          "<BAND:3>20M <NAME:6>AB") +
                           QChar(0x85) + QStringLiteral("CDŁ ")}));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.lostCharacters, QStringList{"EA7NEL (Nombre: U+0085 Ł)"});
}

TEST(AdifReader, UnreadableFileIsReported)
{
    orvtest::TempHome home;
    TAdifReadResult r;
    QString error;
    EXPECT_FALSE(ReadAdifFile(home.file(QStringLiteral("missing.adi")), &r, &error));
    EXPECT_EQ(error, QStringLiteral("No existe el fichero missing.adi"));
}
