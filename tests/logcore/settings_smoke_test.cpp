/*
 * Stores one key in a fresh home, reads it back in another case and pins the CRLF file created.
 */
#include "logcore/settings_store.h"

#include "orv_test.h"

TEST(SettingsStore, WriteThenReadBack)
{
    orvtest::TempHome home;
    grabakey(QString(), QStringLiteral("Callsign"), QStringLiteral("EA4ABC"));
    EXPECT_EQ(leekey(QString(), QStringLiteral("callsign")), QStringLiteral("EA4ABC"));
    EXPECT_EQ(orvtest::ReadAll(home.file("config.ini")), QByteArray("[section 1]\r\nCallsign=EA4ABC\r\n"));
}
