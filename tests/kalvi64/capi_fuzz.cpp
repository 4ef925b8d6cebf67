/*
 * Drives three engine slots through the C interface with random calls, drawn from one seeded
 * generator, until a wall-time limit is reached. FuzzCApi first has an engine write a short
 * recording, then hands randomly picked slots to Fuzz::Call, which fills an empty slot with a new
 * engine or makes one random step on the engine there. Callbacks get their slot back as context
 * and can pass through Maybe into Call again, at most two levels deep. The generator, the depth
 * count and the file names are shared by the slots; the handle and the clock belong to each slot.
 */
#include "capi_fuzz.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kalvi64.h"
#include "kalvi_ctrl.h"

namespace kalvitest
{
namespace
{

struct Fuzz;

// The sound card of the fuzzed engines: one that cannot be opened.
class NoCard : public CSoundDevice
{
  public:
    // Opening gives 0 and the open queries below agree with it, so an engine meets a card that
    // consistently stays shut.
    int InOpen(int) override { return 0; }
    void InClose() override {}
    int InRead(int16_t *) override { return 0; }
    int GetInBC() override { return 0; }
    int IsInOpen() const override { return 0; }
    int OutOpen(int) override { return 0; }
    int OutWrite(const int16_t *) override { return 0; }
    void OutAbort() override {}
    int GetOutBC() override { return 0; }
    int IsOutOpen() const override { return 0; }
    int IsOutBufFull() override { return 0; }
    int IsOutFirst() override { return 0; }
    int GetOutBCC() override { return 0; }
    void SetOutBCC(int) override {}
};

std::unique_ptr<CSoundDevice> MakeNoCard()
{
    return std::make_unique<NoCard>();
}

// The address of a slot is the context of both its callbacks and its clock, so a slot must stay
// where it is while its engine lives.
struct Slot {
    Fuzz *fuzz = nullptr;
    void *p = nullptr;
    // Kept when the engine is destroyed and another takes the slot; it only moves forward, in case
    // 25 of Call.
    int64_t now = 0;
};

struct Fuzz {
    std::mt19937 rng;
    // Made at full size and not grown later, which keeps the slot addresses held by the engines
    // good.
    std::vector<Slot> slots = std::vector<Slot>(3);
    std::string folder;
    std::string wavA, wavB;
    int depth = 0;

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // Mostly sensible values, some anywhere in int.
    int Arg(int lo, int hi)
    {
        // Two draws in ten leave the range. The first kind reaches just past 16 bits, where 65541
        // wraps to 5 and looks valid again; the second takes all 32 bits of the generator.
        switch (Int(0, 9)) {
        case 0:
            return Int(-70000, 70000);
        case 1:
            return static_cast<int>(rng());
        default:
            return Int(lo, hi);
        }
    }
    std::string Text()
    {
        // Byte 0 is left out because it would end the text early at c_str(). Bytes from 128 up do
        // occur, so double-byte lead bytes can come without a trail byte.
        std::string s;
        const int n = Int(0, 12);
        for (int i = 0; i < n; i++)
            s += static_cast<char>(Int(1, 255));
        return s;
    }
    const char *File(int which)
    {
        switch (which % 4) {
        case 0:
            return "";
        case 1:
            return wavA.c_str();
        case 2:
            return wavB.c_str();
        default:
            return nullptr;
        }
    }
    void Call(Slot &s, bool inCallback);
};

int64_t SlotClock(void *ctx)
{
    return static_cast<Slot *>(ctx)->now;
}

Slot &Of(void *ctx)
{
    return *static_cast<Slot *>(ctx);
}

// A callback sometimes calls back into its engine.
void Maybe(void *ctx)
{
    Slot &s = Of(ctx);
    // The depth is tested first, so at the limit no number is drawn. Below it about one callback
    // in 41 calls back; without the limit, callbacks fired by nested calls could recurse on and
    // on.
    if (s.fuzz->depth < 2 && s.fuzz->Int(0, 40) == 0) {
        s.fuzz->depth++;
        s.fuzz->Call(s, true);
        s.fuzz->depth--;
    }
}

void Install(Slot &s)
{
    // Zeroed first, so the entries not set below stay null.
    TKalviCallbacks cb{};
    cb.ctx = &s;
    cb.rxchar = [](void *c, int, const char *text, int) {
        (void)text[0];
        Maybe(c);
    };
    cb.txstate = [](void *c, int) { Maybe(c); };
    cb.ptt = [](void *c, int) { Maybe(c); };
    cb.rxcarrier = [](void *c, int, int) { Maybe(c); };
    // Reads all count values, so a count larger than the array shows up in a sanitized build.
    cb.drawfft = [](void *c, int count, const int *v) {
        long long sum = 0;
        for (int i = 0; i < count; i++)
            sum += v[i];
        (void)sum;
        Maybe(c);
    };
    cb.drawwave = [](void *c, int count, const int *a, const int *b) {
        for (int i = 0; i < count; i++)
            (void)(a[i] + b[i]);
        Maybe(c);
    };
    cb.gettxchar = [](void *c, int16_t *code) {
        Slot &s = Of(c);
        // Cases 3 to 5 leave *code as the engine set it. In case 1 the handle may already be null
        // after a nested destroy; SendText then just returns -1.
        switch (s.fuzz->Int(0, 5)) {
        case 0:
            *code = static_cast<int16_t>(s.fuzz->Int(-32768, 32767));
            break;
        case 1:
            Kalvi64_SendText(s.p, s.fuzz->Text().c_str());
            break;
        case 2:
            *code = static_cast<int16_t>(s.fuzz->Int(32, 126));
            break;
        default:
            break;
        }
        Maybe(c);
    };
    cb.error = [](void *c, int) { Maybe(c); };
    cb.mode = [](void *c, int, int, const char *name) {
        (void)name[0];
        Maybe(c);
    };
    cb.speed = [](void *c, int, double) { Maybe(c); };
    cb.txcarrier = [](void *c, int) { Maybe(c); };
    cb.net = [](void *c, int) { Maybe(c); };
    cb.timing = [](void *c, int, int, int) { Maybe(c); };
    Kalvi64_SetCallbacks(s.p, &cb);
}

void Fuzz::Call(Slot &s, bool inCallback)
{
    // Inside a callback an empty slot means its engine was destroyed earlier in the call still
    // running, so no second engine may move in yet. Outside, creating one takes up the whole turn.
    if (!s.p) {
        if (inCallback)
            return;
        s.p = Kalvi64_Create();
        if (s.p) {
            static_cast<CKalviCtrl *>(s.p)->SetClock(SlotClock, &s);
            Install(s);
        }
        return;
    }
    void *p = s.p;
    int buf[3000];
    // Cases 0 to 25 get one draw in 41 each; the other 15 go to Dispatch, which keeps the engine
    // running between the setters.
    switch (Int(0, 40)) {
    case 0:
        if (Int(0, 20) == 0) {
            Kalvi64_Destroy(p);
            s.p = nullptr; // the host forgets it, inside a callback or not
        }
        break;
    case 1:
        Kalvi64_SetActive(p, Int(0, 3) != 0);
        break;
    case 2:
        Kalvi64_SetMode(p, Arg(0, 9), Arg(0, 10));
        break;
    case 3:
        // Four in five lie between 10 and 310, crossing both ends of what the engine accepts; the
        // rest are far too large or negative.
        Kalvi64_SetSpeed(p, Arg(0, 9), Int(0, 4) ? 10.0 + Int(0, 300) : (Int(0, 1) ? 1e300 : -5.0));
        break;
    case 4:
        Kalvi64_SetRxCarrier(p, Arg(0, 9), Arg(200, 2800));
        break;
    case 5:
        Kalvi64_SetAFC(p, Arg(0, 9), Arg(0, 1));
        break;
    case 6:
        Kalvi64_SetNET(p, Arg(0, 1));
        break;
    case 7:
        Kalvi64_SetReqRX(p, Arg(0, 1));
        break;
    case 8:
        // Half of the calls ask for charset 128, whose double-byte pairing the random text then
        // exercises.
        Kalvi64_SetCharset(p, Arg(0, 9), Int(0, 1) ? Arg(0, 136) : 128);
        break;
    case 9:
        Kalvi64_SetAFCLevel(p, Arg(0, 70));
        break;
    case 10:
        Kalvi64_SetAFCWidth(p, Arg(0, 3100));
        break;
    case 11:
        Kalvi64_SetCollectType(p, Arg(0, 3));
        break;
    case 12:
        Kalvi64_SetRXEnabled(p, Arg(0, 9), Arg(0, 1));
        break;
    case 13:
        Kalvi64_SetSQLevel(p, Arg(0, 9), Arg(0, 3000));
        break;
    case 14:
        Kalvi64_SetTX(p, Arg(0, 1));
        break;
    case 15:
        // The temporary string lives until the call returns, so its c_str() is valid throughout.
        Kalvi64_SendText(p, Int(0, 9) ? Text().c_str() : nullptr);
        break;
    case 16:
        Kalvi64_AddNotch(p, Arg(100, 3000));
        break;
    case 17:
        Kalvi64_DeleteNotch(p, Arg(-1, 5));
        break;
    case 18:
        (void)Kalvi64_GetNumNotches(p);
        (void)Kalvi64_GetNotchFreq(p, Arg(0, 5));
        break;
    case 19:
        Kalvi64_SetSendSingleTone(p, Int(0, 1));
        break;
    case 20:
        Kalvi64_SetModGain(p, Arg(0, 40000));
        (void)Kalvi64_GetModGain(p);
        break;
    case 21:
        (void)Kalvi64_GetDefaultCharset(p);
        Kalvi64_SendTone(p);
        break;
    case 22:
        (void)Kalvi64_GetSN(p, Arg(0, 9));
        (void)Kalvi64_GetSQ(p, Arg(0, 9));
        (void)Kalvi64_GetTX(p);
        (void)Kalvi64_GetTxState(p);
        break;
    case 23: {
        // Capped below at the size of buf, while zero and negative values pass through unchanged.
        const int max = Arg(0, 3000);
        (void)Kalvi64_GetFFT(p, Int(0, 20) ? buf : nullptr, max > 3000 ? 3000 : max);
        break;
    }
    case 24:
        Kalvi64_SetSoundFiles(p, File(Int(0, 3)), File(Int(0, 3)));
        break;
    case 25:
        (void)Kalvi64_GetEventFd(p);
        s.now += Int(0, 1500);
        break;
    default:
        if (!inCallback)
            Kalvi64_Dispatch(p);
        break;
    }
}

} // namespace

long long FuzzCApi(uint32_t seed, double seconds, const std::string &folder)
{
    SetSoundCardFactory(MakeNoCard);
    Fuzz f;
    f.rng.seed(seed);
    f.folder = folder;
    f.wavA = folder + "/fuzz_a.wav";
    f.wavB = folder + "/no_such_folder/fuzz_b.wav";
    for (Slot &s : f.slots)
        s.fuzz = &f;
    // A short recording to read, made by an engine of the fuzz itself.
    {
        void *p = Kalvi64_Create();
        Kalvi64_SetSoundFiles(p, "", f.wavA.c_str());
        Kalvi64_SetActive(p, 1);
        // Sent after activation, because an inactive engine queues nothing.
        Kalvi64_SendText(p, "CQ CQ DE EA4ABC");
        Kalvi64_SetReqRX(p, 1);
        Kalvi64_SetTX(p, 1);
        for (int i = 0; i < 200 && Kalvi64_GetTxState(p); i++)
            Kalvi64_Dispatch(p);
        Kalvi64_Destroy(p);
    }
    // Taken after the recording, whose time is therefore not counted.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long long calls = 0;
    // The time is checked once per 200 calls, so a run can overshoot by one batch. Nested calls
    // are not counted in the result.
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 200; i++, calls++)
            f.Call(f.slots[size_t(f.Int(0, 2))], false);
    }
    // Empty slots need no test, since destroying null does nothing. The engines must go before f,
    // which holds their callback contexts.
    for (Slot &s : f.slots)
        Kalvi64_Destroy(s.p);
    // The single-tone flag and the sound card are the process's, not an
    // engine's: left as the fuzz last set them, every engine made after it
    // in this process ended its PSK overs another way.
    Kalvi64_SetSendSingleTone(nullptr, 0);
    SetSoundCardFactory(nullptr);
    return calls;
}

} // namespace kalvitest
