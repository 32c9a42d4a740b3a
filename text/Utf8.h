// UTF-8 and UTF-16, one character at a time and whole names, for the
// plug-in and the reference host alike: the host compiles this file into
// itself rather than reach into the plug-in beyond its exports.
#pragma once

#include <cstddef>
#include <string>

// Appends c in UTF-8, in one to four bytes. Surrogate values are encoded as
// they stand, in three bytes, so that names keeping them round-trip.
void AppendUtf8(std::string& out, char32_t c);

// The character whose UTF-8 begins at pText, at most nLeft bytes, and in
// *pnLength its length: a lead byte below 0x80, or 0xC2 to 0xF4 followed by
// its trail bytes. The value is taken as the bytes give it, so the
// surrogates AppendUtf8 writes come back; IsStrictUtf8 tells the forms
// that no other encoder makes. A byte that begins no character, or one the
// text cuts short, gives *pnLength 0 and comes back as itself.
char32_t DecodeUtf8(const char* pText, size_t nLeft, size_t* pnLength);
// Whether a character DecodeUtf8 read in nLength bytes is in the shortest
// form and a Unicode scalar value (no surrogate, nothing beyond U+10FFFF).
bool IsStrictUtf8(char32_t c, size_t nLength);

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }

// The character at p, nLeft units at most, and in *pnUnits its units: two
// for a surrogate pair, else one, an unpaired surrogate standing for
// itself. nLeft is at least 1.
char32_t DecodeUtf16(const char16_t* p, size_t nLeft, size_t* pnUnits);
// Writes c as one unit, or as a surrogate pair beyond U+FFFF; returns the
// units written.
size_t EncodeUtf16(char32_t c, char16_t pOut[2]);

// UTF-8 and UTF-16 of names kept without loss. Unpaired surrogates pass
// through as three-byte sequences, so every 16-bit name round-trips.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
