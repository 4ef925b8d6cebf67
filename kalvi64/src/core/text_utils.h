// Small text routines of the engine on NUL-terminated 8-bit strings in the
// caller's buffers: the folder part of a path, cutting delimited fields
// (quotes and double-byte characters respected), skipping blanks, clamping
// values, exact table look-up and the extension of a path.
#pragma once

#include <string>

// 1 unless the thread's language is Japanese; set once by the engine. Only
// StrDlm with the delimiter 0xFF reads it.
extern int g_bNotJapanese;
// The character set whose code page is the process's multibyte code page:
// 0 (Windows-1252) unless changed; StrDlm takes lead bytes from it.
extern unsigned char g_CurrentCharset;

// The folder part of path, with its trailing '/' (no file name, no
// extension); empty when path names no folder. Whole paths are kept.
void SetDirName(std::string &dir, const char *path);

// Cuts the first field off the list p in place: t receives its start, the
// result points just past the field's delimiter, or at the terminator when
// the list ends. Inside double quotes nothing ends a field, and a field
// given in quotes comes out without them. With delim 0xFF any of blank,
// '/', ',', ';' and '.' ends a field.
char *StrDlm(char *&t, char *p, char delim);
char *StrDlm(char *&t, char *p); // delimiter ','

char *SkipSpace(char *s);     // first character that is neither blank nor tab
char *StrDupe(const char *s); // copy, freed with delete[]

void LimitInt(int *v, int lo, int hi); // hi wins when lo > hi
void LimitDbl(double *v, double lo, double hi);

// Index of the first of at most n entries equal to s (case counts); the
// search also ends at a null entry. -1 when none matches.
int FindStringTableStrictly(const char *const *table, const char *s, int n);

// The text after the last '.' of path (a '.' at its first position does not
// count); an empty text when there is none.
const char *GetEXT(const char *path);

// Gives waiting work a turn during long jobs; nothing to do here.
void OnWave();
