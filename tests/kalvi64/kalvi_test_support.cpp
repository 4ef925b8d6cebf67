/*
 * Gives the tests scoped folders and environment variables, filter measurements, file access and a
 * way to run the tool as a separate process. The two scope classes undo their change in the
 * destructor, so a test that leaves early still cleans up. Running the tool sends its output to
 * files in the caller's folder, waits for it to end and then reads them back.
 */
#include "kalvi_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace kalvitest
{

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "kalvi64-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = templ;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have taken away write permission on the folder, which would block the removal.
    // The error_code overloads keep failures from throwing out of the destructor.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : m_name(name)
{
    if (const char *old = std::getenv(name)) {
        m_had = true;
        // The text is copied because the setenv below may invalidate the pointer from getenv.
        // m_had tells a variable that was empty from one that was not set.
        m_old = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::complex<double> FirResponse(const double *h, int count, double f, double fs)
{
    std::complex<double> sum = 0.0;
    const double w = 2.0 * std::numbers::pi * f / fs;
    for (int i = 0; i < count; i++)
        sum += h[i] * std::polar(1.0, -w * i);
    return sum;
}

std::complex<double> FirResponse(const std::vector<double> &h, double f, double fs)
{
    return FirResponse(h.data(), static_cast<int>(h.size()), f, fs);
}

double ToneGain(const std::function<double(double)> &block, double f, double fs, int settle, int measure)
{
    const double w = 2.0 * std::numbers::pi * f / fs;
    for (int i = 0; i < settle; i++)
        block(std::cos(w * i));
    double re = 0.0, im = 0.0;
    // The index runs on from the settling loop, so the cosine has no phase jump that would start a
    // new transient.
    for (int i = settle; i < settle + measure; i++) {
        const double y = block(std::cos(w * i));
        re += y * std::cos(w * i);
        im += y * std::sin(w * i);
    }
    // Over whole periods a gain g sums to g * measure / 2: a gain of 0.5 over 400 samples gives
    // 100, and 2 * 100 / 400 is 0.5 again, whatever the phase.
    return 2.0 * std::hypot(re, im) / measure;
}

std::vector<char> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const std::vector<char> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

ToolRun RunOrvtool(const TempDir &dir, const std::vector<std::string> &args)
{
    const std::string outFile = dir.file("stdout.txt"), errFile = dir.file("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(KALVI_ORVTOOL));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv(KALVI_ORVTOOL, argv.data());
        // Reached only if execv fails. The child must end here, or a second copy of the test run
        // would carry on.
        _exit(127);
    }
    ToolRun r;
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool killed by a signal has no exit status and is reported as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<char> out = ReadBytes(outFile), err = ReadBytes(errFile);
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

} // namespace kalvitest
