// The text that ft8d_decode hands back: one line per decoded message,
// "%+05.1f\t%+5.2f\t%5.0f\t%s\n" (SNR dB, time offset s, frequency Hz,
// message), always NUL-terminated, a line never cut.
#pragma once

#include <cstdint>

class DecodeOutput
{
  public:
    // buf holds size (> 0) bytes; it becomes the empty string at once.
    DecodeOutput(char *buf, int32_t size);

    // Appends the line of one message when it fits whole (with room for the
    // NUL); false when it does not, which ends the current decode pass.
    bool add(float snr, float dt, float freq, const char *text);

    int32_t lines() const { return lines_; }
    int32_t length() const { return used_; }

  private:
    char *buf_;
    int32_t size_;
    int32_t used_ = 0;
    int32_t lines_ = 0;
};
