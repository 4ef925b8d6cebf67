// Messages as operators send them: every one packs and unpacks to the text a
// receiving station shows; a few are checked bit for bit against payloads
// worked out from the field layouts.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "test_util.h"

using namespace brisatest;

namespace
{

struct RealMessage {
    const char *text;
    ftx_message_type type;
    const char *shown; // what the receiver shows (with this station's table)
};

const RealMessage kMessages[] = {
    // Calling CQ.
    {"CQ EA1ABC IN73", ftx_message_type::standard, "CQ EA1ABC IN73"},
    {"CQ K1ABC FN42", ftx_message_type::standard, "CQ K1ABC FN42"},
    {"CQ DX JA1XYZ PM95", ftx_message_type::standard, "CQ DX JA1XYZ PM95"},
    {"CQ POTA W9XYZ EN52", ftx_message_type::standard, "CQ POTA W9XYZ EN52"},
    {"CQ TEST G4ABC IO91", ftx_message_type::standard, "CQ TEST G4ABC IO91"},
    {"CQ NA VE3XYZ FN03", ftx_message_type::standard, "CQ NA VE3XYZ FN03"},
    {"CQ 290 EA4XYZ IM79", ftx_message_type::standard, "CQ 290 EA4XYZ IM79"},
    {"CQ VK2ABC QF56", ftx_message_type::standard, "CQ VK2ABC QF56"},
    {"CQ EA1ABC", ftx_message_type::standard, "CQ EA1ABC"},
    {"QRZ EA1ABC IN73", ftx_message_type::standard, "QRZ EA1ABC IN73"},
    {"DE EA1ABC IN73", ftx_message_type::standard, "DE EA1ABC IN73"},
    // A whole contact.
    {"EA1ABC K1ABC FN42", ftx_message_type::standard, "EA1ABC K1ABC FN42"},
    {"K1ABC EA1ABC -12", ftx_message_type::standard, "K1ABC EA1ABC -12"},
    {"EA1ABC K1ABC R-08", ftx_message_type::standard, "EA1ABC K1ABC R-08"},
    {"K1ABC EA1ABC RR73", ftx_message_type::standard, "K1ABC EA1ABC RR73"},
    {"K1ABC EA1ABC RRR", ftx_message_type::standard, "K1ABC EA1ABC RRR"},
    {"EA1ABC K1ABC 73", ftx_message_type::standard, "EA1ABC K1ABC 73"},
    {"EA1ABC K1ABC +05", ftx_message_type::standard, "EA1ABC K1ABC +05"},
    {"K1ABC EA1ABC R+10", ftx_message_type::standard, "K1ABC EA1ABC R+10"},
    {"EA1ABC K1ABC", ftx_message_type::standard, "EA1ABC K1ABC"},
    // Portable and rover.
    {"CQ G4ABC/P IO91", ftx_message_type::standard, "CQ G4ABC/P IO91"},
    {"G4ABC/P EA1ABC IN73", ftx_message_type::standard, "G4ABC/P EA1ABC IN73"},
    {"EA1ABC G4ABC/P R-15", ftx_message_type::standard, "EA1ABC G4ABC/P R-15"},
    {"K1ABC/R EA1ABC FN42", ftx_message_type::standard, "K1ABC/R EA1ABC FN42"},
    {"EA1ABC/P K1ABC/R RR73", ftx_message_type::nonstd_call, "<EA1ABC/P> K1ABC/R RR73"},
    // Special prefixes that fit the standard field.
    {"CQ 3DA0XYZ KG53", ftx_message_type::standard, "CQ 3DA0XYZ KG53"},
    {"CQ 3XA1BC IJ30", ftx_message_type::standard, "CQ 3XA1BC IJ30"},
    // Compound callsigns.
    {"CQ PJ4/K1ABC", ftx_message_type::nonstd_call, "CQ PJ4/K1ABC"},
    {"CQ EA8/G4ABC", ftx_message_type::nonstd_call, "CQ EA8/G4ABC"},
    {"PJ4/K1ABC EA1ABC", ftx_message_type::standard, "<PJ4/K1ABC> EA1ABC"},
    {"EA1ABC PJ4/K1ABC RR73", ftx_message_type::standard, "EA1ABC <PJ4/K1ABC> RR73"},
    {"EA1ABC PJ4/K1ABC -03", ftx_message_type::standard, "EA1ABC <PJ4/K1ABC> -03"},
    // 27 MHz callsigns do not fit the standard field: they travel as hashes.
    {"14AT123 30AT001 -05", ftx_message_type::standard, "<14AT123> <30AT001> -05"},
    // Free text.
    {"TNX 73 GL", ftx_message_type::free_text, "TNX 73 GL"},
    {"73 GL OM", ftx_message_type::free_text, "73 GL OM"},
    {"TU 73 EA1ABC", ftx_message_type::free_text, "TU 73 EA1ABC"},
    {"FB OM 5/9 73", ftx_message_type::free_text, "FB OM 5/9 73"},
    {"QRP 5W DIPOLE", ftx_message_type::free_text, "QRP 5W DIPOLE"},
    {"HELLO WORLD", ftx_message_type::free_text, "HELLO WORLD"},
    {"QSL VIA LOTW", ftx_message_type::free_text, "QSL VIA LOTW"},
};

class RealMessages : public CallTableTest, public ::testing::WithParamInterface<RealMessage>
{
};

} // namespace

TEST_P(RealMessages, PackAndUnpack)
{
    const RealMessage &m = GetParam();
    payload77 p{};
    ASSERT_EQ(Pack(&p, m.text), 0);
    EXPECT_EQ(ftx_message_get_type(&p), m.type);
    EXPECT_EQ(Unpack(p), m.shown);
    // Packing what was shown gives the same payload again, unless the text
    // shown carries a hash in brackets.
    if (!std::strchr(m.shown, '<')) {
        payload77 again{};
        ASSERT_EQ(Pack(&again, m.shown), 0);
        EXPECT_EQ(Hex(again.payload, 10), Hex(p.payload, 10));
    }
}

// Test names from the message text: letters and digits kept, the rest "_".
std::string MessageName(const ::testing::TestParamInfo<RealMessage> &info)
{
    std::string name = std::to_string(info.index) + "_";
    for (const char *c = info.param.text; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Operators, RealMessages, ::testing::ValuesIn(kMessages), MessageName);

// Payloads worked out from the field layouts:
//   standard: c28 A | suffix | c28 B | suffix | R | g15 | i3
//   nonstandard: h12 | c58 | swap | r2 | CQ | i3
//   free text: t71 | n3 | i3
TEST(RealMessagesBits, HandWorkedPayloads)
{
    struct Case {
        const char *text;
        const char *hex;
    } cases[] = {
        // CQ = 2; EA1ABC = 6257896 + (15*7085880 + 10*196830 + 1*19683 + 1*729
        // + 2*27 + 3) = 108276969; IN73 = (8*18 + 13)*100 + 73 = 15773; i3 = 1.
        {"CQ EA1ABC IN73", "0000002369d4e88f6748"},
        // K1ABC = 6257896 + (0*7085880 + 20*196830 + 1*19683 + 1*729 + 2*27 + 3)
        // = 10214965; EA1ABC as above; R = 1; g15 = 32435 - 8 = 32427.
        {"K1ABC EA1ABC R-08", "09bde35369d4e8bfaac8"},
        // G4ABC with the suffix bit; EA1ABC; IO91 = (8*18 + 14)*100 + 91 =
        // 15891; i3 = 2 for "/P".
        {"G4ABC/P EA1ABC IO91", "090c166b69d4e88f84d0"},
        // h12 = 0, c58 = "PJ4/K1ABC" in base 38 = 115348937549825, swap 0,
        // r2 0, CQ 1, i3 4.
        {"CQ PJ4/K1ABC", "000001a3a311caa00460"},
        // "TNX 73 GL    " in base 42 = 921681729427642251264, n3 0, i3 0.
        {"TNX 73 GL", "63edce93454c9ff00000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        payload77 p{};
        ASSERT_EQ(ftx_message_encode(&p, nullptr, c.text), 0);
        EXPECT_EQ(Hex(p.payload, 10), c.hex);
    }
}
