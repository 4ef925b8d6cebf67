// Reading the key/value lists into their slots.
#include "core/report_list.h"
#include "miravel_test_support.h"

#include <gtest/gtest.h>

using namespace miravel;
using mvtest::List;

// Letter case, blanks, hyphens and a trailing comma do not count in a key, so " f-r-e-q " still
// finds the frequency slot.
TEST(ReporterList, KeysAreMatchedOnTheirKeyCharacters)
{
    ReporterRemoteList r;
    ParseReporterList(List({{u"call", u"EA4XY"},
                            {u"GRIDSQUARE,", u"IN80"},
                            {u"Mode", u"FT8"},
                            {u" f-r-e-q ", u"7.074"},
                            {u"qso_date", u"20240501"},
                            {u"TIME_ON", u"1230"},
                            {u"snr", u"-3"}})
                          .c_str(),
                      r);
    EXPECT_EQ(r.call.view(), u"EA4XY");
    EXPECT_EQ(r.gridsquare.view(), u"IN80");
    EXPECT_EQ(r.mode.view(), u"FT8");
    EXPECT_EQ(r.freq.view(), u"7.074");
    EXPECT_EQ(r.qsoDate.view(), u"20240501");
    EXPECT_EQ(r.timeOn.view(), u"1230");
    EXPECT_EQ(r.snr.view(), u"-3");
}

TEST(ReporterList, EmptyValueKeepsTheFollowingKeys)
{
    // An empty locator in the middle of the list must not drop the rest.
    ReporterLocalList l;
    ParseReporterList(List({{u"station_callsign", u"EA4ZZ"},
                            {u"my_gridsquare", u""},
                            {u"programid", u"OrvDesktop"},
                            {u"programversion", u" 1.2.3.4"},
                            {u"my_antenna", u"Dipolo"}})
                          .c_str(),
                      l);
    EXPECT_EQ(l.stationCallsign.view(), u"EA4ZZ");
    // The empty value must leave its own slot empty and not take the next key as its text.
    EXPECT_TRUE(l.myGridsquare.empty());
    EXPECT_EQ(l.programId.view(), u"OrvDesktop");
    // The blank in front of the version is gone, as values are trimmed on their way into a slot.
    EXPECT_EQ(l.programVersion.view(), u"1.2.3.4");
    EXPECT_EQ(l.myAntenna.view(), u"Dipolo");
}

TEST(ReporterList, UnknownForeignAndRepeatedKeys)
{
    // The unknown keys come first, so each must be skipped together with its value; otherwise keys
    // and values would change places for the rest of the list.
    ReporterRemoteList r;
    ParseReporterList(List({{u"STATION_CALLSIGN", u"X"}, // a key of the other list
                            {u",;", u"ignored"},         // no key characters at all
                            {u"CALLSIGN", u"Y"},         // the whole key must match
                            {u"CALL", u"FIRST"},
                            {u"call", u"SECOND"},
                            {u"MODE", u"FT8"},
                            {u"MODE", u""}}) // the last value wins, even empty
                          .c_str(),
                      r);
    // The later value replaces the earlier one, although the two keys are spelt in different case.
    EXPECT_EQ(r.call.view(), u"SECOND");
    EXPECT_TRUE(r.mode.empty());
    EXPECT_TRUE(r.gridsquare.empty());
}

// The order of the two steps shows in the fourth row: 31 blanks fill the slot, the cut drops EA4XY
// and trimming leaves nothing. Trimming first would have kept the callsign. In the last row 29
// letters and two blanks survive the cut, and the blanks then go. Blanks inside a value stay.
TEST(ReporterList, ValuesAreCutToTheSlotThenTrimmed)
{
    const struct {
        std::u16string value, slot;
    } cases[] = {
        {u" \tEA4XY\r\n", u"EA4XY"},
        {u"EA 4XY", u"EA 4XY"},
        {std::u16string(40, u'A'), std::u16string(31, u'A')},
        {std::u16string(31, u' ') + u"EA4XY", u""},                      // the cut leaves only blanks
        {std::u16string(29, u'B') + u"  CDE", std::u16string(29, u'B')}, // cut, then trimmed
    };
    for (const auto &c : cases) {
        // A fresh record for each row, so a slot that was never written cannot pass with the value
        // of the row before.
        ReporterRemoteList r;
        ParseReporterList(List({{u"CALL", c.value}}).c_str(), r);
        EXPECT_EQ(r.call.view(), c.slot);
    }
}

TEST(ReporterList, NullAndEmptyListsLeaveSlotsEmpty)
{
    ReporterLocalList l;
    // Null is read as a list without pairs.
    ParseReporterList(nullptr, l);
    EXPECT_TRUE(l.stationCallsign.empty());
    const char16_t empty[] = {0};
    ParseReporterList(empty, l);
    EXPECT_TRUE(l.stationCallsign.empty());
}

TEST(ReporterList, ListLengthCoversEmptyValues)
{
    const std::u16string list = List({{u"CALL", u"EA4XY"}, {u"MODE", u""}, {u"FREQ", u"7"}});
    // 11 units for CALL, 6 for MODE and 7 for FREQ make 24, and the closing NUL is counted too:
    // 25. Stopping at the first double NUL would give 17.
    EXPECT_EQ(ReporterListUnits(list.c_str()), list.size());
    const std::string list8 = mvtest::List8({{"CALL", ""}});
    // CALL and three NULs make 7: the end of the key, the end of the empty value and the end of
    // the list.
    EXPECT_EQ(ReporterListUnits(list8.c_str()), list8.size());
}
