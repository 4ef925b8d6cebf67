// UTF-16 helpers of the report client: fixed-size copies, trimming and the
// UTF-8 form that goes on the wire. Texts are char16_t code units, as the
// callers hand them over; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace miravel
{

// Units of a NUL-terminated text; a null pointer counts as empty.
std::u16string_view View16(const char16_t *text);

// Copies at most size - 1 units of text (null = empty) and a NUL into out.
// Nothing is written when size is 0.
void CopyCut16(std::u16string_view text, char16_t *out, size_t size);

// Same, from an 8-bit ASCII text (for the fixed texts of the library).
void CopyAscii16(std::string_view text, char16_t *out, size_t size);

// Removes blanks, tabs, CR and LF from both ends of the NUL-terminated text
// in place.
void Trim16(char16_t *text);

// ASCII letters compared without regard to case, everything else exactly.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

// Writes the UTF-8 form of text and a NUL into out (at most size - 1 bytes
// of text) and returns the number of text bytes. A high surrogate followed
// by a low one makes one code point; any other unit is its own code point.
// A character that does not fit whole ends the text before it.
size_t Utf16ToUtf8(std::u16string_view text, char *out, size_t size);

} // namespace miravel
