// CSoundDevice and its file device.
#include "sound_device.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include "event_loop.h"

namespace
{
// The single rate of the file device: the reader refuses a WAV at another rate, and the output
// header states this one.
constexpr int kRate = 11025;

// Builds the value byte by byte, low byte first, so it depends on neither the host's byte order
// nor alignment: bytes 0x11 0x2B give 0x2B11, which is 11025.
uint16_t U16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const unsigned char *p)
{
    // The top byte is made unsigned before the shift, since a value of 0x80 or more would not fit
    // a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(unsigned char *p, uint32_t v)
{
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
}

void Put32(unsigned char *p, uint32_t v)
{
    Put16(p, v & 0xffff);
    Put16(p + 2, v >> 16);
}
} // namespace

void CSoundDevice::Post(int which)
{
    // Without a loop the message is dropped, while the block counters still move.
    if (m_Loop)
        m_Loop->Post(which);
}

bool ReadWav11025(const std::string &path, std::vector<int16_t> &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    // The size test comes first so that both compares stay inside the data.
    if (data.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return false;
    size_t pos = 12;
    int channels = 0;
    // Walks the chunks, each an 8-byte header (name, size) and its body. The loop condition keeps
    // body within the data, so avail cannot wrap below zero.
    while (pos + 8 <= data.size()) {
        const uint32_t size = U32(p + pos + 4);
        const size_t body = pos + 8;
        const size_t avail = data.size() - body;
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (size < 16 || size > avail)
                return false;
            uint16_t format = U16(p + body);
            channels = U16(p + body + 2);
            // The extensible format keeps its real format code in the first two bytes of the
            // sub-format field, 24 bytes into the chunk.
            if (format == 0xFFFE && size >= 40)
                format = U16(p + body + 24);
            if (format != 1 || U16(p + body + 14) != 16 || channels < 1 || channels > 2 ||
                U32(p + body + 4) != uint32_t(kRate))
                return false;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            // No format chunk has come yet, so the frame size is unknown and the division below
            // would be by zero.
            if (!channels)
                return false;
            // A data size beyond the end of the file is cut to what is there, and a partial last
            // frame is dropped: 10 bytes of stereo give 10 / 4 = 2 frames.
            const size_t frames = std::min<size_t>(size, avail) / (2 * channels);
            out.resize(frames);
            for (size_t i = 0; i < frames; i++)
                out[i] = static_cast<int16_t>(U16(p + body + 2 * channels * i));
            return true;
        }
        if (size > avail)
            break;
        // Chunks start on even offsets, so a body of 5 bytes advances by 6.
        pos = body + size + (size & 1);
    }
    return false;
}

CWaveFile::CWaveFile(std::string inPath, std::string outPath)
    : m_InPath(std::move(inPath)), m_OutPath(std::move(outPath))
{
}

CWaveFile::~CWaveFile()
{
    if (m_OutFile)
        std::fclose(m_OutFile);
}

int CWaveFile::InOpen(int samples)
{
    InClose();
    if (samples <= 0)
        return 0;
    if (!m_InLoaded && !m_InPath.empty()) {
        // Read once: a reopen goes on where the recording was.
        if (!ReadWav11025(m_InPath, m_In))
            return 0;
        // Set only after a successful read, so a failed one is tried again at the next open.
        m_InLoaded = true;
    }
    m_Samples = samples;
    m_InOpen = 1;
    m_InReady = 1;
    Post(0);
    return 1;
}

void CWaveFile::InClose()
{
    m_InOpen = 0;
    m_InReady = 0;
}

int CWaveFile::InRead(int16_t *dst)
{
    if (!m_InOpen || m_InReady <= 0)
        return 0;
    // Past the end the position stays put and the rest of the block is zeros.
    for (int i = 0; i < m_Samples; i++)
        dst[i] = m_InPos < m_In.size() ? m_In[m_InPos++] : 0;
    m_InReady--;
    return 1;
}

int CWaveFile::OutOpen(int samples)
{
    // Leaves m_OutFile open, so a reopen goes on appending to the same file.
    OutAbort();
    if (samples <= 0)
        return 0;
    // A file that cannot be written is a missing output device.
    if (!m_OutPath.empty() && !m_OutFile && !OpenOutFile())
        return 0;
    m_OutSamples = samples;
    m_Queue.assign(size_t(samples) * kOutBuffers, 0);
    m_OutQueued = m_OutW = m_OutR = 0;
    m_Drain = INT_MAX;
    m_OutOpen = 1;
    m_Paused = 1;
    return 1;
}

int CWaveFile::OutWrite(const int16_t *src)
{
    if (!m_OutOpen || m_OutQueued >= kOutBuffers)
        return 0;
    std::memcpy(&m_Queue[size_t(m_OutW) * m_OutSamples], src, sizeof(int16_t) * m_OutSamples);
    m_OutW = (m_OutW + 1) % kOutBuffers;
    m_OutQueued++;
    // With 6 buffers the second test decides: the fifth queued block ends the pause.
    if (m_Paused && (m_OutQueued > 7 || m_OutQueued >= kOutBuffers - 1))
        m_Paused = 0;
    return 1;
}

void CWaveFile::OutAbort()
{
    m_OutOpen = 0;
    m_Paused = 0;
    m_OutQueued = m_OutW = m_OutR = 0;
}

void CWaveFile::AfterDispatch()
{
    // The next block becomes ready only once the last one was read, so at most one waits; its
    // message brings on the next dispatch.
    if (m_InOpen && m_InReady == 0) {
        m_InReady = 1;
        Post(0);
    }
    if (m_OutOpen && !m_Paused && m_OutQueued > 0)
        Play();
}

void CWaveFile::Play()
{
    const int16_t *block = &m_Queue[size_t(m_OutR) * m_OutSamples];
    if (m_OutFile) {
        unsigned char buf[2];
        for (int i = 0; i < m_OutSamples; i++) {
            Put16(buf, static_cast<uint16_t>(block[i]));
            std::fwrite(buf, 1, 2, m_OutFile);
        }
        m_OutBytes += uint32_t(m_OutSamples) * 2;
        UpdateHeader();
    }
    m_OutR = (m_OutR + 1) % kOutBuffers;
    m_OutQueued--;
    // Stops at INT_MIN, as a further decrement would overflow.
    if (m_Drain != INT_MIN)
        m_Drain--;
    Post(1);
}

bool CWaveFile::OpenOutFile()
{
    m_OutFile = std::fopen(m_OutPath.c_str(), "wb");
    if (!m_OutFile)
        return false;
    m_OutBytes = 0;
    UpdateHeader();
    return true;
}

// The header always describes what is written, so the file stays a valid
// WAV however the engine ends.
void CWaveFile::UpdateHeader()
{
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    // This size leaves out the first 8 bytes of the file: 4096 bytes of samples give 36 + 4096 =
    // 4132.
    Put32(h + 4, 36 + m_OutBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, 1);
    Put32(h + 24, kRate);
    Put32(h + 28, kRate * 2);
    Put16(h + 32, 2);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, m_OutBytes);
    std::fseek(m_OutFile, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, m_OutFile);
    // Back to the end, or the next block would overwrite the samples after the header.
    std::fseek(m_OutFile, 0, SEEK_END);
    std::fflush(m_OutFile);
}
