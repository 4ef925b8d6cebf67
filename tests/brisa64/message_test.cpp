// Message packing and unpacking: field values, forms, hashes and refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "message_text.h"
#include "payload_bits.h"
#include "test_util.h"

using namespace brisatest;

namespace
{

// Standard-form fields of a payload.
struct StdFields {
    // In payload order the widths are 28, 1, 28, 1, 1, 15 and 3 bits, 77 in total: two callsigns
    // with a suffix flag each, the R flag, the grid or report, and the message type.
    uint32_t c28a, ipa, c28b, ipb, r, g15, i3;
};

StdFields StdOf(const payload77 &p)
{
    return {static_cast<uint32_t>(Field(p, 0, 28)),  static_cast<uint32_t>(Field(p, 28, 1)),
            static_cast<uint32_t>(Field(p, 29, 28)), static_cast<uint32_t>(Field(p, 57, 1)),
            static_cast<uint32_t>(Field(p, 58, 1)),  static_cast<uint32_t>(Field(p, 59, 15)),
            static_cast<uint32_t>(Field(p, 74, 3))};
}

uint32_t Hash22(const char *call)
{
    // A refused callsign fails the test but still returns 0, so the caller goes on with a value
    // that is not a hash.
    uint32_t h = 0;
    EXPECT_TRUE(callsign_hash22(call, &h)) << call;
    return h;
}

using MessageForms = CallTableTest;

} // namespace

TEST(CallsignHash, PublishedExample)
{
    uint32_t h22 = 0;
    ASSERT_TRUE(callsign_hash22("Q1ABC", &h22));
    EXPECT_EQ(h22, 3133693u);
    EXPECT_EQ(h22, 0x2FD0FDu);
    // The shorter hashes are the top bits of the 22-bit one: a shift by 10 leaves 12 bits, here
    // 3060, and a shift by 12 leaves 10 bits, here 765. 765 * 23 = 17595, and modulo 256 that is
    // 187.
    EXPECT_EQ(h22 >> 10, 3060u);
    EXPECT_EQ(((h22 >> 12) * 23) % 256, 187u);
    // Blank filling to 11 characters is part of the hash: a trailing blank
    // changes nothing, a character outside the callsign table is refused.
    uint32_t padded = 0;
    ASSERT_TRUE(callsign_hash22("Q1ABC ", &padded));
    EXPECT_EQ(padded, h22);
    EXPECT_FALSE(callsign_hash22("Q1-ABC", &padded));
    EXPECT_FALSE(callsign_hash22("q1abc", &padded));
}

TEST_F(MessageForms, CqFormsAndGrid)
{
    // The values 0, 1 and 2 stand for DE, QRZ and CQ. Three digits add 3, so 123 gives 126.
    // Letters count in base 27 from 1003: DX is 4 * 27 + 24 = 132, hence 1135. FN42 is (5 * 18 +
    // 13) * 100 + 42 = 10342. There are 32400 grids, 0 to 32399, and 32401 means no third field.
    struct Case {
        const char *text;
        uint32_t c28a;
        uint32_t g15;
    } cases[] = {
        {"CQ Q1ABC FN42", 2, 10342},
        {"CQ DX Q1ABC FN42", 1135, 10342},
        {"CQ 123 Q1ABC FN42", 126, 10342},
        {"CQ 000 Q1ABC FN42", 3, 10342},
        {"CQ ABCD Q1ABC", 1003 + ((1 * 27 + 2) * 27 + 3) * 27 + 4, 32401},
        {"QRZ Q1ABC FN42", 1, 10342},
        {"DE Q1ABC FN42", 0, 10342},
        {"CQ Q1ABC AA00", 2, 0},
        {"CQ Q1ABC RR99", 2, (17 * 18 + 17) * 100 + 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        payload77 p{};
        ASSERT_EQ(Pack(&p, c.text), 0);
        StdFields f = StdOf(p);
        EXPECT_EQ(f.i3, 1u);
        EXPECT_EQ(f.c28a, c.c28a);
        // 2063592 + 4194304 is the first standard value; Q1ABC adds 5138049 to it.
        EXPECT_EQ(f.c28b, 11395945u); // Q1ABC as a standard callsign
        EXPECT_EQ(f.g15, c.g15);
        EXPECT_EQ(f.r, 0u);
        EXPECT_EQ(Unpack(p), c.text);
    }
}

TEST_F(MessageForms, ReportsAndAcknowledgements)
{
    // A report is stored as 32435 plus its value, so -12 gives 32423 and +05 gives 32440. The
    // values 32401 to 32404 are taken by the empty field, RRR, RR73 and 73, so -30 at 32405 is the
    // lowest report; -31 would read back as 73. A word that is no number, such as HELLO, becomes
    // report 0, and a longer grid is cut to four characters.
    struct Case {
        const char *text;
        const char *unpacked;
        uint32_t r, g15;
    } cases[] = {
        {"Q1ABC Q9XYZ R-12", "Q1ABC Q9XYZ R-12", 1, 32423},
        {"Q1ABC Q9XYZ -05", "Q1ABC Q9XYZ -05", 0, 32430},
        {"Q1ABC Q9XYZ +05", "Q1ABC Q9XYZ +05", 0, 32440},
        {"Q1ABC Q9XYZ 7", "Q1ABC Q9XYZ +07", 0, 32442},
        {"Q1ABC Q9XYZ HELLO", "Q1ABC Q9XYZ +00", 0, 32435},
        {"Q1ABC Q9XYZ RRR", "Q1ABC Q9XYZ RRR", 0, 32402},
        {"Q1ABC Q9XYZ RR73", "Q1ABC Q9XYZ RR73", 0, 32403},
        {"Q1ABC Q9XYZ 73", "Q1ABC Q9XYZ 73", 0, 32404},
        {"Q1ABC Q9XYZ", "Q1ABC Q9XYZ", 0, 32401},
        {"Q1ABC Q9XYZ FN42AB", "Q1ABC Q9XYZ FN42", 0, 10342},
        {"Q1ABC Q9XYZ +30", "Q1ABC Q9XYZ +30", 0, 32465},
        {"Q1ABC Q9XYZ -30", "Q1ABC Q9XYZ -30", 0, 32405},
        // Reports that would land on "73", "RR73", a grid or past the
        // field are sent as the nearest report that reads back as one.
        {"Q1ABC Q9XYZ -31", "Q1ABC Q9XYZ -30", 0, 32405},
        {"Q1ABC Q9XYZ R-50", "Q1ABC Q9XYZ R-30", 1, 32405},
        {"Q1ABC Q9XYZ 999", "Q1ABC Q9XYZ +99", 0, 32534},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        payload77 p{};
        ASSERT_EQ(Pack(&p, c.text), 0);
        StdFields f = StdOf(p);
        EXPECT_EQ(f.r, c.r);
        EXPECT_EQ(f.g15, c.g15);
        EXPECT_EQ(Unpack(p), c.unpacked);
    }
}

TEST_F(MessageForms, ReceivedReportsBeyondTwoDigitsPrintWhole)
{
    payload77 p{};
    ASSERT_EQ(Pack(&p, "Q1ABC Q9XYZ +05"), 0);
    // g15 = 32767 (report +332), set by hand: all of bits 59..73 to 1.
    for (int bit = 59; bit < 74; ++bit)
        p.payload[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    EXPECT_EQ(Unpack(p), "Q1ABC Q9XYZ +332");
}

TEST_F(MessageForms, PortableAndRoverSuffixes)
{
    // One type field serves both callsigns: 2 makes a set flag mean /P and 1 makes it mean /R. The
    // flags tell which of the two callsigns carries the suffix.
    struct Case {
        const char *text;
        uint32_t ipa, ipb, i3;
    } cases[] = {
        {"Q1ABC/P Q9XYZ FN42", 1, 0, 2}, {"Q1ABC Q9XYZ/P RR73", 0, 1, 2}, {"Q1ABC/R Q9XYZ FN42", 1, 0, 1},
        {"Q1ABC Q9XYZ/R -10", 0, 1, 1},  {"CQ Q9XYZ/P FN42", 0, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        payload77 p{};
        ASSERT_EQ(Pack(&p, c.text), 0);
        StdFields f = StdOf(p);
        EXPECT_EQ(f.ipa, c.ipa);
        EXPECT_EQ(f.ipb, c.ipb);
        EXPECT_EQ(f.i3, c.i3);
        EXPECT_EQ(Unpack(p), c.text);
    }
}

TEST_F(MessageForms, MixedSuffixesGoNonstandard)
{
    payload77 p{};
    // The standard form cannot hold /P and /R together, as a single i3 decides what both flags
    // mean. Pack then falls back to the nonstandard form, which spells one callsign out and sends
    // the other as a 12-bit hash.
    EXPECT_EQ(ftx_message_encode_std(&p, &kCallCacheHooks, "Q1ABC/P", "Q9XYZ/R", "RR73"),
              FTX_MESSAGE_RC_ERROR_SUFFIX);
    ASSERT_EQ(Pack(&p, "Q1ABC/P Q9XYZ/R RR73"), 0);
    EXPECT_EQ(ftx_message_get_i3(&p), 4);
    EXPECT_EQ(Field(p, 0, 12), Hash22("Q1ABC/P") >> 10);
    // The 58-bit field is a base-38 number with the callsign at its right end. Blank has the value
    // 0, so leading blanks add nothing and the loop can run over the bare callsign.
    uint64_t c58 = 0;
    for (const char *s = "Q9XYZ/R"; *s; ++s)
        c58 = c58 * 38 + static_cast<uint64_t>(nchar(*s, CharTable::Callsign));
    EXPECT_EQ(Field(p, 12, 58), c58);
    EXPECT_EQ(Field(p, 70, 1), 0u); // swap
    EXPECT_EQ(Field(p, 71, 2), 2u); // RR73
    EXPECT_EQ(Field(p, 73, 1), 0u); // CQ
    EXPECT_EQ(Unpack(p), "<Q1ABC/P> Q9XYZ/R RR73");
    // A receiver that never saw Q1ABC/P cannot name it.
    ClearCallTable();
    EXPECT_EQ(Unpack(p), "<...> Q9XYZ/R RR73");
}

TEST_F(MessageForms, CompoundCallsignAfterCq)
{
    payload77 p{};
    // The standard form refuses a compound callsign after CQ, although it could carry a hash, and
    // that refusal is what sends Pack on to the nonstandard form.
    EXPECT_EQ(ftx_message_encode_std(&p, &kCallCacheHooks, "CQ", "QA4/Q1ABC", ""),
              FTX_MESSAGE_RC_ERROR_CALLSIGN2);
    ASSERT_EQ(Pack(&p, "CQ QA4/Q1ABC"), 0);
    EXPECT_EQ(ftx_message_get_i3(&p), 4);
    EXPECT_EQ(Field(p, 0, 12), 0u);
    EXPECT_EQ(Field(p, 73, 1), 1u);
    EXPECT_EQ(Unpack(p), "CQ QA4/Q1ABC");
    ClearCallTable();
    EXPECT_EQ(Unpack(p), "CQ QA4/Q1ABC"); // the full callsign travels whole
}

TEST_F(MessageForms, TokenBeforeNonstandardCallsignNamesTheCaller)
{
    // A station that never heard the callsign (an empty table, or none at
    // all) must still read who calls.
    struct Case {
        const char *text;
        ftx_message_type type;
        const char *unpacked;
    } cases[] = {
        {"CQ YW18FIFA", ftx_message_type::nonstd_call, "CQ YW18FIFA"},
        {"CQ YW18FIFA/P", ftx_message_type::nonstd_call, "CQ YW18FIFA/P"},
        // The nonstandard form has no room for a grid.
        {"CQ YW18FIFA IN80", ftx_message_type::nonstd_call, "CQ YW18FIFA"},
        // A CQ with a target goes whole as free text while it fits, else as
        // a plain CQ.
        {"CQ NA YW1FIFA", ftx_message_type::free_text, "CQ NA YW1FIFA"},
        {"CQ DX YW18FIFA", ftx_message_type::nonstd_call, "CQ YW18FIFA"},
        {"QRZ YW18FIFA", ftx_message_type::free_text, "QRZ YW18FIFA"},
        {"DE YW18FIFA", ftx_message_type::free_text, "DE YW18FIFA"},
        // Standard callsigns keep the standard form.
        {"CQ EA4TST IN80", ftx_message_type::standard, "CQ EA4TST IN80"},
        {"CQ DX EA4TST IN80", ftx_message_type::standard, "CQ DX EA4TST IN80"},
        {"QRZ EA4TST", ftx_message_type::standard, "QRZ EA4TST"},
        {"DE EA4TST/P IN80", ftx_message_type::standard, "DE EA4TST/P IN80"},
        // So does a hash that the text itself names.
        {"CQ <#2A3B4C>", ftx_message_type::standard, "CQ <#2A3B4C>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        payload77 p{};
        ASSERT_EQ(Pack(&p, c.text), 0);
        EXPECT_EQ(ftx_message_get_type(&p), c.type);
        // Packing may have put the callsign into the table. Clearing it puts the unpacker in the
        // place of a station that has heard nothing.
        ClearCallTable();
        EXPECT_EQ(Unpack(p), c.unpacked);
        char text[FTX_MESSAGE_TEXT_SIZE];
        ASSERT_EQ(ftx_message_decode(&p, nullptr, text, sizeof text), 0);
        EXPECT_STREQ(text, c.unpacked);
    }

    // The CQ travels as the protocol defines it: no hashed callsign, the CQ
    // flag, the whole callsign in the 58-bit field.
    payload77 p{};
    ASSERT_EQ(Pack(&p, "CQ YW18FIFA"), 0);
    EXPECT_EQ(Field(p, 0, 12), 0u);
    uint64_t c58 = 0;
    for (const char *s = "YW18FIFA"; *s; ++s)
        c58 = c58 * 38 + static_cast<uint64_t>(nchar(*s, CharTable::Callsign));
    EXPECT_EQ(Field(p, 12, 58), c58);
    // One check for three bits: the swap flag at 70 and the acknowledgement at 71 and 72.
    EXPECT_EQ(Field(p, 70, 3), 0u); // swap flag and r2
    EXPECT_EQ(Field(p, 73, 1), 1u); // CQ
    EXPECT_EQ(ftx_message_get_i3(&p), 4);

    // Too long for free text, and "DE" has no place in the nonstandard form:
    // only the hash is left, and the text still goes out.
    ASSERT_EQ(Pack(&p, "DE YW18FIFA 73"), 0);
    EXPECT_EQ(ftx_message_get_type(&p), ftx_message_type::standard);
    ClearCallTable();
    char expected[40];
    // Six hex digits with leading zeros hold the 22 bits of the hash, the form in which an
    // unresolved callsign is printed.
    std::snprintf(expected, sizeof expected, "DE <#%06X> 73", Hash22("YW18FIFA"));
    EXPECT_EQ(Unpack(p), expected);
}

TEST_F(MessageForms, NonstandardFormRefusals)
{
    payload77 p{};
    // Both callsigns are checked and each has its own error code, so a caller can tell which one
    // was refused.
    EXPECT_EQ(ftx_message_encode_nonstd(&p, &kCallCacheHooks, "Q1", "QA4/Q1ABC", ""),
              FTX_MESSAGE_RC_ERROR_CALLSIGN1);
    EXPECT_EQ(ftx_message_encode_nonstd(&p, &kCallCacheHooks, "Q1ABC", "Q9", ""),
              FTX_MESSAGE_RC_ERROR_CALLSIGN2);
    // A bracketed second callsign swaps the roles: the callsign inside the
    // brackets goes as the hash, the first one in full ahead of it. A
    // receiver that never heard the hashed one still reads the full one.
    ASSERT_EQ(ftx_message_encode_nonstd(&p, &kCallCacheHooks, "QA4/Q1ABC", "<Q9XYZ>", "RR73"), 0);
    EXPECT_EQ(Field(p, 0, 12), Hash22("Q9XYZ") >> 10);
    EXPECT_EQ(Field(p, 70, 1), 1u); // swap
    EXPECT_EQ(Unpack(p), "QA4/Q1ABC <Q9XYZ> RR73");
    // The form carries just 12 bits of the hash, so an unknown callsign prints as "<...>" and not
    // as a number that could be packed again.
    ClearCallTable();
    EXPECT_EQ(Unpack(p), "QA4/Q1ABC <...> RR73");
    // Thirteen characters inside the brackets are too many for a callsign. The swap puts the
    // bracketed one in the first role, so the error names callsign 1 although it was passed
    // second.
    EXPECT_EQ(ftx_message_encode_nonstd(&p, &kCallCacheHooks, "QA4/Q1ABC", "<Q9XYZ12345678>", ""),
              FTX_MESSAGE_RC_ERROR_CALLSIGN1);
    EXPECT_EQ(ftx_message_encode_nonstd(&p, &kCallCacheHooks, "QA4/Q1ABC", "<Q9<Z>", ""),
              FTX_MESSAGE_RC_ERROR_CALLSIGN1);
    // The full callsign is never sent cut to 11 characters.
    EXPECT_EQ(ftx_message_encode_nonstd(&p, &kCallCacheHooks, "CQ", "QA4/Q1ABCDEF", ""),
              FTX_MESSAGE_RC_ERROR_CALLSIGN2);
    // Acknowledgements other than RRR, RR73 and 73 have no place here.
    ASSERT_EQ(ftx_message_encode_nonstd(&p, &kCallCacheHooks, "Q1ABC", "QA4/Q9XYZ", "-05"), 0);
    EXPECT_EQ(Unpack(p), "<Q1ABC> QA4/Q9XYZ");
}

TEST_F(MessageForms, UnresolvedHashRepacksToTheSameValue)
{
    // c28 of the 22-bit hash 0x2A3B4C, which nobody saved.
    payload77 p{};
    ASSERT_EQ(Pack(&p, "<#2A3B4C> Q1ABC RR73"), 0);
    // The hashes fill the 4194304 values between the CQ targets and the standard callsigns,
    // starting at 2063592.
    EXPECT_EQ(StdOf(p).c28a, 2063592u + 0x2A3B4Cu);
    EXPECT_EQ(Unpack(p), "<#2A3B4C> Q1ABC RR73");
    payload77 again{};
    // The printed hash has to be valid input again, so that an answer to a station known just by
    // its hash reaches the same station.
    ASSERT_EQ(Pack(&again, Unpack(p).c_str()), 0);
    EXPECT_EQ(Hex(again.payload, 10), Hex(p.payload, 10));
}

TEST_F(MessageForms, HashedCallsignsResolveWhileTheTableHoldsThem)
{
    payload77 p{};
    ASSERT_EQ(Pack(&p, "PJ4/Q1ABC Q9XYZ -07"), 0);
    // The other callsign is a standard one, so the standard form is kept, with the compound
    // callsign as a full 22-bit hash and room for the report.
    EXPECT_EQ(StdOf(p).c28a, 2063592u + Hash22("PJ4/Q1ABC"));
    EXPECT_EQ(Unpack(p), "<PJ4/Q1ABC> Q9XYZ -07");
    ClearCallTable();
    char expected[40];
    std::snprintf(expected, sizeof expected, "<#%06X> Q9XYZ -07", Hash22("PJ4/Q1ABC"));
    EXPECT_EQ(Unpack(p), expected);
}

TEST_F(MessageForms, UnpackingFillsTheTable)
{
    // Packed elsewhere: without our table.
    char hashed_call[16];
    // The reply names the callsign by its hash from the start, so packing it needs no table. With
    // null hooks neither message teaches our table anything.
    std::snprintf(hashed_call, sizeof hashed_call, "<#%06X>", Hash22("Q1ABC/P"));
    payload77 cq{}, reply{};
    ASSERT_EQ(ftx_message_encode_std(&cq, nullptr, "CQ", "Q1ABC/P", "FN42"), 0);
    ASSERT_EQ(ftx_message_encode_std(&reply, nullptr, hashed_call, "Q9XYZ", "RR73"), 0);

    // The order is the test: the reply cannot be resolved at first, unpacking the CQ saves the
    // callsign, and the same reply then shows it.
    EXPECT_EQ(Unpack(reply), std::string(hashed_call) + " Q9XYZ RR73");
    EXPECT_EQ(Unpack(cq), "CQ Q1ABC/P FN42");
    EXPECT_EQ(Unpack(reply), "<Q1ABC/P> Q9XYZ RR73");
    char call[FTX_CALLSIGN_SIZE];
    // One saved callsign can be found by its shorter hashes too, which are the top 12 and the top
    // 10 bits.
    EXPECT_TRUE(call_cache_lookup(CALL_HASH_12, Hash22("Q1ABC/P") >> 10, call));
    EXPECT_STREQ(call, "Q1ABC/P");
    EXPECT_TRUE(call_cache_lookup(CALL_HASH_10, Hash22("Q1ABC/P") >> 12, call));
    EXPECT_STREQ(call, "Q1ABC/P");
}

TEST_F(MessageForms, FreeTextAndRefusals)
{
    // The refused texts fit no form. Lower case is outside the character tables, a numeric CQ
    // target needs three digits, and each of the longer ones exceeds the 13 characters of free
    // text. An empty text is accepted and reads back empty.
    struct Case {
        const char *text;
        int rc;
        const char *unpacked;
    } cases[] = {
        {"TNX 73 GL", 0, "TNX 73 GL"},
        {"  TNX 73 GL  ", 0, "TNX 73 GL"},
        // Plain words are no callsigns: two of them stay free text instead
        // of going out as two hashes nobody else can read.
        {"HELLO WORLD", 0, "HELLO WORLD"},
        {"QRP 5W DIPOLE", 0, "QRP 5W DIPOLE"},
        {"THIS IS TOO LONG", 5, ""},
        {"cq q1abc fn42", 5, ""},
        {"CQ 1 Q1ABC FN42", 5, ""},
        {"CQ dx Q1ABC FN42", 5, ""},
        {"A+B-C.D/E?F 1", 0, "A+B-C.D/E?F 1"},
        {"", 0, ""},
        // A callsign too long for its field would go out cut short.
        {"Q1ABCDEFGHIJ Q9XYZ", 5, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        payload77 p{};
        int rc = Pack(&p, c.text);
        ASSERT_EQ(rc, c.rc);
        // After a refusal the payload is not meant to be read.
        if (rc != 0)
            continue;
        EXPECT_EQ(ftx_message_get_type(&p), ftx_message_type::free_text);
        EXPECT_EQ(Unpack(p), c.unpacked);
    }
    payload77 p{};
    EXPECT_EQ(ftx_message_encode_free(&p, "TNX 73 GL QSO"), 0);
    // The question mark belongs to the free-text characters, so it is the length of 14 that is
    // refused here.
    EXPECT_EQ(ftx_message_encode_free(&p, "TNX 73 GL QSO?"), FTX_MESSAGE_RC_ERROR_TYPE);
}

TEST_F(MessageForms, RefusedCqTargetIsReported)
{
    payload77 p{};
    // Capturing has to begin before the call, since the refusal is printed while the target is
    // being packed. The text is compared as a whole, including the newline.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ftx_message_encode_std(&p, &kCallCacheHooks, "CQ 1", "Q1ABC", "FN42"),
              FTX_MESSAGE_RC_ERROR_CALLSIGN1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CQ_nnn/CQ_a[bcd] 'CQ 1' not allowed\n");
}

TEST(MessageFields, BaseCallsignValues)
{
    // p0 * 36*10*27^3 + p1 * 10*27^3 + p2 * 27^3 + p3 * 27^2 + p4 * 27 + p5
    EXPECT_EQ(pack_basecall("Q1ABC", 5), 26 * 196830 + 1 * 19683 + 1 * 729 + 2 * 27 + 3);
    // The first position also allows a blank, which moves the letters up by one: E is 15 here,
    // while A in the second position is 10.
    EXPECT_EQ(pack_basecall("EA1ABC", 6), 15 * 7085880 + 10 * 196830 + 1 * 19683 + 1 * 729 + 2 * 27 + 3);
    EXPECT_EQ(pack_basecall("3DA0XY", 6), pack_basecall("3D0XY", 5));
    EXPECT_EQ(pack_basecall("3XA1BC", 6), pack_basecall("QA1BC", 5));
    // Refused in turn: too short, no digit, four letters after the digit, and seven characters.
    EXPECT_EQ(pack_basecall("Q1", 2), -1);
    EXPECT_EQ(pack_basecall("ABCDEF", 6), -1);
    EXPECT_EQ(pack_basecall("Q1ABCD", 6), -1);
    EXPECT_EQ(pack_basecall("EA1ABCD", 7), -1);
}

TEST(MessageFields, CqTargetValues)
{
    // These values lie 3 below the ones in the payload, where DE, QRZ and CQ come first: DX is
    // 1132 here and 1135 in c28a.
    EXPECT_EQ(cq_target_value("DX"), 1000 + 4 * 27 + 24);
    EXPECT_EQ(cq_target_value("123"), 123);
    // No letters add nothing to the base of 1000, so an empty target is a value and not an error;
    // -1 alone means refused.
    EXPECT_EQ(cq_target_value(""), 1000);
    EXPECT_EQ(cq_target_value("1"), -1);
    EXPECT_EQ(cq_target_value("1234"), -1);
    EXPECT_EQ(cq_target_value("ABCDE"), -1);
    EXPECT_EQ(cq_target_value("A1"), -1);
    EXPECT_EQ(cq_target_value("dx"), -1);
    // Reading stops at the blank, so the rest of the message may follow the target.
    EXPECT_EQ(cq_target_value("DX Q1ABC"), 1000 + 4 * 27 + 24);
}

TEST(MessageTypes, TypeFieldsAndUnsupportedForms)
{
    // n3 has a meaning just for i3 = 0. In the other rows its bits belong to the message itself
    // and the 0 is a filler that is not checked.
    struct Case {
        int i3, n3;
        ftx_message_type type;
        bool decodes;
    } cases[] = {
        {0, 0, ftx_message_type::free_text, true},
        {0, 1, ftx_message_type::dxpedition, false},
        {0, 2, ftx_message_type::eu_vhf, false},
        {0, 3, ftx_message_type::arrl_fd, false},
        {0, 4, ftx_message_type::arrl_fd, false},
        {0, 5, ftx_message_type::telemetry, true},
        {0, 6, ftx_message_type::unknown, false},
        {0, 7, ftx_message_type::unknown, false},
        {1, 0, ftx_message_type::standard, true},
        {2, 0, ftx_message_type::standard, true},
        {3, 0, ftx_message_type::arrl_rtty_roundup, false},
        {4, 0, ftx_message_type::nonstd_call, true},
        {5, 0, ftx_message_type::eu_vhf, false},
        {6, 0, ftx_message_type::unknown, false},
        {7, 0, ftx_message_type::unknown, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "i3 " << c.i3 << " n3 " << c.n3);
        payload77 p;
        ftx_message_init(&p);
        // A standard callsign in the leading field, so i3 1/2 decode.
        ASSERT_EQ(ftx_message_encode_std(&p, nullptr, "Q1ABC", "Q9XYZ", "FN42"), 0);
        // n3 lies across two bytes: its high bit is the last bit of byte 8 and its low two bits
        // lead byte 9, followed by i3. For n3 = 5 the parts are 1 and 0x40. When i3 is not 0,
        // these places hold the end of g15 and are kept.
        p.payload[8] =
            static_cast<uint8_t>((p.payload[8] & 0xFE) | (c.i3 == 0 ? (c.n3 >> 2) : p.payload[8] & 1));
        p.payload[9] =
            static_cast<uint8_t>((c.i3 << 3) | (c.i3 == 0 ? (c.n3 & 3) << 6 : p.payload[9] & 0xC0));
        EXPECT_EQ(ftx_message_get_i3(&p), c.i3);
        if (c.i3 == 0) {
            EXPECT_EQ(ftx_message_get_n3(&p), c.n3);
        }
        EXPECT_EQ(ftx_message_get_type(&p), c.type);
        char text[FTX_MESSAGE_TEXT_SIZE];
        // Old content in the buffer shows that a refused message really empties the text.
        std::strcpy(text, "junk");
        int rc = ftx_message_decode(&p, nullptr, text, sizeof text);
        EXPECT_EQ(rc == 0, c.decodes);
        if (!c.decodes) {
            EXPECT_EQ(rc, FTX_MESSAGE_RC_ERROR_TYPE);
            EXPECT_STREQ(text, "");
        }
    }
}

TEST(MessageTypes, Telemetry)
{
    // Telemetry has 71 bits, so the top bit of the first byte must be 0. 0x7A fits, while the 0x80
    // further down would need 72 bits and is refused. The text is the nine bytes as 18 hex digits.
    const uint8_t telemetry[9] = {0x7A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A};
    payload77 p{};
    ASSERT_EQ(ftx_message_encode_telemetry(&p, telemetry), 0);
    EXPECT_EQ(ftx_message_get_i3(&p), 0);
    EXPECT_EQ(ftx_message_get_n3(&p), 5);
    char text[FTX_MESSAGE_TEXT_SIZE];
    ASSERT_EQ(ftx_message_decode(&p, nullptr, text, sizeof text), 0);
    EXPECT_STREQ(text, "7ABCDEF0123456789A");
    uint8_t back[9];
    ftx_message_decode_telemetry(&p, back);
    EXPECT_EQ(std::memcmp(back, telemetry, 9), 0);
    const uint8_t too_wide[9] = {0x80};
    EXPECT_EQ(ftx_message_encode_telemetry(&p, too_wide), FTX_MESSAGE_RC_ERROR_TYPE);
}

TEST(MessageDecode, NoHooksShowHashesAsNumbers)
{
    payload77 p{};
    // Without hooks there is no table to ask. The standard form still has the whole 22-bit hash to
    // print, while the nonstandard one below has 12 bits and shows "<...>".
    ASSERT_EQ(ftx_message_encode_std(&p, nullptr, "PJ4/Q1ABC", "Q9XYZ", "RR73"), 0);
    char expected[40];
    std::snprintf(expected, sizeof expected, "<#%06X> Q9XYZ RR73", Hash22("PJ4/Q1ABC"));
    char text[FTX_MESSAGE_TEXT_SIZE];
    ASSERT_EQ(ftx_message_decode(&p, nullptr, text, sizeof text), 0);
    EXPECT_STREQ(text, expected);
    ASSERT_EQ(ftx_message_encode_nonstd(&p, nullptr, "Q1ABC", "PJ4/Q9XYZ", "73"), 0);
    ASSERT_EQ(ftx_message_decode(&p, nullptr, text, sizeof text), 0);
    EXPECT_STREQ(text, "<...> PJ4/Q9XYZ 73");
}

TEST(MessageDecode, RandomPayloadsGiveShortTerminatedTexts)
{
    // The fixed seed makes a failing payload repeatable. Many random payloads are of unsupported
    // types, so refusals are expected; what counts is a return code from 0 to 5 and a terminated
    // text, empty on refusal.
    std::mt19937 rng(77);
    for (int trial = 0; trial < 20000; ++trial) {
        payload77 p = RandomPayload(rng);
        char text[FTX_MESSAGE_TEXT_SIZE + 8];
        // Filled without zeros, so a terminator that is found was written by the decoder and is
        // not left from an earlier round.
        std::memset(text, 'x', sizeof text);
        int rc = ftx_message_decode(&p, nullptr, text, FTX_MESSAGE_TEXT_SIZE);
        ASSERT_GE(rc, 0);
        ASSERT_LE(rc, 5);
        ASSERT_LT(std::strlen(text), FTX_MESSAGE_TEXT_SIZE);
        if (rc != 0) {
            ASSERT_STREQ(text, "");
        }
    }
}

TEST(MessageDecode, CallsignsWithABlankInsideAreRefused)
{
    // Codewords read from noise can carry callsign fields no packer
    // fills: blanks between the letters of a standard callsign, or a
    // nonstandard one that is blank or holds a blank. Such a message is
    // refused, not shown with a broken callsign.
    const uint32_t standard = 2063592u + 4194304u; // first standard callsign value
    const int32_t dd2 = pack_basecall("DD2", 3);
    const int32_t dd2a = pack_basecall("DD2A", 4);
    // pack_basecall gives -1 for a refusal, which would turn into a huge unsigned value in the
    // sums below.
    ASSERT_GE(dd2, 0);
    ASSERT_GE(dd2a, 0);
    const struct {
        uint32_t c28;
        const char *text; // null: refused
    } calls[] = {
        {standard + static_cast<uint32_t>(dd2), "DD2"},
        {standard + static_cast<uint32_t>(dd2a), "DD2A"},
        {standard + static_cast<uint32_t>(pack_basecall("DD2AL", 5)), "DD2AL"},
        {standard + static_cast<uint32_t>(dd2a) + 12, nullptr},     // "DD2A L"
        {standard + static_cast<uint32_t>(dd2) + 12, nullptr},      // "DD2  L"
        {standard + static_cast<uint32_t>(dd2) + 27 * 12, nullptr}, // "DD2 L "
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.c28);
        char text[FTX_MESSAGE_TEXT_SIZE] = {};
        EXPECT_EQ(decode_call28(nullptr, c.c28, 0, 1, text, sizeof text), c.text != nullptr);
        if (c.text)
            EXPECT_STREQ(text, c.text);
    }

    // The nonstandard form: 58 bits of 11 characters (blank, digits,
    // letters, '/'), after a 12-bit hash; i3 = 4.
    auto nonstd = [](const char *eleven) {
        payload77 p{};
        uint64_t c58 = 0;
        for (int i = 0; i < 11; ++i) {
            const char ch = eleven[i];
            // Blank is 0, digits are 1 to 10, letters 11 to 36 and the slash 37. Any other
            // character would fall into the letter branch, so pass just these.
            const int v = ch == ' '                ? 0
                          : ch >= '0' && ch <= '9' ? 1 + ch - '0'
                          : ch == '/'              ? 37
                                                   : 11 + ch - 'A';
            c58 = c58 * 38 + static_cast<uint64_t>(v);
        }
        // The writer appends, so the calls must follow the field order. The widths 12, 58, 1, 2, 1
        // and 3 add up to the 77 bits of a payload.
        BitWriter w(p.payload);
        w.put(0, 12);
        w.put(c58, 58);
        w.put(0, 1); // swap
        w.put(0, 2); // no acknowledgement
        w.put(1, 1); // CQ
        w.put(4, 3);
        return p;
    };
    // Blanks in front merely fill up a short callsign and are dropped. A blank between characters,
    // or a field of blanks alone, is refused.
    const struct {
        const char *field, *text;
    } forms[] = {
        {"   PJ4/K1AB", "CQ PJ4/K1AB"},
        {"   PJ4 K1AB", nullptr},
        {"           ", nullptr},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.field);
        const payload77 p = nonstd(f.field);
        ASSERT_EQ(ftx_message_get_i3(&p), 4);
        char text[FTX_MESSAGE_TEXT_SIZE];
        EXPECT_EQ(ftx_message_decode(&p, nullptr, text, sizeof text) == FTX_MESSAGE_RC_OK, f.text != nullptr);
        if (f.text)
            EXPECT_STREQ(text, f.text);
    }
}

TEST(MessageDecode, SmallTextBufferIsNeverOverrun)
{
    payload77 p{};
    ASSERT_EQ(ftx_message_encode_std(&p, nullptr, "Q1ABC", "Q9XYZ", "R-12"), 0);
    char text[8];
    std::memset(text, 'x', sizeof text);
    // A size of 6 leaves five characters and the terminator, so the text is cut after the first
    // callsign. The cut is not an error: the call still returns 0.
    ASSERT_EQ(ftx_message_decode(&p, nullptr, text, 6), 0);
    EXPECT_STREQ(text, "Q1ABC");
    EXPECT_EQ(text[7], 'x');
}

TEST(MessageText, Helpers)
{
    char buf[32];
    bool cut = false;
    // The size counts the terminator, so three characters are kept and cut reports the loss. The
    // returned pointer is past the whole token and both blanks, not at the first character that
    // did not fit.
    const char *rest = copy_token(buf, 4, "ABCDE  FG", &cut);
    EXPECT_STREQ(buf, "ABC");
    EXPECT_TRUE(cut);
    EXPECT_STREQ(rest, "FG");
    // Cleared so that the check below does not see the true from the first call. A leading blank
    // ends the token at once, which gives an empty token and a rest that starts at the next word.
    cut = false;
    rest = copy_token(buf, 4, " AB", &cut);
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(cut);
    EXPECT_STREQ(rest, "AB");

    std::strcpy(buf, "<Q1ABC>");
    EXPECT_STREQ(trim_brackets(buf), "Q1ABC");
    std::strcpy(buf, "73///");
    EXPECT_STREQ(trim_back(buf, '/'), "73");
    to_upper(buf, sizeof buf, "cq Dx");
    EXPECT_STREQ(buf, "CQ DX");
    fmtmsg(buf, sizeof buf, "cq   q1abc  fn42");
    EXPECT_STREQ(buf, "CQ Q1ABC FN42");

    // The second argument limits how many characters are read, sign included, so "-123" gives -12.
    // Reading stops at the first character that is no digit, which is why a word gives 0 and goes
    // out as report +00.
    EXPECT_EQ(dd_to_int("-123", 3), -12);
    EXPECT_EQ(dd_to_int("+7x", 3), 7);
    EXPECT_EQ(dd_to_int("HELLO", 3), 0);
    EXPECT_STREQ(int_to_dd(buf, sizeof buf, -5, 2, true), "-05");
    EXPECT_STREQ(int_to_dd(buf, sizeof buf, 12, 2, true), "+12");
    // Zero gets a plus sign, so a report always has its sign and two digits.
    EXPECT_STREQ(int_to_dd(buf, sizeof buf, 0, 2, true), "+00");

    EXPECT_EQ(nchar('/', CharTable::Callsign), 37);
    // The full table ends with the question mark at 41, so 42 is the first index outside it and
    // charn answers with an underscore. In the other direction nchar gives -1 for a character the
    // chosen table lacks, such as a blank in the alphanumeric one.
    EXPECT_EQ(nchar('?', CharTable::Full), 41);
    EXPECT_EQ(nchar(' ', CharTable::Alphanumeric), -1);
    EXPECT_EQ(charn(42, CharTable::Full), '_');
}
