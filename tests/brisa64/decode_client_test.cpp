// The codec client: binding a build by name and reading its decode lines.
#include "brisa64_client.h"

#include <gtest/gtest.h>

TEST(Brisa64Client, ParsesDecodeLinesAndSkipsWhatIsNotOne)
{
    // Fields are separated by tabs and may be padded with spaces or carry a plus sign. Three of
    // the six lines are dropped without ending the parse, so the last one becomes lines[2].
    const std::string text = "-12.0\t+0.35\t 1234\tCQ EA4TST IN80\n"
                             "+05.5\t-1.20\t  500\tYW18FIFA <EA4TST> RR73\n"
                             "garbage without tabs\n"
                             "-03.0\tx\t 800\tCQ DL1ABC JO62\n" // time is not a number
                             "-03.0\t+0.10\t 800\t\n"           // no message
                             "+01.0\t+0.10\t 900\tTNX 73\n";
    const auto lines = brisa64::ParseDecodes(text);
    // Stops here on a wrong count, since the checks below index the first three entries.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FLOAT_EQ(lines[0].snr, -12.0f);
    EXPECT_FLOAT_EQ(lines[0].dt, 0.35f);
    EXPECT_FLOAT_EQ(lines[0].freq, 1234.0f);
    EXPECT_EQ(lines[0].text, "CQ EA4TST IN80");
    EXPECT_EQ(lines[1].text, "YW18FIFA <EA4TST> RR73");
    EXPECT_EQ(lines[2].text, "TNX 73");
    EXPECT_TRUE(brisa64::ParseDecodes("").empty());
}

TEST(Brisa64Client, LoadsEitherBuildAndRefusesWhatIsNotTheCodec)
{
    brisa64::Codec full;
    std::string error;
    ASSERT_TRUE(full.Load(BRISA64_LIBRARY, &error)) << error;
    EXPECT_TRUE(full.encode_nonstd && full.set_sic);
    EXPECT_EQ(full.sample_rate(), 12000);

    brisa64::Codec deep;
    ASSERT_TRUE(deep.Load(BRISA64X_LIBRARY, &error)) << error;
    // A build may lack this function and still load; the pointer stays null, so callers must test
    // it before use.
    EXPECT_EQ(deep.encode_nonstd, nullptr);

    brisa64::Codec missing;
    EXPECT_FALSE(missing.Load("/nonexistent/libBrisa64.so", &error));
    EXPECT_NE(error.find("no se puede cargar"), std::string::npos);
    EXPECT_FALSE(missing.Loaded());
    // Decoding with a codec that did not load yields empty text.
    EXPECT_EQ(brisa64::DecodeAudio(missing, true, std::vector<int16_t>(100)), "");

    // A real shared library that is not the codec.
    brisa64::Codec other;
    // This library opens but lacks the codec's functions, so Load fails at a later step with
    // another message and must leave the codec unloaded.
    EXPECT_FALSE(other.Load("libm.so.6", &error));
    EXPECT_NE(error.find("faltan funciones"), std::string::npos);
    EXPECT_FALSE(other.Loaded());
}
