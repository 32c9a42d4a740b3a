// Windows: host text is in the ANSI code page, which the program's manifest
// asks to be UTF-8 (Windows 10 1903 and later, and Wine, honour it; older
// systems keep the legacy code page). The plug-in speaks the same code page,
// so names and paths pass through unchanged either way.
#pragma once

#ifdef _WIN32

#include <cstddef>
#include <string>

// Without best-fit mapping: a character the code page lacks becomes its
// default character and clears *pbExact.
std::string WideToHostText(const std::wstring& wide, bool* pbExact);

// The characters of nLength bytes of host text, or of UTF-8 with bUtf8.
std::wstring HostTextToWide(const char* pText, size_t nLength, bool bUtf8 = false);

#endif
