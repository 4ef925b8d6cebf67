/*
 * Sweeps two scanner receivers, ids 2 and 3, over the lower and upper half of 0 to 2999 Hz and
 * lists stations heard calling CQ. Each timer tick advances both through scanning, confirming and
 * hold, while ScannerRxChar fills their text buffers. When a hold has run its full time,
 * ExtractCQCall searches the buffer and AddScanHit lists the call. The scanners share the SNR
 * threshold, the pause counter and the tables of held frequencies and listed calls, so a pause
 * begun by one also affects the other.
 */
#include "digimodes/smartscan.h"

#include "platform/clock.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orv
{

namespace
{

// Words of a CQ call that are not the caller.
const QSet<QString> &CQWords()
{
    static const QSet<QString> words = {
        QStringLiteral("CQ"),      QStringLiteral("DE"),   QStringLiteral("TEST"), QStringLiteral("DX"),
        QStringLiteral("CONTEST"), QStringLiteral("WWDX"), QStringLiteral("CQWW"), QStringLiteral("WPX"),
        QStringLiteral("ARRL"),    QStringLiteral("IARU"), QStringLiteral("SAC"),  QStringLiteral("WAE"),
        QStringLiteral("CQWPX"),   QStringLiteral("SS"),   QStringLiteral("FD"),   QStringLiteral("VHF"),
        QStringLiteral("UHF"),     QStringLiteral("QRP"),  QStringLiteral("SOTA"), QStringLiteral("POTA"),
        QStringLiteral("WWFF"),    QStringLiteral("IOTA"), QStringLiteral("EA"),   QStringLiteral("NA"),
        QStringLiteral("SA"),      QStringLiteral("AF"),   QStringLiteral("AS"),   QStringLiteral("OC"),
        QStringLiteral("EU"),      QStringLiteral("DIGI"), QStringLiteral("PSK"),  QStringLiteral("RTTY"),
        QStringLiteral("BPSK"),    QStringLiteral("QPSK"),
    };
    return words;
}

// Words of a contact's routine that are shaped nothing like a call but
// would pass the letter and digit test otherwise.
const QSet<QString> &NotCalls()
{
    static const QSet<QString> words = {
        QStringLiteral("TEST"), QStringLiteral("CQ"),  QStringLiteral("DE"),  QStringLiteral("QSL"),
        QStringLiteral("QRZ"),  QStringLiteral("RST"), QStringLiteral("QTH"), QStringLiteral("AGN"),
        QStringLiteral("PSE"),  QStringLiteral("TU"),  QStringLiteral("UR"),  QStringLiteral("HR"),
        QStringLiteral("ES"),   QStringLiteral("FB"),  QStringLiteral("OM"),  QStringLiteral("HW"),
        QStringLiteral("BK"),   QStringLiteral("SK"),  QStringLiteral("KN"),  QStringLiteral("AR"),
        QStringLiteral("BTU"),  QStringLiteral("QSO"), QStringLiteral("TNX"), QStringLiteral("TKS"),
        QStringLiteral("WX"),   QStringLiteral("ANT"), QStringLiteral("RIG"), QStringLiteral("PWR"),
        QStringLiteral("NR"),   QStringLiteral("CFM"), QStringLiteral("SRI"), QStringLiteral("FER"),
        QStringLiteral("QRM"),  QStringLiteral("QRN"), QStringLiteral("QRP"), QStringLiteral("QRO"),
        QStringLiteral("QRS"),  QStringLiteral("QRQ"), QStringLiteral("QRT"), QStringLiteral("QRV"),
        QStringLiteral("QRX"),  QStringLiteral("QSY"), QStringLiteral("QSB"), QStringLiteral("QRG"),
        QStringLiteral("QRA"),
    };
    return words;
}

bool IsLetter(QChar c)
{
    // Plain ASCII only: an accented letter is no call character and acts as a word break in
    // CallsignText.
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsCallChar(QChar c)
{
    return IsLetter(c) || IsDigit(c) || c == QLatin1Char('/');
}

// Upper case; letters, digits and "/" kept, every run of anything else one
// blank; trimmed.
QString CallsignText(const QString &text)
{
    const QString up = text.toUpper();
    QString t;
    t.reserve(up.size());
    // The blank is written only when the next kept character arrives, so none is left at either
    // end. "cq, cq de ea1abc!" becomes "CQ CQ DE EA1ABC".
    bool gap = false;
    for (QChar c : up) {
        if (IsCallChar(c)) {
            if (gap && !t.isEmpty())
                t += QLatin1Char(' ');
            gap = false;
            t += c;
        } else {
            gap = true;
        }
    }
    return t;
}

double SecondsSince(uint32_t then)
{
    // The unsigned 32-bit subtraction stays right when the tick counter wraps past zero between
    // the two times.
    return static_cast<double>(static_cast<uint32_t>(orv::TickMs() - then)) / 1000.0;
}

// Whole seconds, as the hold's limits count them.
bool AtLeastSeconds(uint32_t then, int seconds)
{
    return static_cast<int64_t>(SecondsSince(then)) >= seconds;
}

int RoundEven(double v)
{
    return static_cast<int>(std::lrint(v)); // the default rounding: halves to even
}

// The tables are indexed by the window's SpeedIndex(): three RTTY entries, seven BPSK entries. The
// tables of one mode must keep the same length, since EnterHold checks only the up table before it
// reads both.
constexpr int kRttyAfcWidth[] = {90, 150, 220};
constexpr int kBpskAfcWidth[] = {32, 40, 62, 124, 186, 250, 500};
constexpr int kRttyPause[] = {23, 25, 27};
constexpr int kBpskPause[] = {14, 14, 15, 19, 23, 26, 41};
constexpr int kRttyOffsetUp[] = {130, 160, 192};
constexpr int kRttyOffsetDown[] = {130, 160, 195};
constexpr int kBpskOffset[] = {10, 12, 19, 38, 56, 75, 150};

template <size_t N> bool InTable(const int (&)[N], int i)
{
    return i >= 0 && i < static_cast<int>(N);
}

} // namespace

// Tests the shape of a call: an optional part beside one slash, then a base whose last digit
// followed by a letter starts a suffix of one to four letters. For EA1ABC that digit is the 1 and
// the suffix ABC; for 3DA0RS it is the 0, not the leading 3.
bool IsCallsign(const QString &word)
{
    const QString w = word.toUpper();
    if (w.size() < 3 || w.size() > 12)
        return false;
    QString base = w, extra;
    const int slash = w.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString before = w.left(slash), after = w.mid(slash + 1);
        // The longer side is the call, the left one on a tie: EA1ABC/P and F/EA1ABC both give the
        // base EA1ABC. A second slash stays in one of the parts and fails the character tests
        // below.
        if (after.size() > before.size()) {
            base = after;
            extra = before;
        } else {
            base = before;
            extra = after;
        }
    }
    if (base.size() < 3 || base.size() > 7)
        return false;
    for (QChar c : base)
        if (!IsLetter(c) && !IsDigit(c))
            return false;
    // A leading digit needs a letter after it and at least four characters, so 2E0ABC passes while
    // a report run into a word, like 599TU, does not.
    if (IsDigit(base[0]) && (base.size() < 4 || !IsLetter(base[1])))
        return false;
    int m = -1;
    for (int i = 0; i + 1 < base.size(); ++i)
        if (IsDigit(base[i]) && IsLetter(base[i + 1]))
            m = i;
    if (m < 0)
        return false;
    int letters = 0;
    for (int i = m + 1; i < base.size() && IsLetter(base[i]); ++i)
        ++letters;
    if (letters < 1 || letters > 4)
        return false;
    if (extra.size() > 4)
        return false;
    for (QChar c : extra)
        if (!IsLetter(c) && !IsDigit(c))
            return false;
    return !NotCalls().contains(base);
}

// Looks for the caller after the longest run of CQ words; on equal runs the first wins. "CQ CQ DE
// EA1ABC K" has its run at words 0 and 1, so the search starts at word 2, finds DE there and
// returns EA1ABC.
QString ExtractCQCall(const QString &text)
{
    const QString t = CallsignText(text);
    if (t.isEmpty())
        return {};
    const QStringList w = t.split(QLatin1Char(' '));
    if (w.size() < 2)
        return {};
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < w.size();) {
        if (w[i] != QLatin1String("CQ")) {
            ++i;
            continue;
        }
        int j = i;
        while (j < w.size() && w[j] == QLatin1String("CQ"))
            ++j;
        if (j - i > bestLen) {
            bestLen = j - i;
            bestStart = i;
        }
        i = j;
    }
    if (bestStart < 0)
        return {};
    bool contest = false;
    for (const QString &x : w)
        if (x.contains(QLatin1String("TEST")) || x == QLatin1String("DX"))
            contest = true;
    const int s = bestStart + bestLen;
    // The search covers up to nine words after the run, or thirteen if a contest word or DX occurs
    // anywhere in the text. If the run ends the text, e is below s and neither loop runs.
    const int e = std::min(s + (contest ? 12 : 8), static_cast<int>(w.size()) - 1);
    // A call right after DE is preferred; only without one does the second loop take the first
    // call-shaped word.
    for (int k = s; k <= e - 1; ++k)
        if (w[k] == QLatin1String("DE") && IsCallsign(w[k + 1]))
            return w[k + 1];
    for (int k = s; k <= e; ++k)
        if (!CQWords().contains(w[k]) && IsCallsign(w[k]))
            return w[k];
    return {};
}

TSmartScan::TSmartScan(TScanWindow &window) : W(window)
{
    Scanner2.Id = 2;
    Scanner2.MaxHz = 1499;
    Scanner3.Id = 3;
    Scanner3.MinHz = Scanner3.CurHz = 1500;
    Scanner3.MaxHz = 2999;
}

// Sets the sweep's widths for the mode. With s = 45, RTTY gets a guard of 138 Hz (107.5 rounds to
// 108, plus 30). With s = 125, the other branch gets a bucket of 220 Hz and a guard of 95 Hz.
void TSmartScan::ApplyScanProfile(bool rtty, double s)
{
    if (rtty) {
        FFreqBucketHz = 300;
        FRttyShiftHz = 170;
        FMainCarrierGuardHz = RoundEven((170 + s) / 2) + 30;
        FConfirmCharTicks = 100;
        FScanStepHz = 8;
    } else {
        FFreqBucketHz = std::max(100, RoundEven(1.2 * s) + 70);
        FRttyShiftHz = 0;
        FMainCarrierGuardHz = RoundEven(1.2 * s / 2) + 20;
        FConfirmCharTicks = 150;
        FScanStepHz = 5;
    }
    // Both values must be set together: the timer copies FSnrBoostBackup over the threshold
    // whenever no pause is running.
    FSnrThresholdDb = FSnrBoostBackup = -14;
    FConfirmTicksRequired = 2;
    FMaxSilenceInHoldSec = 15;
}

void TSmartScan::StartScanners()
{
    for (TScannerCtx *ctx : {&Scanner2, &Scanner3}) {
        const bool second = ctx == &Scanner2;
        *ctx = TScannerCtx();
        ctx->Id = second ? 2 : 3;
        ctx->MinHz = second ? 0 : 1500;
        ctx->MaxHz = second ? 1499 : 2999;
        ctx->CurHz = ctx->MinHz;
    }
    // Both contexts are reset before either engine starts, and both engines are started before a
    // carrier is set.
    for (TScannerCtx *ctx : {&Scanner2, &Scanner3})
        EngineOf(*ctx).Start();
    for (TScannerCtx *ctx : {&Scanner2, &Scanner3})
        EngineOf(*ctx).SetCarrier(ctx->CurHz);
    // Ends a pause left from an earlier run; the next tick then restores the normal threshold.
    FSnrBoostTicks = 0;
}

void TSmartScan::StopScanners()
{
    W.Scanner(2).Stop();
    W.Scanner(3).Stop();
}

void TSmartScan::ScanTimerTimer()
{
    // Transmitting freezes everything counted in ticks, such as dwell, confirming and pauses. The
    // hold limits are clock times and go on running.
    if (W.MainTransmitting())
        return;
    const bool rtty = W.Rtty();
    const int idx = W.SpeedIndex();
    const bool known = rtty ? InTable(kRttyAfcWidth, idx) : InTable(kBpskAfcWidth, idx);
    // A speed index outside the table leaves the AFC width as it was.
    if (known) {
        const int width = rtty ? kRttyAfcWidth[idx] : kBpskAfcWidth[idx];
        const int level = rtty ? 10 : 12;
        W.Scanner(2).SetAfcWidthLevel(width, level);
        W.Scanner(3).SetAfcWidthLevel(width, level);
    }
    if (FSnrBoostTicks > 0) {
        // The count goes down before the scanners step. A pause of 14 therefore covers the rest of
        // the tick that starts it and the next 13 ticks.
        if (--FSnrBoostTicks == 0)
            FSnrThresholdDb = FSnrBoostBackup;
    } else {
        FSnrThresholdDb = FSnrBoostBackup;
    }
    ScanStep(Scanner2);
    ScanStep(Scanner3);
    const int p1 = std::clamp(W.Scanner(2).Carrier(), 0, 1499);
    // Progress is relative to each half: a carrier of 1730 Hz on scanner 3 shows as 230.
    const int p2 = std::clamp(W.Scanner(3).Carrier() - 1500, 0, 1499);
    FLastPos1 = p1;
    FLastPos2 = p2;
    W.ShowProgress(p1, p2);
}

void TSmartScan::DropCandidate(TScannerCtx &ctx)
{
    ctx.State = TScannerState::ssScanning;
    ctx.ConfirmTicks = 0;
    ctx.ConfirmHz = 0;
    EngineOf(ctx).SetAfc(false);
}

// Advances one scanner by one tick. A candidate must pass the SNR checks and then deliver a
// character before it is held; failing either returns it to scanning.
void TSmartScan::ScanStep(TScannerCtx &ctx)
{
    W.ShowThreshold(FSnrThresholdDb);
    TScanEngine &eng = EngineOf(ctx);
    switch (ctx.State) {
    case TScannerState::ssScanning: {
        if (++ctx.DwellCount < FScanDwellTicks)
            return;
        ctx.DwellCount = 0;
        // NextScanHz can start a pause and so raise the threshold, which is why the comparison
        // comes after it.
        ctx.CurHz = NextScanHz(ctx);
        eng.SetCarrier(ctx.CurHz);
        if (eng.SnDb() >= FSnrThresholdDb) {
            ctx.State = TScannerState::ssConfirming;
            ctx.ConfirmHz = ctx.CurHz;
            ctx.ConfirmTicks = 1;
        }
        return;
    }
    case TScannerState::ssConfirming: {
        const int n = eng.SnDb();
        // With two ticks required, the first good check turns AFC on and empties the buffer and
        // the second only passes. From the third tick on, text alone decides and SNR is no longer
        // tested.
        if (ctx.ConfirmTicks <= FConfirmTicksRequired) {
            if (n < FSnrThresholdDb) {
                DropCandidate(ctx);
                return;
            }
            if (++ctx.ConfirmTicks == FConfirmTicksRequired) {
                eng.SetAfc(true);
                ctx.Buffer.clear();
                ctx.LastUsefulRxAt = orv::TickMs();
            }
            return;
        }
        if (!ctx.Buffer.isEmpty()) {
            eng.SetCarrier(ctx.ConfirmHz);
            EnterHold(ctx);
            return;
        }
        // ConfirmTicks enters this stage at 3 and gives up at 102 in RTTY, after 99 ticks without
        // a character.
        if (++ctx.ConfirmTicks >= FConfirmTicksRequired + FConfirmCharTicks) {
            DropCandidate(ctx);
            ctx.Buffer.clear();
        }
        return;
    }
    case TScannerState::ssHold: {
        // The carrier is followed until the first useful character (see ScannerRxChar) or for
        // three seconds, whichever comes first.
        if (!ctx.AfcLocked) {
            FreezeAtCarrier(ctx);
            if (AtLeastSeconds(ctx.HoldStart, 3)) {
                ctx.TargetHz = ctx.FreezeHz;
                ctx.AfcLocked = true;
            }
        }
        // Silence ends the hold without a search, even if CQ was seen. Text is searched only when
        // the full hold time is reached.
        if (AtLeastSeconds(ctx.LastUsefulRxAt, FMaxSilenceInHoldSec)) {
            LeaveHold(ctx, false);
            return;
        }
        if (AtLeastSeconds(ctx.HoldStart, FMaxHoldSeconds)) {
            FreezeAtCarrier(ctx);
            bool hit = false;
            if (ctx.SeenCQ) {
                const QString c = ExtractCQCall(ctx.Buffer);
                if (!c.isEmpty()) {
                    AddScanHit(c, ctx.FreezeHz, ctx.Id);
                    // Counts as a hit even when AddScanHit suppresses a repeated line, so the
                    // frequency is still held off.
                    hit = true;
                }
            }
            LeaveHold(ctx, hit);
        }
        return;
    }
    }
}

void TSmartScan::FreezeAtCarrier(TScannerCtx &ctx)
{
    // A carrier of 0 or less is ignored and the last frequency kept. The clamp stops AFC drift
    // from taking a scanner into the other half.
    int f = EngineOf(ctx).Carrier();
    if (f <= 0)
        return;
    f = std::clamp(f, ctx.MinHz, ctx.MaxHz);
    ctx.CurHz = ctx.FreezeHz = f;
}

void TSmartScan::StartPause(int ticks)
{
    // Calls during a pause add up, but the end restores the value of FSnrBoostBackup instead of
    // subtracting.
    FSnrThresholdDb += 1000;
    FSnrBoostTicks = ticks;
}

// Returns the next sweep frequency, turning round at the edges: with step 8, 1496 would go to
// 1504, so it gives 1499 and then 1491. Held buckets and the main carrier's surroundings are
// stepped over.
int TSmartScan::NextScanHz(TScannerCtx &ctx)
{
    const int step = std::max(1, FScanStepHz);
    int h = ctx.CurHz;
    for (int count = 1;; ++count) {
        h += step * ctx.Direction;
        if (h >= ctx.MaxHz) {
            h = ctx.MaxHz;
            ctx.Direction = -1;
        } else if (h <= ctx.MinHz) {
            h = ctx.MinHz;
            ctx.Direction = 1;
        }
        const bool held = IsFreqHeld(h);
        // The pause lasts as many ticks as steps cross a bucket, rounded up: 300 Hz at 8 Hz gives
        // 38.
        if (held)
            StartPause(std::max(1, (FFreqBucketHz + step - 1) / step));
        // The limit of 400 ends the loop when the whole range is blocked; the frequency reached is
        // then returned although it is blocked.
        if ((held || NearMainCarrier(h)) && count < 400)
            continue;
        return h;
    }
}

bool TSmartScan::NearMainCarrier(int h)
{
    const int m = W.MainCarrier();
    if (m <= 0)
        return false;
    // In RTTY half the shift is added: a guard of 138 Hz becomes 223 Hz.
    int guard = FMainCarrierGuardHz;
    if (W.Rtty())
        guard += FRttyShiftHz / 2;
    return std::abs(h - m) <= guard;
}

int TSmartScan::FreqBucket(int f) const
{
    if (FFreqBucketHz <= 0)
        return f;
    // The key is the lower edge of a bucket: at a width of 300, 751 to 1049 Hz all give 750.
    // Storing and looking up must both use this function.
    return RoundEven(static_cast<double>(f) / FFreqBucketHz) * FFreqBucketHz - FFreqBucketHz / 2;
}

bool TSmartScan::IsFreqHeld(int f) const
{
    const auto it = FLastFreqHit.constFind(FreqBucket(f));
    // The signed difference keeps the order right across a wrap of the tick counter. Expired
    // entries stay in the table and count as free.
    return it != FLastFreqHit.constEnd() && static_cast<int32_t>(*it - orv::TickMs()) > 0;
}

void TSmartScan::HoldFreq(int f, int seconds)
{
    const uint32_t expiry = orv::TickMs() + static_cast<uint32_t>(seconds) * 1000u;
    const int key = FreqBucket(f);
    const auto it = FLastFreqHit.constFind(key);
    // A hold that already ends later is not shortened.
    if (it != FLastFreqHit.constEnd() && static_cast<int32_t>(*it - expiry) > 0)
        return;
    FLastFreqHit.insert(key, expiry);
}

void TSmartScan::EnterHold(TScannerCtx &ctx)
{
    ctx.FreezeHz = ctx.CurHz;
    if (ctx.State == TScannerState::ssHold)
        return;
    // The signal was found at its edge in the sweep direction: move toward
    // its likely centre.
    const int idx = W.SpeedIndex();
    // -1 stands for no table entry, and the carrier then stays where it was found. Sweeping up in
    // BPSK at index 0, a signal found at 1000 Hz is held at 1000 + 5 + 10 = 1015 Hz.
    int up = -1, down = -1;
    if (W.Rtty()) {
        if (InTable(kRttyOffsetUp, idx)) {
            up = kRttyOffsetUp[idx];
            down = kRttyOffsetDown[idx];
        }
    } else if (InTable(kBpskOffset, idx)) {
        up = down = kBpskOffset[idx];
    }
    if (up >= 0)
        ctx.CurHz = ctx.Direction == 1 ? ctx.FreezeHz + FScanStepHz + up : ctx.FreezeHz + FScanStepHz - down;
    const uint32_t now = orv::TickMs();
    ctx.State = TScannerState::ssHold;
    ctx.FreezeHz = ctx.CurHz;
    ctx.AfcLocked = false;
    ctx.LastUsefulRxAt = now;
    // The characters that confirmed the candidate are dropped; the hold collects its text afresh
    // at the new carrier.
    ctx.Buffer.clear();
    ctx.HoldStart = now;
    ctx.SeenCQ = false;
    TScanEngine &eng = EngineOf(ctx);
    eng.SetCarrier(ctx.CurHz);
    eng.SetAfc(true);
}

// Returns a scanner to the sweep from CurHz. Only a hit blocks the frequency bucket for
// FIgnoreFreqSeconds; without one the pause alone separates this hold from the next trigger.
void TSmartScan::LeaveHold(TScannerCtx &ctx, bool hit)
{
    EngineOf(ctx).SetAfc(false);
    FSnrBoostTicks = 0;
    if (hit)
        HoldFreq(ctx.FreezeHz, FIgnoreFreqSeconds);
    // A pause after every hold lets the sweep leave the signal before it
    // can trigger on it again.
    const int idx = W.SpeedIndex();
    if (W.Rtty())
        StartPause(kRttyPause[std::clamp(idx, 0, 2)]);
    else
        StartPause(kBpskPause[std::clamp(idx, 0, 6)]);
    if (ctx.CurHz >= ctx.MaxHz) {
        ctx.CurHz = ctx.MaxHz;
        ctx.Direction = -1;
    } else if (ctx.CurHz <= ctx.MinHz) {
        ctx.CurHz = ctx.MinHz;
        ctx.Direction = 1;
    }
    ctx.State = TScannerState::ssScanning;
    ctx.Buffer.clear();
    ctx.DwellCount = ctx.ConfirmTicks = ctx.ConfirmHz = 0;
}

// Takes decoded text from the scanners. Letters, digits, "/" and blanks count as useful and
// restart the silence time; line breaks are dropped, not turned into blanks.
void TSmartScan::ScannerRxChar(int id, int nIndex, const QString &strChar)
{
    if (nIndex != 0)
        return;
    TScannerCtx *ctx = id == 2 ? &Scanner2 : id == 3 ? &Scanner3 : nullptr;
    if (!ctx)
        return;
    const QString s = strChar.toUpper();
    if (s.isEmpty() || s == QLatin1String("\n") || s == QLatin1String("\b") || s == QLatin1String("\r"))
        return;
    if (ctx->State == TScannerState::ssScanning)
        return;
    if (!IsCallChar(s[0]) && s[0] != QLatin1Char(' '))
        return;
    ctx->LastUsefulRxAt = orv::TickMs();
    // Any text here is enough for ScanStep to enter the hold on a later tick.
    if (ctx->State == TScannerState::ssConfirming) {
        ctx->Buffer += s;
        return;
    }
    // The first character of a hold fixes the frequency at the engine's present carrier.
    if (!ctx->AfcLocked) {
        FreezeAtCarrier(*ctx);
        ctx->TargetHz = ctx->FreezeHz;
        ctx->AfcLocked = true;
    }
    ctx->Buffer += s;
    if (ctx->Buffer.size() > 400)
        ctx->Buffer = ctx->Buffer.right(400);
    // SeenCQ stays set when the CQ itself has been cut from the last 400 characters; ExtractCQCall
    // then still needs another CQ in what remains.
    if (!ctx->SeenCQ && ctx->Buffer.contains(QLatin1String("CQ")))
        ctx->SeenCQ = true;
}

void TSmartScan::AddScanHit(const QString &call, int hz, int id)
{
    const uint32_t now = orv::TickMs();
    const auto it = FLastHit.constFind(call);
    // A suppressed repeat does not renew the time, so a station that keeps calling is listed again
    // once the period since its last line is over.
    if (it != FLastHit.constEnd() &&
        static_cast<uint32_t>(now - *it) < static_cast<uint32_t>(FIgnoreFreqSeconds) * 1000u)
        return;
    FLastHit.insert(call, now);
    // Memo4DblClick splits this line at "|" and relies on the call being second and the frequency
    // third.
    const QString line = orv::NowLocal().toString(QStringLiteral("HH:mm:ss")) +
                         QStringLiteral(" | %1 | %2 Hz | VARI%3").arg(call).arg(hz).arg(id);
    W.AddHitLine(line, FMemo4FlashEnabled);
}

// Tunes to a listed hit: "12:30:05 | EA1ABC | 1015 Hz | VARI2" gives 1015 and EA1ABC. A line
// without a positive frequency does nothing; a call of two characters or fewer tunes but is not
// handed on.
void TSmartScan::Memo4DblClick(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() < 3)
        return;
    QString f = parts[2].trimmed();
    f.remove(QLatin1String("Hz"), Qt::CaseInsensitive);
    const int hz = f.trimmed().toInt();
    if (hz <= 0)
        return;
    W.TuneMain(hz);
    const QString call = parts[1].trimmed();
    if (call.size() <= 2)
        return;
    W.TakeCallsign(call);
}

} // namespace orv
