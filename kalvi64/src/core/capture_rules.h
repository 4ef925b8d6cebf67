// The thresholds of the carrier capture, one table per mode: every constant
// that decides where a click's carrier goes sits here, each with a line
// saying what it measures and why it has its value. Levels are spectrum
// level units (109 a decibel of power, as SpectrumLevel gives them);
// powers are linear multiples of the channel's noise or of another bin.
// None is set for one recording: each is a property of the mode (its
// symbol rate, its idle, its tones), of the block spectrum (its 5.4 Hz
// bins, 0.19 s blocks) or of how noise behaves in it.
#pragma once

#include <cstddef>

namespace stg
{

// The click's reach, shared by every mode.
struct ReachTable {
    // Hz from the click a signal may lie and still be the clicked one: a
    // click lands within a BPSK31 signal's width (31 Hz) of its middle, and
    // a station 50 Hz away lies twice as far.
    int pullHz = 25;
    // Hz two blocks' estimates may differ by and agree: a bin of the block
    // spectrum is 5.4 Hz, its centroid scatters by about a third of one.
    double agreeHz = 2.0;
    // Blocks (ten seconds) a neighbour seen beside the clicked station is
    // remembered: longer than the gaps between a station's words.
    int neighbourBlocks = 54;
    // Peak over the window's average, level units (9 dB): a noise bin's
    // power exceeds eight times its mean about once in four thousand, a
    // signal the capture can read stands higher.
    int levelOverAverage = 1000;
    // Hz a GMSK or FSK carrier may be off before the capture moves it: the
    // phase-locked discriminator pulls in this much by itself.
    double minStepHz = 5.0;
    // Blocks after the squelch opens that GMSK and FSK are caught in: their
    // idle is two lines round the carrier, their data leans to one tone.
    int keyedBlocks = 16;
};
inline constexpr ReachTable kReach{};

// BPSK: the idle's two lines a symbol rate apart, or the hump of its data.
struct BpskTable {
    // Blocks of power spectrum averaged (0.56 s): noise spreads less, an
    // idle's lines stay put, and a 32-bit preamble (1 s) still shows twice.
    int captureBlocks = 3;
    // Strongest averaged bin over the noise, level units (8 dB): an idle at
    // -12 dB in 2500 Hz stands this high, noise averaged over three blocks
    // practically never.
    int captureLevel = 900;
    // The idle's weaker line against the stronger (a tenth: noise tilts the
    // two by up to 10 dB at the weakest signals read).
    double lineShare = 0.1;
    // The weaker line over the noise (6 dB): one noise bin in fifty reaches
    // it, seldom in the same place a symbol rate from a line.
    double lineOverNoise = 4.0;
    // The weaker line over the noise (17 dB) for an idle placed by one
    // block: noise moves the centre of such lines by well under a hertz.
    double strongLine = 50.0;
    // Share of the window's power over the noise the two lines hold: an
    // idle puts nearly all of it there, data spreads it.
    double idleShare = 0.7;
    // A top beside the signal holding this share of its strongest bin is
    // another signal: a lone signal's window skirt falls 14 dB in a bin.
    double otherShare = 0.2;
    // One block's bin over the noise (10 dB) that counts as another signal:
    // noise alone reaches it in one bin in 20 000.
    double otherOverNoiseNow = 10.0;
    // Share of the power over the noise within the signal's width round the
    // centre of data: one signal holds most, two or a wide one do not.
    double captureShare = 0.6;
    // Hz this block's idle and the average's may differ by for a slide at
    // once: a fifth of a bin, which noise does not put two lines within.
    double confirmHz = 1.0;
    // Blocks (six seconds), rate (Hz/s), RMS scatter (Hz) about a straight
    // line and the rate over its own uncertainty that tell a station
    // sweeping across the band: a sender's clock error moves a station by
    // hundredths of a hertz a second, a swept one by a hertz or more.
    int driftBlocks = 32;
    double driftRate = 0.5;
    double driftRest = 2.5;
    double driftSure = 4.0;
    // Hz around a sweeping station the carrier keeps away from: its idle's
    // half width and a bin.
    double driftKeep = 8.0;
    // Hz every other signal must lie from the click for the nearest one to
    // be named among several: a neighbour's data hump, half a symbol rate
    // wide, then stays clear of a signal the click is within pull of.
    double neighbourClearHz = 35.0;
    // Two tops of the summed power are two signals only where it dips
    // below this share of the lower one between them (3 dB: one signal's
    // hump is flat-topped, two humps a symbol rate apart dip deeper).
    double humpDip = 0.7;
    // The weaker line of an idle among others against the stronger (6 dB):
    // neighbours' beats tilt them less than noise alone does at -12 dB.
    double idleLineShare = 0.25;
    // A neighbour makes a crowd from this share of the signal's power (5
    // dB under it); weaker tops are the signal's own skirt and noise.
    double neighbourShare = 0.3;
    // Bins by which a line a symbol rate beyond an idle's line must fit to
    // be another idle's partner: idles' lines sit alike, a data hump's top
    // wanders by more.
    double idleRowBins = 0.1;
    // Bins from a data hump's middle its strongest bin lies within: a top
    // between two signals has its strongest bins at its edges.
    int dataPeakBins = 2;
    // Hz the carrier moves at least on an idle (its lines place it to a
    // fraction of a hertz) and on data (its hump only to several hertz):
    // nearer, the loop pulls in by itself.
    double idleMinStep = 2.0;
    double dataMinStep = 10.0;
    // Bits the decoder lets pass after the carrier jumped: the loop's jump
    // reads as a stray bit, in noise a few.
    int settleBits = 8;
    // Seconds of the channel kept to be read again once the carrier jumps
    // onto a signal before the squelch has opened on it: an over that
    // sends no idle has its carrier placed half a second to a second into
    // its first word, and the squelch looks back as far for the words it
    // holds (kBpskHeld.seconds).
    double replaySeconds = 2.0;
    // Seconds at the end of the samples kept, and how much more power the
    // idle's two lines hold there than the carrier, that say the over is
    // still idling where the carrier jumped to: nothing of its text has
    // gone by, and it is not read again (the loop pulls in on the idle as
    // it always did). Half a second is sixteen symbols, lines two hertz
    // wide; an idle put a hundred times and more into the lines, data
    // beside a stronger neighbour, whose skirt lights one of them, up to
    // thirty times.
    double replayIdleSeconds = 0.5;
    double replayIdleLines = 50.0;
    // Blocks the loop is locked that say it reads a signal (one alone says
    // nothing: noise locks it one block in hundreds), and the most the
    // count keeps so that a loose block or two does not undo it.
    int lockedOpen = 3;
    int lockedKeep = 5;
    // An over the loop has held (lockedOpen blocks; QPSK's are held alike)
    // is taken to be on the air while the loop holds it or its own power
    // shows on both sides of where it was held (half a symbol rate and a
    // bin each side): the
    // weaker side's bins summing this much over the noise (noise alone,
    // averaged over three blocks, sums about one and now and then five),
    // and at least this share of what it summed while the loop held it,
    // averaged over so many blocks (5 dB under: the over's own data wanders
    // by 2-3 dB; once it ends, a station coming on 12-16 Hz beside where
    // it was lights that side a tenth as much, 10 dB stronger about as
    // much); and it ends after this many blocks (two seconds) of neither:
    // a BPSK over sends its carrier without a gap, between words too.
    double heldOverNoise = 8.0;
    double heldShare = 0.3;
    double heldAverage = 8.0;
    int overEndBlocks = 11;
    // Of the symbol rate: how far from where the loop held an over (2 Hz at
    // 31.25 Bd) the capture may move or slide its carrier while that over
    // is on the air: the loop itself follows the over's own drift, a
    // fraction of a hertz over an over. A station 6-10 dB stronger coming
    // on 25-30 Hz beyond the over loosened the lock; the two read as one
    // signal between them, and slides each within half the symbol rate of
    // where the over was held walked the carrier 10 Hz toward it.
    double heldReach = 0.0625;
    // Hz the carrier slides under the loop rather than jumping: within the
    // loop's own pull, so the word under way is not broken.
    double slideHz = 6.0;
    // Blocks a signal off the carrier may keep the squelch shut while the
    // blocks agree on it: a 32-bit preamble is read within four.
    int squelchShutBlocks = 4;
    // Hz the AFC moves the carrier by at the least (finer steps are noise
    // in the loop's correction), and at the most from where the carrier was
    // set, captured or held while the loop does not hold the signal: the
    // capture leaves a signal this near to the loop.
    double afcStepHz = 0.1;
    double afcReachHz = 10.0;
    // Blocks (three seconds) what a carrier moved further than a slide
    // off the click decodes is held back: a wanted over's idle (a second or
    // more) and the blocks that show a signal nearer the click beside it
    // fit within.
    int tentativeBlocks = 16;
    // Blocks it may go on while a signal nearer the click seen in the last
    // block awaits the next to confirm it (two blocks agree, a block or
    // two may miss).
    int tentativeExtraBlocks = 3;
    // Of the symbol rate: how far from the held carrier a signal nearer the
    // click is sought (two stations closer are one hump), and bins nearer
    // the click than the carrier it must lie: half a bin (2.7 Hz), as the
    // centre placed by an idle's lines or a hump clear of the image
    // scatters by a hertz or two; a click 10 Hz off the station toward one
    // 25 Hz from it lies only 5 Hz nearer the station, and a bin's margin
    // never let the station take the carrier back.
    double besideRates = 0.7;
    double nearerBins = 0.5;
    // Its hump over the mirror image (summed over a symbol rate of bins, in
    // noise powers: 25, where the noise beside a lone held station stayed
    // under 10, a wanted over at -5 dB stands at 35 and more) and its outer
    // half against the image there (3 dB; that noise gave 0.5-1.8).
    double besideOver = 25.0;
    double besideOuter = 2.0;
    // A hump standing this high over the image (100 noise powers, ten
    // times what noise beside a lone held station reached) is a signal
    // whatever its halves: a station 10 dB stronger held beside the clicked
    // one puts its own skirt into the image of the clicked one's outer
    // half, which then stood only 1-1.7 times over it while the hump stood
    // at 400 and more.
    double besideClear = 100.0;
    // Power over the mirror image (in noise powers, summed over the bins
    // where a signal nearer the click than the carrier lies, clear of the
    // held signal's own width) that says such a signal is there, though its
    // hump does not stand apart (one with a station's beyond it): 10, where
    // noise beside a lone held station summed 0-1.3, and a clicked station
    // at -2 dB coming on 15 Hz from the click, beside one 28 Hz beyond it,
    // rose past it within two blocks and went on rising.
    double nearerOver = 10.0;
    // And at least this share of the held signal's power over the noise (15
    // dB under it): the clicked station at -2 dB beside a neighbour 7 dB
    // stronger put a tenth of it there, a lone held station's own skirt,
    // the loop a hertz or two off its middle, a hundredth or less.
    double nearerShare = 0.03;
    // And this many times the least that stood there since the carrier was
    // held tentatively (6 dB): a signal that came on since. A station 10
    // dB stronger 30 Hz beyond the click, on from the start, puts its near
    // side there all along; its idle's line, as the carrier is taken, two
    // to six times what its data puts there afterwards.
    double nearerRise = 4.0;
    // The top of what stands over the image in those bins (in noise
    // powers, over one bin: 15, which a noise bin averaged over the three
    // blocks practically never reaches; the clicked station coming on or
    // standing there topped at 17-110) and how far over the higher of
    // their two ends it stands when it has not risen since (1.2: the held
    // signal's own skirt falls from the end by the carrier, a signal's
    // beyond the click from the far end, each a few decibels a bin; the
    // clicked station's middle inside stood 1.4-4 times over them).
    double nearerTop = 15.0;
    double topOverEnds = 1.2;
    // How far what stands in those bins at all (the held signal's own
    // skirt with it) must have risen with that top to be a signal come on
    // (1.5: a station 3 dB under the held one coming on raised it 3.6
    // times; a neighbour's steady skirt the image cancelled for two blocks
    // kept it within a tenth).
    double nearerRawRise = 1.5;
    // And this share of the held signal's strongest bin (12 dB under it):
    // the clicked station 4-9 dB under the one held stood at 0.1-0.4 of it
    // there, the held station's own skirt as its over began (its image
    // not cancelling it) at 0.06-0.07, a clean lone station's at 0.0005.
    double topShare = 0.07;
    // And at most this share of it (6 dB under it): the clicked station
    // nearer the click beside a stronger station held stood at 0.1-0.4 of
    // the held one's strongest bin, the skirt of a station 8-10 dB stronger
    // beyond the click beside a weak station held (-5 dB, the right one) at
    // 0.8-3.
    double topUnderHeld = 0.5;
    // What has come on, since a carrier was held tentatively, where a
    // signal nearer the click than the carrier has its middle (over the
    // image and over the least each bin showed since, summed over those
    // bins in noise powers): 15, where a lone held station's over starting
    // left a few (each bin's least is its lowest noise), and a station 10
    // dB under the held neighbour coming on there summed 30-600. Then what
    // that carrier holds is not given out; half of it as the look-ahead
    // ends lets it go on a few blocks.
    double cameOver = 15.0;
    // And this share of the held signal's power over the noise (23 dB
    // under it): that station stood at 0.017 of the neighbour held and
    // more, a clean over after digital silence, held a few hertz off its
    // middle, left 0.0004-0.0006 of itself there.
    double cameShare = 0.005;
    // And this share of what stood there before it (the least each of
    // those bins showed since the carrier was held, summed): a station 10
    // dB under the held neighbour coming on there summed 1-12 times what
    // stood, where a neighbour 9 dB over the held station, its middle 10 Hz
    // beyond the mirror, rose by a third of its own skirt already standing
    // there as its data swelled, and withheld the station read right.
    double cameOverStood = 0.6;
    // Hz two blocks' centres of it may differ by and agree: a data hump's
    // centre in two signals' beats moves by a bin or so.
    double besideAgreeHz = 8.0;
    // An idle's line stands this many times over the bins two from it
    // (the block window's skirt falls 15 dB and more there; data's hump
    // is flat over them).
    double besideLine = 4.0;
    // Hz two lines of the squared band (a fine spectrum of 0.75 s, read at
    // half its offsets: a resolution of 0.67 Hz) may differ by and be one:
    // a strong neighbour's idle beating with another signal splits its
    // lines' tops by up to a hertz.
    double carrierAgreeHz = 1.0;
    // A line half a symbol rate from a carrier's in the squared band and
    // this many times weaker or more is that carrier's idle (its idle's
    // lines stand 6 dB under it).
    double carrierSideShare = 2.0;
    // Hz a carrier may lie further from the click than the centre the
    // window read and still be that signal's: a data hump's centre
    // scatters by half a bin.
    double carrierScatterHz = 3.0;
    // Of the symbol rate: the stretches either side of a carrier whose
    // power in the band itself is weighed for its data (inside an idle's
    // lines, clear of the carrier's own bins), and how many times one may
    // hold the other's and still be one signal's (6 dB: its data's
    // spectrum is the same either side, a neighbour 30 Hz away reaches
    // there 15 dB under it).
    // Blocks back and Hz a carrier must have stood within of where it is
    // (0.37 s; a sender's clock moves it by hundredths of a hertz, a line's
    // top scatters by a tenth): a station sweeping 1.5 Hz/s or faster
    // moves further.
    int carrierSteadyBlocks = 1;
    double carrierSteadyHz = 0.3;
    double carrierInner = 0.1;
    double carrierOuter = 0.4;
    double carrierBalance = 4.0;
    // Blocks a carrier named before stands for one the squared band misses:
    // an idle's carrier line sank into an equal neighbour's spread two
    // blocks in three.
    int carrierMissBlocks = 2;
};
inline constexpr BpskTable kBpsk{};

// BPSK: the channel read with its carrier fixed at the click (click_reader),
// whose steady squared line says a signal stands there.
struct ClickTable {
    // Hz from the click a signal so read may lie: a click lands within a
    // hertz or two of the station it is on, and a sender's clock 1000 ppm
    // off puts it 1.75 Hz off. No further: a station 15.6 Hz further off
    // squares to a line here too (a lone one clicked 20 Hz off, 4.4 Hz
    // from the click). Offsets are sought this much further, and a best
    // one out there is a line beyond, not a signal at the click.
    double reachHz = 3.0;
    double searchMarginHz = 2.0;
    // How steady the line must stand (0-1): noise and neighbours 15 Hz or
    // more from the click, read over a second and a half, stood at 0.3-0.6
    // and now and then 0.7; a station at the click 15 dB over the noise in
    // its own width at 0.95 and more, at 5 dB about 0.75.
    double readQuality = 0.75;
    // The share of the unsquared output standing as one line there, at
    // the most: a lone line (an idle's, of a station a symbol rate's half
    // from the click) stands near 1, BPSK's reversals, data or idle, leave
    // 0.1-0.3.
    double lineShare = 0.5;
    // Hz the centre of power may lie from that offset: a signal there is
    // as strong either side (its centre lay within a hertz of it in 99
    // readings of 100); what stands further off leans on a neighbour.
    double centreHz = 3.0;
    // Hz the frequency control keeps the carrier within of where the
    // signal reads: the loop tracks the phase within; beside stronger
    // stations their beats in the loop's correction walked it 4 Hz off in
    // seconds, and it read neither.
    double keepHz = 1.5;
    // Hz off where it reads a carrier the loop does not hold yet is put
    // there: the loop pulled in from 0.2 Hz off and not from 0.8; the
    // reading scatters by a tenth or two. A line read nearer the click
    // than this is within the loop's own pull of it: the carrier stays on
    // the click and the loop alone holds the station, as with the AFC off
    // (moved to the reading's scatter or the loop's correction, beside
    // stronger stations it read worse than the AFC off).
    double placeHz = 0.3;
    // Hz a new reading must lie from where the signal was last read to
    // move it: the reading steps by an eighth of a hertz and scatters by a
    // step either side of a steady line beside stronger stations; two
    // steps is a line that moved.
    double readScatterHz = 0.2;
    // Share of the way a reading within that scatter moves where the
    // signal was read, each block: an eighth averages the scatter over a
    // couple of seconds (a sixteenth left a weak station's first scattered
    // reading in place for its first words; a quarter let the carrier go
    // to and fro again).
    double readFollow = 0.125;
    // Blocks in a row that must so read before the carrier is kept there
    // (one alone may be a neighbour's beat), and blocks it is kept after
    // the last such block: a BPSK over sends its carrier without a gap,
    // and a fade or a burst of the neighbours' beats is shorter.
    int readBlocks = 2;
    int keepBlocks = 11;
    // Blocks in a row (a second) that must so read before a carrier some
    // road took further off is brought back: a jump breaks the word under
    // way, and a lone station 20 Hz off read two blocks in a row as one at
    // the click now and then.
    int backBlocks = 5;
    // Before a station coming on at the click reads there (a second and a
    // half of it, its idle's side lines and its neighbours' products
    // beside its line first gone), the line it rises to stands this
    // steady (0-1) within the keep of the click, no lone unmodulated line
    // and as strong either side, and where the capture would move the
    // carrier less than this share of it: the capture does not move the
    // carrier off it. A stronger station 35-45 Hz away tilted the block
    // spectrum's reading of the over's idle 2-5 Hz its way a second into
    // the over, where the line at the click already stood at 0.5-0.9 and
    // at the capture's place at 0.1-0.2; noise and neighbours stand at
    // 0.3-0.6 over the span, and a station the capture moves onto 4 Hz or
    // more off the click stands at its own place as high as at the click.
    // Once that line stands as steady as a signal that reads (readQuality)
    // readBlocks blocks in a row within placeHz of one place, the frequency
    // control keeps a carrier within the keep of it there too, as where a
    // signal reads: the loop's averaged correction took it 0.6 Hz off a
    // weak station between two strong ones before it read, and the first
    // call was lost. Noise stands so steady a block now and then, never
    // twice in a row at one place.
    double earlyQuality = 0.45;
    double earlyShare = 0.5;
    // Hz between the places the squared line's steadiness is read at when
    // an idle's own line is sought near where the block spectrum placed
    // it: the line is a fraction of a hertz wide, and the loop pulls in
    // from a tenth or two off it.
    double lineStepHz = 0.05;
};
inline constexpr ClickTable kClick{};

// BPSK: the carrier the squared band shows nearest the click, among others
// (BpskTakeNearest), taken while no over is held.
struct NearestCarrierTable {
    // Seconds of the band its squared spectrum reads: twice the carrier
    // search's, so a line stands twice as high over the spread of what
    // beats with it (a station 5 dB under a neighbour 36 Hz from it, and
    // that neighbour's data times its own, stood 12 dB under the line over
    // 0.75 s, where lines are taken from 13 dB).
    double windowSeconds = 1.5;
    // Blocks (1.5 s) whose carriers are weighed, and in how many of them a
    // carrier must have stood (within kBpsk.carrierAgreeHz) to count: a
    // station 4 dB under a neighbour 26 Hz away stood out of the
    // neighbour's spread in the squared band one block in three, the
    // neighbour every block; noise stands there no two blocks alike.
    int blocks = 8;
    int standBlocks = 3;
    // Hz the nearest must lie nearer the click than every other counted:
    // a carrier line's top scatters by a tenth, two stations a click lies
    // between as near to either are not told apart by it.
    double nearerHz = 3.0;
    // Hz from the click the nearest may lie: a click lands 20 Hz off a
    // station at the most and its line scatters by a tenth; a neighbour 25
    // Hz from a station clicked on it lies beyond (before the station came
    // on it stood nearest, and took the carrier).
    double reachHz = 21.0;
    // Hz off it the carrier must be for the move: nearer, the loop pulls
    // in by itself (from 0.2 Hz; a line's place scatters by a tenth).
    double offHz = 1.0;
};
inline constexpr NearestCarrierTable kNearestCarrier{};

// BPSK: the carrier placed on the squared band's line (capture_line).
struct LineTable {
    // Of the last blocks (0.75 s), how many a line must stand in at one
    // place (kBpsk.carrierSteadyHz): a neighbour's beat or noise's top
    // stands once, a station's carrier for as long as it sends, though a
    // weak one's beside a strong neighbour's spread missed one block in
    // two.
    int steadyBlocks = 4;
    int seenBlocks = 2;
    // Hz from the click a line may lie to be taken: a click lands within
    // the hump of the station it names; a line further off may be a
    // neighbour's that stood before the clicked station came on (one 17-27
    // Hz from the click, 5-8 dB stronger, taken and held, kept the carrier
    // from a station coming on 10 Hz from the click, and its text was
    // printed). Further off the capture's own search stays on its own.
    double reachHz = 16.0;
    // Hz off the line the carrier must be for the step to move it: nearer,
    // the loop and its frequency control pull in by themselves, and each
    // move restarts them (moved by the line's scatter of a tenth or two,
    // an over clicked on its station lost its first words).
    double placeHz = 1.0;
    // Hz nearer the click than a carrier held tentatively the line must be
    // to take it: the carrier's own line scatters by a tenth, and a station
    // 25 Hz beyond the clicked one lies farther by far more.
    double nearerHz = 3.0;
};
inline constexpr LineTable kLine{};

// QPSK: BPSK's search for the signal, the decoder's reading, and for fast
// rates the centre of power of a signal as wide as its neighbours lie.
struct QpskTable {
    // From this symbol rate QPSK tracks a clear signal from the start: its
    // eighth of a symbol rate (7.8 Hz) exceeds the capture's agreement.
    double earlyTrackBaud = 62.5;
    // Agreeing pairs of blocks a far move on a weak signal takes: noise
    // agrees with itself once now and then, twice in a row seldom.
    int longCaptureRun = 2;
    // Level units (20 dB) over the noise of a signal clear enough to move
    // onto after one agreeing pair.
    int clearSN = 2000;
    // Blocks the decoder reads well at the click that say the station was
    // clicked on (its idle can read well one block 10 Hz off).
    int readAtClickBlocks = 3;
    // Blocks (9 s) a good reading keeps the band-centre step waiting.
    int centreWaitBlocks = 48;
    // Blocks of power spectrum a wide signal's search averages: its data
    // spreads power unevenly over one block's bins.
    int wideCaptureBlocks = 4;
    // Of the symbol rate: a wide signal's core half width (where it stands
    // over its neighbours), the half width its centre of power is read
    // within, and the least RMS spread of data (an idle's line is less).
    double wideCore = 0.25;
    double wideReach = 0.4;
    double wideSpread = 0.125;
    // Share of a wide signal's power its strongest bin and the two beside
    // it hold at most: more is an idle's line.
    double wideLineShare = 0.5;
    // A fine-spectrum line's top over the median within lineLocalHz of it:
    // data and noise top it by this once in a million bins, an idle's line
    // by far more; lineLocalHz is half a symbol rate at 31.25 Bd.
    double lineOverLocal = 20.0;
    double lineLocalHz = 15.0;
    // An idle's two lines stand within this factor of each other's power
    // (6 dB: the tilt noise and a neighbour's beats give them).
    double pairAlike = 4.0;
    // Blocks in a row (a second) the decoder reads a signal the capture
    // moved the carrier onto, off the click, badly and never well that say
    // it is another mode's: a BPSK31 station's data turns the phase only by
    // half turns, which no path of the code fits, and reads badly from its
    // first word on; a QPSK31 station moved onto is never taken for another
    // mode's once its decoder has read it well, and a second of bad
    // reading is longer than noise's bursts in one (a stray bad block or two).
    int otherModeBlocks = 5;
    // Of the symbol rate: how far from where a held over was held its
    // carrier may go, by any step (the decoder's own tracking, its quarter
    // and eighth turns, the band-centre step; at 31.25 Bd the idle search
    // too), while that over is on the air: the decoder's own pull, within
    // which it reads the over it held. A station coming on inside the
    // over's width (25 Hz away) pulled it further, a step at a time, until
    // its text was read.
    double heldReach = 0.125;
    // Of the symbol rate: how much nearer the click than a held over a
    // signal must be for the carrier to leave that over for it (the click
    // names the nearer one): a quarter, as the two signals read as one, a
    // station 25 Hz beyond a click 10 Hz off the over, lie 2-3 Hz nearer.
    double heldNearer = 0.25;
    // Hz the decoder's measured error must reach before its tracking moves
    // a carrier still where the channel was set: a QPSK31 station clicked
    // on lies within a hertz of the click, one further off is pulled in as
    // before. (Once the station reads there the carrier stays: neighbours
    // 25-30 Hz away bias that measurement by up to three hertz, and the
    // tracking so walked, even a tenth of a hertz at a time, garbled words
    // the AFC off read.)
    double clickWaitHz = 1.0;
    // Hz of that error the tracking waits for instead while the band shows
    // other stations beside the click: their beats bias the measurement by
    // up to three and a half hertz as the station comes on (the decoder's
    // own pull is an eighth of the symbol rate, 3.9 Hz). A station clicked
    // on within a hertz was walked half a hertz off and back, and its first
    // words read worse than with the AFC off.
    double crowdWaitHz = 3.5;
    // Of the symbol rate: how near the click the block spectrum must place a
    // signal nearer the click than a carrier taken off it for the carrier to
    // go back to the click itself, not to that place. That spectrum places
    // a signal to its bin (5.4 Hz) at best, and beside a neighbour's data it
    // put a station clicked on 2.8-3.6 Hz or a few tenths from the click,
    // after the neighbour's idle had taken the carrier before the station
    // came on: the carrier stayed there, or the tracking walked it on, and
    // the over read worse than the AFC off. Within an eighth (3.9 Hz, what
    // the decoder's own tracking pulls in) the click is as good a place as
    // that estimate; a station clicked 5 Hz off was lost from the click.
    double backToClick = 0.125;
    // Where the block spectrum is read for other stations, in Hz from the
    // middle of the station at the carrier (the centroid of the power within
    // crowdNearHz of the carrier, which takes in both lines of its idle):
    // the station's own strongest bin within crowdInnerHz, a neighbour from
    // crowdNearHz to crowdFarHz (the 25-50 Hz a busy band puts them at), the
    // noise as the median over crowdSpanHz either side of the click. A
    // neighbour's bin stands crowdOverNoise over that noise (10 dB: a bin of
    // noise alone tops it about once in a thousand) and no more than 10 dB
    // (crowdShare) under the station's strongest bin. (A lone station
    // clicked 12-20 Hz off, the carrier not on it yet, reads as a crowd too:
    // the wait only holds a carrier still at the click whose decoder reads
    // well there.)
    double crowdInnerHz = 10.0;
    double crowdNearHz = 22.0;
    double crowdFarHz = 60.0;
    double crowdSpanHz = 200.0;
    double crowdOverNoise = 10.0;
    double crowdShare = 0.1;
    // How many times its mirror image across the station's middle a bin
    // beside the station stands, or else it is the station's own sideband
    // (6 dB): a lone station's spectrum, averaged over a few blocks, is
    // alike either side of its middle, even in a clean band where its
    // sidebands stand far over the noise (they tripped the check without
    // this, and a clean station clicked 2 Hz off was held there, 9 % of
    // its text lost). A neighbour stands over the station's skirt at that
    // distance by far more; the mirror is read as its strongest within a
    // bin, since the middle is known to about a bin and the skirt falls ten
    // decibels a bin there. A bin as strong as the station's own strongest
    // is another station whatever its mirror (neighbours alike either side).
    double crowdMirror = 4.0;
    // Blocks the spectrum the crowd is read from is averaged over (about a
    // second and a half): one block of data shows the sidebands lopsided by
    // chance.
    double crowdAverage = 8.0;
    // Hz from the click a carrier still counts as at it: before its reading
    // settles the decoder's tracking moves it by hundredths of a hertz a
    // symbol.
    double clickNearHz = 0.1;
    // Blocks in a row (three seconds) the decoder must read a station so
    // before the carrier is kept there: a click half the symbol rate off a
    // station reads its idle and first words as well as at its carrier,
    // until its bits show no text.
    int keepBlocks = 16;
    // Of the symbol rate, the stretches either side of a place whose power
    // the fine band weighs (a signal's data lights them alike about its
    // carrier), and how much stronger one side may be than the other (6
    // dB: noise over 0.75 s and a neighbour's skirt tilt a station's hump
    // by less) for the capture to move a carrier still at the click there.
    // A QPSK31 station clicked on, sending no idle, and a station 30-33 Hz
    // away come on a moment before it were read in the block spectrum as
    // one hump, its middle 20-26 Hz from the click where the two sides
    // stood 10 dB and more apart: the carrier went there and lost the over.
    double humpInner = 0.1;
    double humpOuter = 0.4;
    double humpBalance = 4.0;
    // Of the symbol rate: how near half the symbol rate from the click a
    // signal's top nearer the click than a tentative carrier must stand,
    // with a line alike the symbol rate from it on the click's other side,
    // to be read as one of the two lines of an idle the click lies on: the
    // carrier then goes back to the click and stays. A QPSK31 station
    // clicked on, coming on beside a neighbour whose idle had taken the
    // carrier, showed its upper line as that top, 15.6 Hz off; the carrier
    // went there and read the station inverted, no text, for its first
    // words (a few seconds, until the click's own reading took it back).
    // A click 12-20 Hz off a station has its nearer line by the click and
    // the pair's middle 12 Hz or more away: no pair about it. A tenth (3.1
    // Hz) spans where a station's top line lies when the click is within
    // a couple of hertz of its carrier.
    double pairAboutClick = 0.1;
    // Blocks in a row (1.9 s) the decoder at the click must read a signal
    // a quarter of the symbol rate off, with no estimate of the capture's
    // to place it, before the carrier turns that way on the fourth-power
    // spectrum's guess: clicked on a station beside two others, their beats
    // asked for the turn for a second before the station came on, and the
    // carrier went a quarter off it (once the station is on, the decoder
    // reads it at the click and asks no more). And the half width (Hz)
    // about four times the offset where that spectrum's line is weighed:
    // the fine band's bins are a third of a hertz, and the line spreads as
    // the station's clock and the window's edges smear it.
    int blindBlocks = 10;
    double blindLineHz = 1.5;
    // Blocks (6 s) after such a turn within which the decoder must read
    // there the inverted reading that sends the carrier across, or text,
    // before the carrier goes back to the click: a station half the symbol
    // rate off reads as code at once and shows its bits no text only three
    // to four seconds later (a shorter trial took that reading for the
    // station's and kept the carrier on the wrong side).
    int blindTrialBlocks = 32;
    // QPSK31's readers fixed about the click: how far apart (of the symbol
    // rate: a twelfth, 2.6 Hz, leaves a station at most 1.3 Hz from one,
    // where a fixed carrier reads it as well as on it), how many either
    // side (six reach half the symbol rate, 15.6 Hz: eight, to 20.8 Hz,
    // read a stronger QPSK31 station 19-22 Hz beyond a click 5-6 Hz off a
    // station it garbled, or that came on before it, and printed its
    // text), and
    // the blocks in a row (a second and a half) one must read text before
    // the carrier goes to it: a station's idle reads as code at any of
    // them, its text only near it.
    double probeStep = 1.0 / 12.0;
    int probeCount = 6;
    int probeBlocks = 8;
    double probeCost = 0.05;
    // Blocks in a row (six seconds) the channel must read text, at the
    // carrier or at the click, before the readers are done with: twice
    // what a click half the symbol rate off a station takes to show its
    // reading inverted.
    int probeSettled = 32;
};
inline constexpr QpskTable kQpsk{};

// RTTY: the tone filters' own AFC, moving the pair only by what both tones
// agree on.
struct RttyTable {
    // Hz both tones must agree the pair is off before it moves: at -5 dB
    // the tones' measure wanders a hertz or two.
    double toneAfcStep = 3.0;
    // Part of that offset the pair moves by each bit: slow enough that a
    // neighbour leaning on one filter for a bit or two does not carry it.
    double toneAfcGain = 0.15;
    // Hz the pair may move from the click, by its AFC or its capture: RTTY's
    // pull range. A click lands within a tone filter's width (a bit rate and
    // a half) of the pair's middle; an RTTY station 200 Hz away, or a PSK
    // station beside a tone, lies well beyond.
    double toneAfcReach = 35.0;
    // Frame score the AFC needs: characters framing say the tones are ours.
    int toneAfcFrames = 3;
    // Blocks the capture's power spectrum averages (0.56 s): a keyed tone
    // is on half the time, and three blocks show both of a pair.
    int captureBlocks = 3;
    // Hz either side of a tone whose power counts for it: the core of a
    // tone keyed at 45.45 Bd, two bins, narrower than the 65 Hz a station
    // beside the pair needs to reach it.
    double toneHalfWidthHz = 10.0;
    // Each tone's power over the noise in those bins (6 dB): an RTTY
    // signal at -5 dB in 2500 Hz stands 10 dB and more, noise averaged
    // over three blocks seldom 6 dB in the same two places 170 Hz apart.
    double toneOverNoise = 4.0;
    // The weaker tone's power against the stronger's (6 dB): text keys
    // both alike over three blocks, a tone and another's skirt are not.
    double toneBalance = 0.25;
    // Bins from a tone's place the power about it may centre: a keyed tone
    // centres within a bin of it; a place between two stations' tones sees
    // their skirts, centred two bins or more away.
    double tonePeakBins = 1.0;
    // Hz beyond the pair on either side whose bins the noise is read from:
    // as far as the channel's own outer window reaches.
    double noiseBesideHz = 150.0;
    // Hz between the middles tried: a tenth of a bin.
    double captureStepHz = 0.5;
    // Hz two blocks' pairs may differ by and agree: keying moves a tone's
    // centre of power by a hertz or two from block to block.
    double captureAgreeHz = 3.0;
    // Hz the carrier must be off the pair for the capture to move it, and
    // within which a carrier holds a pair: the tone filters read a pair a
    // sixth of their width off almost as well, and the tone AFC pulls it in.
    double captureMinStep = 8.0;
};
inline constexpr RttyTable kRtty{};

// MFSK: the tone set, its idle tone and the tones beside it.
struct MfskTable {
    // The count that widens the search round the tone set while the
    // capture is young (up to 42 blocks by the AFC width, up to 160 by a
    // tone spacing, then a bin or two) stops at this value; the return to
    // receive sets it one above, a capture already settled.
    int countMax = 321;
    // A peak over the search's average, level units (7 dB): a tone stands
    // this high over a band of noise, noise alone seldom.
    int peakOverAverage = 750;
    // Hz beyond the set a peak may lie and still be one of its own tones
    // moving the carrier: the usual pull.
    int edgeMoveHz = 25;
    // Blocks of the last eight something stood beside the set (level units
    // over the band's mean, 4 dB) that make it another station's, steady:
    // a station's own tones beyond the set come and go with its data.
    int besideSteady = 7;
    int besideOver = 450;
    // Hz either side of where the set puts its idle that the idle is sought
    // in: the usual pull.
    int idleSearchHz = 25;
    // Hz round the idle that must hold nothing as strong: beyond a BPSK31
    // station's idle line (two lines 31 Hz apart) a tone spacing and more.
    int idleLoneHz = 45;
    // The idle over the band round it (7 dB), over anything else within
    // idleLoneHz (6 dB) and over the rest of the set (3 dB): one tone
    // standing clearly, as an idle does and a data tone for a symbol does not.
    // A hump among the tones that stood idleOverNoise over the band before
    // the idle came on is another station's text, not the over's data.
    int idleOverNoise = 750;
    int idleLone = 650;
    int idleOverTones = 330;
    // Level units a line must stand over its own bins two out (6 dB): a
    // tone held for a block falls off within a bin, the centre of a PSK
    // station's text (a hump 60 Hz wide) stands 1-4 dB over them. The same
    // two tell a hump among the set's tones from one of them.
    int idleSkirt = 650;
    // Or over its bins two out on one side (12 dB), beside another
    // station's hump that holds up the other: a tone held for a block
    // falls 20 dB and more there, a PSK hump's shoulder by a few.
    int idleFreeSkirt = 1300;
    // At the search's outermost bin, over the bin beyond (3 dB): nearer,
    // the line may lie beyond the search (a hump's shoulder just outside).
    int idleEdge = 330;
    // In its first block, over the most its bin held in the blocks before
    // (5.5 dB): an idle comes on where nothing as strong stood; where a PSK
    // station's text has stood its centre rises and falls by less. A weak
    // idle (-13 dB) rises 8 dB or so over noise's peaks.
    int idleRise = 600;
    // Blocks in a row a line has stood as strong (within idleLone) that
    // make it another station's, on the air before the over or among the
    // tones, to the idle search and the frequency control: half a second; a
    // data tone stands in three blocks in a row one time in two hundred.
    std::size_t stoodBlocks = 3;
    // Hz between the two lines of a PSK station's idle (BPSK31, QPSK31):
    // two lines as strong this far apart (within idleOverTones) are such a
    // station's, never the one tone of an MFSK idle.
    double pskPairHz = 31.25;
    // Hz two peaks' distance, each placed between its bins, may differ
    // from that and still be such a pair (to the idle search's narrow
    // lines): a block's lines place within a hertz or so, and an MFSK idle
    // 28 Hz from the near line of a PSK station's idle, or 26 Hz from the
    // centre of its text, is no pair of it; 3 Hz took such idles for
    // pairs on the tuning seeds.
    double pskPairNearHz = 2.0;
    // Hz two clear lines' distance, each placed between its bins, may
    // differ from pskPairHz and still be a PSK idle's two lines, when the
    // idle search asks whether a line is another station's: 2 Hz let a
    // BPSK31 station's idle line, its other line placed farther off under
    // the hump of the station's text, pass for the over's idle and moved an
    // on-click 13 Hz off; the near line of a station 41 Hz below the set
    // lies 5 Hz off it.
    double pairApartHz = 4.0;
    // Blocks a line may come up after a line beside it and still be the
    // other line of a PSK idle with it: the two come on together, within a
    // block as a block's start cuts them; a PSK station's text that began
    // 31 Hz from an idle already on came up four blocks after it.
    int pairLateBlocks = 1;
    // Blocks in a row the idle must stand at one place: a data tone holds
    // one place for a symbol (64 ms), an idle for a second.
    std::size_t idleBlocks = 2;
    // Blocks kept of what stood in each bin: a second and a half, the
    // longest an idle or a neighbour's word lasts unchanged.
    std::size_t beforeBlocks = 8;
    // Level units far below anything a bin holds.
    int noRise = 100000;
    // Symbols read before their tones' use says where the set lies (four
    // for each of the sixteen tones).
    int toneUseFrom = 64;
    // No tone of data is read more than this many times its share.
    int dataSpread = 3;
    // Blocks the carrier counts as held on a tone it was found on (3 s).
    int heldBlocks = 16;
    // Places in the set whose tones make its data: an idle holds one.
    int hopPlaces = 2;
    // Hz off the idle, or a peak beside the set off its edge, must be for
    // the carrier to move (a fifth of a tone spacing; nearer, the decoder's
    // own AFC pulls it in, and the peak is the edge tone itself, placed
    // between bins no closer); and a line nearer than this to where the
    // set as clicked puts its idle lies at the click, as does one nearer
    // there by this much than the idle the carrier is held on.
    double idleMoveHz = 3.0;
    // Fraction of a tone spacing the carrier may move from where the
    // decoder first read the stream well (2 Hz in MFSK16): a station
    // drifts less in an over; a PSK station among the tones pulled the
    // decoder's measurement its way, 4-7 Hz within seconds, and even 2 Hz
    // off cost a weak over a sixth of its text.
    double readReach = 0.125;
    // Decoder metric of a stream being read (noise reads about 5).
    double idleMetric = 30.0;
    // Decoder metric average of a clean stream: it keeps the squelch open.
    double goodStream = 100.0;
};
inline constexpr MfskTable kMfsk{};

} // namespace stg
