/*
 * Builds a wanted RTTY over with one or two other stations mixed in, and reads recordings back
 * through a receive channel. RttyWithNeighbour takes the wanted signal's own power first, since
 * the station levels and the noise are both scaled from it, and adds the noise last, over the
 * finished mix. ReadRecording feeds audio to a CRxStandalone and returns the text it printed.
 */
#include "rx_signal_busy.h"

#include <algorithm>
#include <cmath>

#include "core/rx_standalone.h"
#include "rx_signal.h"

namespace kalvitest
{

const std::string kRttyWantedText = "CQ CQ CQ DE EA4XYZ EA4XYZ EA4XYZ PSE K\n"
                                    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n"
                                    "NAME JUAN QTH MADRID RIG 100 W DIPOLE. RST 599 599 BTU\n";

const std::string kRttyOtherText = "RYRYRY DE DL2ABC DL2ABC UR 599 599 NAME HANS QTH BERLIN K\n";

std::vector<double> RttyWithNeighbour(const RttyBusyCase &c, unsigned seed)
{
    SignalShape w;
    w.carrier = kRttyWanted + c.wantedOff;
    w.baud = 0.0; // each mode's own speed
    w.leadSeconds = 1.0;
    w.tailSeconds = 1.0;
    std::vector<double> audio = Transmit(6, kRttyWantedText, 170.0, w);
    const double power = OverPower(audio, w);
    // The other station keeps sending through the whole of the wanted over.
    std::string text;
    const bool rtty = c.otherMode == 5 || c.otherMode == 6;
    // Whole copies are added until the minimum is reached: four of the 58-character RTTY text make
    // 232, three of the 51-character one make 153.
    while (text.size() < (rtty ? 200u : 150u))
        text += rtty ? kRttyOtherText : "de dl2abc dl2abc ur 599 599 name hans qth berlin k\n";
    for (const double offset : {c.offset, -c.offset}) {
        SignalShape n;
        n.carrier = w.carrier + offset;
        n.baud = 0.0;
        // The second station keys a little later, out of step with the first.
        n.leadSeconds = offset == c.offset ? c.lead : c.lead + 0.3;
        n.tailSeconds = 0.0;
        std::vector<double> other = Transmit(c.otherMode, text, 170.0, n);
        const double otherPower = MeanSquare(other, static_cast<size_t>(n.leadSeconds * kRate), other.size());
        // The square root turns the power ratio into an amplitude factor: at equal powers, 6 dB
        // gives about 2.0.
        const double gain = std::sqrt(power / otherPower * std::pow(10.0, c.levelDb / 10.0));
        // Cut or padded to the wanted audio's length, so the mix never grows.
        other.resize(audio.size(), 0.0);
        for (size_t i = 0; i < audio.size(); i++)
            audio[i] += gain * other[i];
        if (!c.mirrored)
            break;
    }
    if (c.snrDb < 90.0)
        AddNoise(audio, power, c.snrDb, seed);
    return audio;
}

std::string ReadRecording(const std::vector<double> &audio, int mode, double carrier, int squelch, int afc)
{
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = squelch;
    rx.Open(mode, carrier, 0.0, 170.0, afc);
    rx.Feed(audio.data(), audio.size());
    const std::vector<double> flush(4 * static_cast<size_t>(kRate), 0.0);
    rx.Feed(flush.data(), flush.size());
    return rx.TakeText();
}

} // namespace kalvitest
