// Character tables and small text routines of the FT8/FT4 message packer.
#pragma once

#include <cstddef>
#include <cstdint>

// The alphabets of the 77-bit message fields; each maps its characters to
// consecutive values from 0 in the order shown.
enum class CharTable {
    Full,          // " 0-9A-Z+-./?"  (42, free text)
    Callsign,      // " 0-9A-Z/"      (38)
    AlphanumBlank, // " 0-9A-Z"       (37)
    LettersBlank,  // " A-Z"          (27)
    Alphanumeric,  // "0-9A-Z"        (36)
    Numeric,       // "0-9"           (10)
};

// Value of c in the table, or -1 when c is not in it.
int nchar(char c, CharTable table);
// Character of value v in the table, '_' when v is out of range.
char charn(int v, CharTable table);

// Copies the token at text (up to the next blank or the end) into token,
// at most size - 1 characters, NUL-filling the buffer to its end; skips the
// blanks after it and returns the position following them. A blank at the
// start gives an empty token. When cut is given it tells whether the token
// was longer than the buffer.
const char *copy_token(char *token, size_t size, const char *text, bool *cut = nullptr);

bool starts_with(const char *text, const char *prefix);
bool ends_with(const char *text, const char *suffix);

// Removes trailing c characters in place.
char *trim_back(char *text, char c);
// Removes blanks at both ends in place; returns text.
char *trim(char *text);
// Removes one leading '<' and one trailing '>' in place; returns text.
char *trim_brackets(char *text);
// Copies text in upper case (ASCII letters only) into out (size bytes).
void to_upper(char *out, size_t size, const char *text);
// Copies text in upper case with every run of blanks reduced to one blank.
void fmtmsg(char *out, size_t size, const char *text);

// Reads an optionally signed decimal number from at most length characters
// of text, stopping at the first non-digit; no digits read as 0.
int dd_to_int(const char *text, int length);
// Writes value with at least width digits (zero-filled) and, when
// full_sign, a '+' before positive values; returns out.
char *int_to_dd(char *out, size_t size, int value, int width, bool full_sign);

// The 22-bit hash of a callsign (its first 11 characters, read as base-38
// digits of the callsign table and filled with blanks to 11); false when a
// character is outside that table. The 12- and 10-bit hashes are its top
// bits: h22 >> 10 and h22 >> 12.
bool callsign_hash22(const char *callsign, uint32_t *h22);
