// Conversion between 8-bit text in the thread's code page and 16-bit
// characters. On POSIX the code page is the character set of the thread's C
// locale (LC_CTYPE); the "C" locale reads and writes bytes as Latin-1 so that
// every name round-trips.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Decodes nLength bytes into at most nCapacity 16-bit characters (characters
// beyond U+FFFF as surrogate pairs, never split); returns how many were
// written. A byte sequence the code page does not know becomes U+FFFD; one
// cut short by the end of the text is dropped.
size_t AnsiToWide(const char* pText, size_t nLength, char16_t* pOut, size_t nCapacity);

// Encodes a NUL-terminated 16-bit text; a character the code page lacks
// (an unpaired surrogate included) becomes '?'. Stops before the first
// character that would take the text beyond nMaxBytes, so a cut text always
// ends on a character boundary.
std::string WideToAnsi(const char16_t* pText, size_t nMaxBytes = static_cast<size_t>(-1));

// How the thread's code page writes characters as bytes, so that a name
// written in it is read back alike once the thread has another.
enum class ECodePage {
  UTF8,
  // Each byte one character of that value: ISO-8859-1, and the "C" locale
  // (see above).
  LATIN1,
  // Any other set of a POSIX locale: what it writes may read otherwise later.
  OTHER,
  // Windows' code pages, which a process keeps.
  ANSI,
};
ECodePage CurrentCodePage();

}  // namespace platform
