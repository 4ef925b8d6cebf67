// Engine figures, run by hand: build/bin/bench_kalvi64_engine [SECONDS]
//
// A BPSK31 transmission of SECONDS (default 120) made by an engine into a
// WAV file is recorded back through the file device by:
//   1. one engine with channel 0 (BPSK31);
//   2. one engine with all nine channels on;
//   3. three one-channel engines together, as the digital modes window runs
//      them;
//   4. one engine with channel 0 in QPSK31 reading a QPSK31 transmission:
//      with the AFC on a QPSK31 channel also reads the channel at the click
//      with a second decoder, so its cost is shown beside BPSK31's.
// Every channel is clicked on the transmission's carrier, as an operator
// clicks on the station.
// Printed: seconds of input per second of processor time, the cost of one
// 2048-sample receive block, and the share of one core the case takes in
// real time (one block every 2048 / 11025 s). Target: three one-channel
// engines under 10 % of one core.
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kalvi64.h"

namespace
{

constexpr double kBlockSeconds = 2048.0 / 11025.0;

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Idle {
    int left;
};

constexpr int kBpsk31 = 3;
constexpr int kQpsk31 = 10;
constexpr int kCarrierHz = 1750; // where an engine transmits unless told

void MakeRecording(const std::string &file, double seconds, int mode)
{
    void *p = Kalvi64_Create();
    Idle idle{static_cast<int>(seconds * 31.25 / 12)};
    TKalviCallbacks cb{};
    cb.ctx = &idle;
    // The host keeps handing characters over for the whole time.
    cb.gettxchar = [](void *ctx, int16_t *code) {
        Idle *i = static_cast<Idle *>(ctx);
        if (i->left-- > 0)
            *code = static_cast<int16_t>("CQ DE EA4ABC "[i->left % 13]);
    };
    Kalvi64_SetCallbacks(p, &cb);
    Kalvi64_SetSoundFiles(p, "", file.c_str());
    Kalvi64_SetMode(p, 0, mode);
    Kalvi64_SetActive(p, 1);
    Kalvi64_SetReqRX(p, 1);
    Kalvi64_SetTX(p, 1);
    while (Kalvi64_GetTxState(p) != 0)
        Kalvi64_Dispatch(p);
    Kalvi64_Destroy(p);
}

struct Result {
    double inputSeconds;
    double cpu;
};

Result Run(const std::string &file, int mode, int engines, int channels, int blocks)
{
    std::vector<void *> e;
    for (int i = 0; i < engines; i++) {
        void *p = Kalvi64_Create();
        Kalvi64_SetSoundFiles(p, file.c_str(), "");
        Kalvi64_SetMode(p, 0, mode);
        Kalvi64_SetActive(p, 1);
        for (int ch = 1; ch < channels; ch++) {
            Kalvi64_SetMode(p, ch, mode);
            Kalvi64_SetRXEnabled(p, ch, 1);
        }
        for (int ch = 0; ch < channels; ch++)
            Kalvi64_SetRxCarrier(p, ch, kCarrierHz);
        e.push_back(p);
    }
    const double start = CpuSeconds();
    for (int b = 0; b < blocks; b++)
        for (void *p : e)
            Kalvi64_Dispatch(p);
    const double cpu = CpuSeconds() - start;
    for (void *p : e)
        Kalvi64_Destroy(p);
    return {blocks * kBlockSeconds, cpu};
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
    std::string dir = (std::filesystem::temp_directory_path() / "kalvi_bench_XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return 1;
    setenv("ORV_HOME", dir.c_str(), 1);
    const std::string bpsk = dir + "/bpsk31.wav";
    const std::string qpsk = dir + "/qpsk31.wav";
    MakeRecording(bpsk, seconds, kBpsk31);
    MakeRecording(qpsk, seconds, kQpsk31);
    const int blocks = static_cast<int>(seconds / kBlockSeconds);

    std::printf("Kalvi64, %.0f s of input per engine (%d blocks of 2048 samples)\n\n", seconds, blocks);
    std::printf("%-34s %16s %14s %14s\n", "case", "input s / cpu s", "ms per block", "core share");
    struct Case {
        const char *name;
        int mode, engines, channels;
    };
    const Case cases[] = {{"BPSK31, one engine, channel 0", kBpsk31, 1, 1},
                          {"BPSK31, one engine, 9 channels", kBpsk31, 1, 9},
                          {"BPSK31, three engines, channel 0", kBpsk31, 3, 1},
                          {"QPSK31, one engine, channel 0", kQpsk31, 1, 1}};
    for (const Case &c : cases) {
        const Result r = Run(c.mode == kQpsk31 ? qpsk : bpsk, c.mode, c.engines, c.channels, blocks);
        const double perBlock = r.cpu / blocks / c.engines;
        std::printf("%-34s %16.1f %14.3f %13.2f%%\n", c.name, r.inputSeconds * c.engines / r.cpu,
                    perBlock * 1000.0, 100.0 * r.cpu / r.inputSeconds);
    }
    std::printf("\ntarget: three one-channel engines under 10%% of one core\n");
    std::filesystem::remove_all(dir);
    return 0;
}
