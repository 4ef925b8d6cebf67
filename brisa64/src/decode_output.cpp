// Output-buffer rule of the decode call.
#include "decode_output.h"

#include <cstdio>
#include <cstring>

DecodeOutput::DecodeOutput(char *buf, int32_t size) : buf_(buf), size_(size)
{
    buf_[0] = '\0';
}

bool DecodeOutput::add(float snr, float dt, float freq, const char *text)
{
    char line[256];
    const int n = std::snprintf(line, sizeof line, "%+05.1f\t%+5.2f\t%5.0f\t%s\n", snr, dt, freq, text);
    if (n < 1 || n >= static_cast<int>(sizeof line))
        return true; // nothing sensible to write; not a full buffer
    if (static_cast<int64_t>(used_) + n >= size_)
        return false;
    std::memcpy(buf_ + used_, line, static_cast<size_t>(n));
    used_ += n;
    buf_[used_] = '\0';
    ++lines_;
    return true;
}
