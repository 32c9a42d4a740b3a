// The rule for what a name of the image becomes on disk: the image's own
// name where the system takes it, else one safe form of it, the same every
// time. The plug-in names what it writes by it, and the reference host
// finds by it what the plug-in wrote.
#pragma once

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

// What replaces a forbidden character, and marks a name's end or start; an
// empty name becomes this mark alone.
constexpr char SAFE_NAME_MARK = '_';

// The safe form of a name in 16-bit characters.
std::u16string SafeOutputName(const std::u16string& name, ENameRules rules = ENameRules::NATIVE);

// The rule's parts, for text held otherwise (the bytes of a name, a code
// page's text) by a caller that walks it character by character. Every
// forbidden character and every mark is ASCII.
// Whether the character c becomes SAFE_NAME_MARK.
bool IsForbiddenInName(char32_t c, ENameRules rules);
// Whether a name whose last character is c gets SAFE_NAME_MARK after it.
bool NeedsClosingMark(char32_t c, ENameRules rules);
// Whether a name of these characters gets SAFE_NAME_MARK before it.
bool NeedsOpeningMark(const std::u32string& name, ENameRules rules);
