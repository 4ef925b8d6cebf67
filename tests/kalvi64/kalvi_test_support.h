// Helpers of the modem engine tests: a temporary folder per case, a scoped
// environment variable, frequency responses of designed filters and tone
// measurements on blocks.
#pragma once

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace kalvitest
{

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Sets (or, with a null value, unsets) an environment variable for the scope.
class ScopedEnv
{
  public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();

  private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// Frequency response of FIR coefficients h[0..n-1] at f Hz.
std::complex<double> FirResponse(const std::vector<double> &h, double f, double fs);
std::complex<double> FirResponse(const double *h, int count, double f, double fs);

// Gain of a per-sample block at f Hz: a cosine of amplitude 1 passes
// 'settle' samples, then its output is correlated over 'measure' samples
// (choose f = fs / integer and measure a multiple of that period).
double ToneGain(const std::function<double(double)> &block, double f, double fs, int settle, int measure);

std::vector<char> ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const std::vector<char> &bytes);
bool FileExists(const std::string &path);

// orvtool run as an operator runs it (offscreen), its exit status and what
// it printed; the outputs go through files in dir.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};
ToolRun RunOrvtool(const TempDir &dir, const std::vector<std::string> &args);

} // namespace kalvitest
