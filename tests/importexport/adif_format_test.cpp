/*
 * Checks how a contact is written as ADIF: the length-tagged field, and the split of the log's
 * single mode into a MODE and SUBMODE pair.
 */
#include "logcore/adif_format.h"

#include "ie_test_util.h"

#include <gtest/gtest.h>

TEST(AdifFormat, FieldCountsCharactersOfTheValue)
{
    // The slash counts, giving 7; the closing blank is a separator outside the length.
    EXPECT_EQ(adif(QStringLiteral("CALL"), QStringLiteral("EA1AB/P")), QStringLiteral("<CALL:7>EA1AB/P "));
    EXPECT_EQ(adif(QStringLiteral("NAME"), QString()), QStringLiteral("<NAME:0> "));
    // Non-ASCII characters count one each, as the 8-bit writers put them out.
    EXPECT_EQ(adif(QStringLiteral("NAME"), QStringLiteral("Núñez")), QStringLiteral("<NAME:5>Núñez "));
}

// Both results must agree for one log value: "ft4" gives MFSK with FT4 in upper case, while an
// unlisted mode such as OTRO passes through with an empty submode.
TEST(AdifFormat, ModeAndSubmode)
{
    struct Case {
        const char *log, *mode, *sub;
    } cases[] = {{"FT2", "MFSK", "FT2"},
                 {"ft2", "MFSK", "FT2"},
                 {"FT8", "FT8", ""},
                 {"SSB", "SSB", ""},
                 {"", "", ""},
                 {"DIGITALVOICE", "DIGITALVOICE", ""},
                 // ADIF 3.1 submodes go with their mode.
                 {"FT4", "MFSK", "FT4"},
                 {"ft4", "MFSK", "FT4"},
                 {"PSK31", "PSK", "PSK31"},
                 {"JS8", "MFSK", "JS8"},
                 {"USB", "SSB", "USB"},
                 {"C4FM", "DIGITALVOICE", "C4FM"},
                 // Modes of their own stay as they are.
                 {"PSK", "PSK", ""},
                 {"RTTY", "RTTY", ""},
                 {"CW", "CW", ""},
                 {"ROS", "ROS", ""},
                 {"SSTV", "SSTV", ""},
                 {"OTRO", "OTRO", ""}};
    for (const Case &c : cases) {
        EXPECT_EQ(ModoADIF(QString::fromLatin1(c.log)), QString::fromLatin1(c.mode)) << c.log;
        // QString compares null and empty as equal, so either satisfies an expected "".
        EXPECT_EQ(SubmodoADIF(QString::fromLatin1(c.log)), QString::fromLatin1(c.sub)) << c.log;
    }
}
