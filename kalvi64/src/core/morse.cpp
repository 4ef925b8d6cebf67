// Morse patterns (dit = 1, dah = 0, from bit 15; count in the low 4 bits).
#include "core/morse.h"

namespace
{

constexpr uint16_t M(const char *elements)
{
    uint16_t v = 0;
    int n = 0;
    for (; elements[n]; n++) {
        if (elements[n] == '.')
            v |= static_cast<uint16_t>(0x8000 >> n);
    }
    return static_cast<uint16_t>(v | n);
}

constexpr uint16_t kSlash = M("-..-.");

} // namespace

// clang-format off
const uint16_t g_tMorseTable[48] = {
    // 0 1 2 3 4 5 6 7
    M("-----"), M(".----"), M("..---"), M("...--"), M("....-"), M("....."), M("-...."), M("--..."),
    // 8 9 : ; < = > ?
    M("---.."), M("----."), M("...-.-"), M(".-.-."), M(""), M("-...-"), M(""), M("..--.."),
    // @ A B C D E F G
    M(".-..."), M(".-"), M("-..."), M("-.-."), M("-.."), M("."), M("..-."), M("--."),
    // H I J K L M N O
    M("...."), M(".."), M(".---"), M("-.-"), M(".-.."), M("--"), M("-."), M("---"),
    // P Q R S T U V W
    M(".--."), M("--.-"), M(".-."), M("..."), M("-"), M("..-"), M("...-"), M(".--"),
    // X Y Z [ \ ] ^ _
    M("-..-"), M("-.--"), M("--.."), M(""), M(""), M("-.--."), M(""), M(""),
};
// clang-format on

int GetMorseCode(int c)
{
    if (c == '/')
        return kSlash;
    if (c >= 0x60 && c <= 0x7F)
        c -= 0x20;
    if (c >= kMorseFirst && c < kMorseFirst + 48)
        return g_tMorseTable[c - kMorseFirst];
    return 0;
}
