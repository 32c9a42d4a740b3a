// The rule for what a name of the image becomes on disk: the image's own
// name where the system takes it, else one safe form of it, the same every
// time. The plug-in names what it writes by it, and the reference host
// finds by it what the plug-in wrote.
#pragma once

#include <cstddef>
#include <string>

// Which system's naming rules apply.
enum class ENameRules {
  // Forbidden characters (<>:"|?*, the separators and control characters)
  // become '_'; a name ending in a dot or a space gets '_' after it; a
  // device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, in any
  // case, alone or before an extension) gets '_' before it.
  WINDOWS,
  // The separators '/' and '\' (and a NUL byte) become '_'.
  POSIX,
#if defined(_WIN32)
  NATIVE = WINDOWS,
#else
  NATIVE = POSIX,
#endif
};

// An empty name becomes "_" under either rules.
std::u16string SafeOutputName(const std::u16string& name, ENameRules rules = ENameRules::NATIVE);

// How a caller's text is read: the bytes of the character at pText (at
// most nLeft, at least 1), and a name's characters.
using CharacterBytesOf = size_t (*)(const char* pText, size_t nLeft);
using CharactersOf = std::u32string (*)(const std::string& text);

// The same for a name in some code page's bytes, read by characterBytes
// and, for the device names of the WINDOWS rules, by characters (unused,
// and may be null, under the POSIX ones). Every character the rule changes
// or adds is ASCII, which stands for itself where a character begins.
std::string SafeTextName(const std::string& name, ENameRules rules, CharacterBytesOf characterBytes,
                         CharactersOf characters);
// Bytes read one a character, as POSIX names are.
size_t SingleByte(const char* pText, size_t nLeft);
