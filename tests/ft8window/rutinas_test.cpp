// The plain callsign, number and message routines of the decode list and
// the message slots, as tables of cases.
#include "ft8window/ft8_rutinas.h"

#include <gtest/gtest.h>

namespace
{

// One input and expected output pair, kept as plain literals so that each table reads at a glance;
// the loops convert both sides to QString before comparing.
struct CasoTexto {
    const char *entrada;
    const char *esperado;
};

// A half goes to the even neighbour: -3.5 lies between -4 and -3 and gives -04, while -2.5 gives
// -02. Empty or unreadable text takes the floor, -24, the same text that -30 is clamped to.
TEST(Ft8Rutinas, TextoSnrRoundsHalvesToEvenAndClamps)
{
    const CasoTexto casos[] = {{"-3.5", "-04"}, {"-2.5", "-02"}, {"", "-24"},     {"31", "+30"},
                               {"0", "+00"},    {"abc", "-24"},  {"-7.0", "-07"}, {"+12.0", "+12"},
                               {"-30", "-24"},  {"5 dB", "+05"}, {"-3,4", "-03"}, {" 2.5 ", "+02"}};
    // EXPECT lets the loop go on after a mismatch, so the input is streamed to tell which row
    // failed.
    for (const auto &c : casos)
        EXPECT_EQ(TextoSNR(QString::fromLatin1(c.entrada)), QString::fromLatin1(c.esperado)) << c.entrada;
}

// The limits are not those of TextoSNR: the top is +20 instead of +30, and text without a number
// gives -10 instead of -24. The row "-3,6" giving -04 shows that the comma is read as a decimal
// separator; stopping at the comma would give -03.
TEST(Ft8Rutinas, FormatearInformeClampsToTwentyAndDefaultsToMinusTen)
{
    const CasoTexto casos[] = {{"5", "+05"},   {"-3.4 dB", "-03"}, {"35", "+20"},
                               {"-30", "-24"}, {"xx", "-10"},      {"-12.5", "-12"},
                               {"0", "+00"},   {"-3,6", "-04"},    {"", "-10"}};
    for (const auto &c : casos)
        EXPECT_EQ(FormatearInforme(QString::fromLatin1(c.entrada)), QString::fromLatin1(c.esperado))
            << c.entrada;
}

TEST(Ft8Rutinas, MessageReading)
{
    // Locators: four characters only, never the RR73 that has their shape.
    EXPECT_EQ(LocatorDeMensaje("Q1AAA Q2BBB RR73"), "");
    EXPECT_EQ(LocatorDeMensaje("CQ Q1AAA FN42"), "FN42");
    EXPECT_EQ(LocatorDeMensaje("CQ Q1AAA FN42AB"), "");
    // The R that acknowledges a report is dropped here; TieneRInforme is what tells the two forms
    // apart.
    EXPECT_EQ(InformeDeMensaje("Q1AAA Q2BBB R+05"), "+05");
    EXPECT_EQ(InformeDeMensaje("Q1AAA Q2BBB -12"), "-12");
    EXPECT_EQ(InformeDeMensaje("Q1AAA Q2BBB RR73"), "");
    EXPECT_TRUE(TieneRInforme("Q1AAA Q2BBB R-05"));
    EXPECT_FALSE(TieneRInforme("Q1AAA Q2BBB -05"));
    EXPECT_TRUE(EsFinalDeQSO("73"));
    EXPECT_TRUE(EsFinalDeQSO("Q1AAA Q2BBB 73"));
    EXPECT_TRUE(EsFinalDeQSO("Q1AAA Q2BBB RR73"));
    EXPECT_TRUE(EsFinalDeQSO("Q1AAA Q2BBB RRR"));
    // JN73 ends in 73 but is a locator: the closing word has to match whole, or a grid reply would
    // end the QSO.
    EXPECT_FALSE(EsFinalDeQSO("Q1AAA Q2BBB JN73"));
    EXPECT_TRUE(EsSoloLocator("Q1AAA Q2BBB JN73"));
    EXPECT_FALSE(EsSoloLocator("Q1AAA Q2BBB RR73"));
    // Case and leading blanks are forgiven, but CQ must stand as its own word, as the next case
    // shows.
    EXPECT_TRUE(EsCQ(" cq Q1AAA FN42"));
    EXPECT_FALSE(EsCQ("CQQ1AAA"));
}

TEST(Ft8Rutinas, SenderOfAMessage)
{
    // The sender is the second call of a directed message or the first call after CQ. Words such
    // as DX or POTA are skipped, and brackets are removed from the result. A hidden call yields an
    // empty string instead of falling back to the addressee.
    const CasoTexto casos[] = {
        {"CQ DX Q1AAA FN42", "Q1AAA"},
        {"Q1AAA Q2BBB -12", "Q2BBB"},
        {"Q1AAA Q2BBB R-12", "Q2BBB"},
        {"CQ POTA Q1AAA FN42", "Q1AAA"},
        {"Q1AAA <Q2BBB> RR73", "Q2BBB"},
        {"<Q1AAA/P> Q2BBB JN73", "Q2BBB"},
        {"CQ Q1AAA", "Q1AAA"},
        // A free-text CQ whose call has the shape of a six-character
        // locator still names its caller; a real locator beside a call
        // does not.
        {"CQ EA81IC", "EA81IC"},
        {"CQ HB97TEB", "HB97TEB"},
        {"CQ Q1AAA JN11AB", "Q1AAA"},
        {"Q1AAA JN11AB", ""},
        // One call left: it is the addressee, never the sender.
        {"Q2BBB RR73", ""},
        {"Q1AAA <...> RR73", ""},
        {"Q1AAA <#ABCDEF> RR73", ""},
        {"14AT123 RR73", ""},
        {"DX RR73", ""},
        {"", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(IndicativoEmisor(QString::fromLatin1(c.entrada)), QString::fromLatin1(c.esperado))
            << c.entrada;
}

TEST(Ft8Rutinas, CallShapesAndShownForm)
{
    struct Caso {
        const char *texto;
        bool cb;
    };
    // Digits, then one or two letters, then digits, or a slash with two letters, or nothing.
    // 1AB1234 passes with seven characters while 14AB1234, with eight, does not, although both end
    // in four digits. Blanks and lower case are accepted.
    const Caso cbs[] = {{"14AT123", true}, {"1AB1234", true},  {"14AB1234", false}, {"30AT", true},
                        {"14AT/QR", true}, {"14AT/Q", false},  {"1234AB1", false},  {"AB123", false},
                        {"14ABC1", false}, {" 14at12 ", true}, {"", false},         {"14A1B", false},
                        {"123A123", true}, {"EA1AB", false}};
    for (const auto &c : cbs)
        EXPECT_EQ(EsIndicativoCB(QString::fromLatin1(c.texto)), c.cb) << c.texto;

    // The leading digits are the prefix, padded with zeros to three places: 1 becomes 001 and 14
    // becomes 014.
    EXPECT_EQ(DxccCB("1AT1234"), "001");
    EXPECT_EQ(DxccCB("14AT123"), "014");
    EXPECT_EQ(DxccCB("161AB12"), "161");
    // Only the form that carries a hash value counts here; the dotted placeholder is a hidden
    // call, with or without its brackets.
    EXPECT_TRUE(EsHashSinResolver("<#ABCDEF>"));
    EXPECT_FALSE(EsHashSinResolver("<...>"));
    EXPECT_TRUE(EsIndicativoOculto("<...>"));
    EXPECT_TRUE(EsIndicativoOculto("..."));
    EXPECT_FALSE(EsIndicativoOculto("Q1AAA"));

    // An unresolved hash becomes the dotted placeholder, and brackets around a call are removed.
    // Brackets stay when the content is lower case, too short for a call or never closed.
    const CasoTexto normal[] = {
        {"Q1AAA <#A1B2C3> RR73", "Q1AAA <...> RR73"},
        {"Q1AAA <...> RR73", "Q1AAA <...> RR73"},
        {"<Q1AAA/P> Q2BBB -05", "Q1AAA/P Q2BBB -05"},
        {"<q1aaa> Q2BBB", "<q1aaa> Q2BBB"},
        {"<AB> Q2BBB", "<AB> Q2BBB"},
        {"Q1AAA <Q2BBB", "Q1AAA <Q2BBB"},
    };
    for (const auto &c : normal)
        EXPECT_EQ(NormalizarMensaje(QString::fromLatin1(c.entrada)), QString::fromLatin1(c.esperado))
            << c.entrada;

    // Unlike NormalizarMensaje, this also takes a lower-case call out of its brackets and returns
    // it in upper case.
    EXPECT_EQ(PrimeraPalabra(" <q1aaa> x"), "Q1AAA");
    EXPECT_EQ(PrimeraPalabra("<Q1AAA> Q2BBB"), "Q1AAA");
    EXPECT_TRUE(PareceDestinatario("<...>"));
    EXPECT_FALSE(PareceDestinatario("POTA"));
    EXPECT_TRUE(PareceDestinatario("Q1AAA"));
}

TEST(Ft8Rutinas, ToMeIsAWholeWordMatch)
{
    EXPECT_TRUE(ContieneIndicativo("EA1AB Q2BBB -05", "ea1ab"));
    EXPECT_TRUE(ContieneIndicativo("<EA1AB> Q2BBB RR73", "EA1AB"));
    EXPECT_FALSE(ContieneIndicativo("EA1ABC Q2BBB -05", "EA1AB"));
    EXPECT_FALSE(ContieneIndicativo("XEA1AB Q2BBB", "EA1AB"));
    // An empty own call matches nothing, so an unset callsign does not mark every message as
    // addressed to us.
    EXPECT_FALSE(ContieneIndicativo("EA1AB Q2BBB", ""));
}

TEST(Ft8Rutinas, SlotIndexOfACaption)
{
    EXPECT_EQ(RanuraDeHora("00:00:15", 15.0), 1);
    EXPECT_EQ(RanuraDeHora("00:00:30", 15.0), 2);
    // FT4 slots start half a second after a whole second; 07 is the slot
    // that starts at 7.5 s.
    EXPECT_EQ(RanuraDeHora("00:00:07", 7.5), 1);
    EXPECT_EQ(RanuraDeHora("00:00:07", 15.0), 0);
    // The caption drops the half second: 82 s / 7.5 = 10.93, which must give slot 11 (it starts at
    // 82.5 s), so plain truncation to 10 would be wrong.
    EXPECT_EQ(RanuraDeHora("00:01:22", 7.5), 11);
    EXPECT_EQ(RanuraDeHora("xx:yy:zz", 15.0), 0);
    EXPECT_EQ(RanuraDeHora("01:00:00", 15.0), 240);
}

TEST(Ft8Rutinas, MessageSlotsStandardAndCb)
{
    // Blanks, lower case and a six-character locator are given on purpose: the texts must come out
    // trimmed, in upper case and with four locator characters.
    TDatosMensajes d;
    d.miCall = " ea1ab ";
    d.miGrid = "in73de";
    d.dx = "q2bbb";
    d.reporte = "-10";
    d.libre = "TNX 73";
    const TMensajes s = ConstruirTextosMensajes(d);
    const TMensajes esperado = {"CQ EA1AB IN73",  "Q2BBB EA1AB -10", "Q2BBB EA1AB R-10", "Q2BBB EA1AB RR73",
                                "Q2BBB EA1AB 73", "TNX 73",          "Q2BBB EA1AB IN73"};
    EXPECT_EQ(s, esperado);

    // The same data with only the grid and the DX cleared: the CQ loses its locator, and the first
    // call, which needs a DX, is left empty.
    d.miGrid.clear();
    d.dx.clear();
    const TMensajes sinDx = ConstruirTextosMensajes(d);
    EXPECT_EQ(sinDx[0], "CQ EA1AB");
    EXPECT_EQ(sinDx[6], "");

    TDatosMensajes cb;
    cb.miCall = "14AT123";
    cb.miGrid = "IN73";
    cb.dx = "30AB45";
    cb.reporte = "+05";
    cb.libre = "ignorado";
    const TMensajes c = ConstruirTextosMensajes(cb);
    // The CB set is shifted: slot 1 has both calls, the report moves to slot 2 and 73 to slot 5,
    // so the free text has no place. The grid is ignored although it is set.
    const TMensajes esperadoCb = {
        "CQ 14AT123", "30AB45 14AT123", "30AB45 +05", "30AB45 R+05", "30AB45 RR73", "30AB45 73", ""};
    EXPECT_EQ(c, esperadoCb);
    EXPECT_TRUE(AmbosIndicativosCB("14AT123", "30AB45"));

    // A CB own call with a DX that is not: standard set, CQ without grid;
    // the CB call fits no standard callsign field, so the first call
    // carries it whole.
    cb.dx = "Q2BBB";
    EXPECT_EQ(ConstruirTextosMensajes(cb)[0], "CQ 14AT123");
    EXPECT_EQ(ConstruirTextosMensajes(cb)[6], "<Q2BBB> 14AT123");
}

TEST(Ft8Rutinas, StandardCallsignShapes)
{
    // A leading digit, lower case and the /P and /R suffixes are all accepted; below, /M, a second
    // digit before the suffix letters or a fourth suffix letter is enough to be refused.
    for (const char *c : {"EA1ABC", "K1A", "G4ABC/P", "W1AW/R", "2E0ABC", "3DA0XYZ", "3XA1BC", "q1abc"})
        EXPECT_TRUE(EsIndicativoEstandar(QString::fromLatin1(c))) << c;
    for (const char *c :
         {"EA8/DL1ABC", "PJ4/K1ABC", "EA1ABC/M", "EA81IC", "HB97TEB", "14AT123", "AB", "", "EA1ABCD", "E1"})
        EXPECT_FALSE(EsIndicativoEstandar(QString::fromLatin1(c))) << c;
}

TEST(Ft8Rutinas, MessageSlotsCarryANonstandardCallWhole)
{
    // Brackets mark a call sent as a hash. In these rows a nonstandard call goes whole only
    // without a report and without the other call whole, so which side is bracketed changes
    // between the report and RR73.
    struct Caso {
        const char *mi, *dx;
        TMensajes esperado;
    } casos[] = {
        // Our call compound: CQ and first call without grid, reports with
        // our hash, RR73 and 73 with our call whole.
        {"EA8/DL1ABC",
         "EA1ABC",
         {"CQ EA8/DL1ABC", "EA1ABC <EA8/DL1ABC> -12", "EA1ABC <EA8/DL1ABC> R-12", "<EA1ABC> EA8/DL1ABC RR73",
          "<EA1ABC> EA8/DL1ABC 73", "", "<EA1ABC> EA8/DL1ABC"}},
        // The DX's call compound: our call whole beside the DX's hash, the
        // DX's call whole in RR73 and 73.
        {"EA1ABC",
         "PJ4/K1ABC",
         {"CQ EA1ABC IL18", "<PJ4/K1ABC> EA1ABC -12", "<PJ4/K1ABC> EA1ABC R-12", "PJ4/K1ABC <EA1ABC> RR73",
          "PJ4/K1ABC <EA1ABC> 73", "", "<PJ4/K1ABC> EA1ABC IL18"}},
        // Both compound: ours goes whole.
        {"EA8/DL1ABC",
         "PJ4/K1ABC",
         {"CQ EA8/DL1ABC", "<PJ4/K1ABC> <EA8/DL1ABC> -12", "<PJ4/K1ABC> <EA8/DL1ABC> R-12",
          "<PJ4/K1ABC> EA8/DL1ABC RR73", "<PJ4/K1ABC> EA8/DL1ABC 73", "", "<PJ4/K1ABC> EA8/DL1ABC"}},
    };
    for (const Caso &c : casos) {
        // A fresh object for each case; the free text is not set, hence the empty slot 5 in each
        // row.
        TDatosMensajes d;
        d.miCall = QString::fromLatin1(c.mi);
        d.miGrid = "IL18";
        d.dx = QString::fromLatin1(c.dx);
        d.reporte = "-12";
        EXPECT_EQ(ConstruirTextosMensajes(d), c.esperado) << c.mi << " " << c.dx;
    }
    EXPECT_TRUE(MiIndicativoNoEstandar("ea8/dl1abc", "EA1ABC"));
    // Only the first argument, our own call, decides: a compound DX does not make ours
    // nonstandard.
    EXPECT_FALSE(MiIndicativoNoEstandar("EA1ABC", "PJ4/K1ABC"));
    EXPECT_FALSE(MiIndicativoNoEstandar("14AT123", "30AB45")); // a CB QSO has its own set
}

} // namespace
