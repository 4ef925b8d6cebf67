// Reading and writing bit fields of a byte array, most significant bit first.
#pragma once

#include <cstdint>

using uint128 = unsigned __int128;

class BitWriter
{
  public:
    explicit BitWriter(uint8_t *bytes, int start = 0) : bytes_(bytes), pos_(start) {}
    // Appends the low `bits` bits of value (bits <= 128); the target bits
    // must be zero beforehand.
    void put(uint128 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i, ++pos_)
            if ((value >> i) & 1u)
                bytes_[pos_ >> 3] |= static_cast<uint8_t>(0x80u >> (pos_ & 7));
    }
    int position() const { return pos_; }

  private:
    uint8_t *bytes_;
    int pos_;
};

class BitReader
{
  public:
    explicit BitReader(const uint8_t *bytes, int start = 0) : bytes_(bytes), pos_(start) {}
    uint128 get(int bits)
    {
        uint128 value = 0;
        for (int i = 0; i < bits; ++i, ++pos_)
            value = (value << 1) | ((bytes_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
        return value;
    }
    uint32_t get32(int bits) { return static_cast<uint32_t>(get(bits)); }
    uint64_t get64(int bits) { return static_cast<uint64_t>(get(bits)); }

  private:
    const uint8_t *bytes_;
    int pos_;
};
