// The locale the plug-in runs in. The plug-in gives names in the character
// set of its thread's locale, so in a locale whose set lacks a name's
// characters (the "C" locale of cron jobs and containers, an 8-bit one)
// two names would read as one and a name could not be typed. On POSIX the
// host therefore runs it, on its own thread, in the user's locale with a
// UTF-8 character set, and turns text between that set and the user's at
// the edges: what the user types, what the terminal shows. JSON is UTF-8
// either way. Windows keeps the code pages as they are.
#pragma once

#include <string>

// After setlocale(LC_ALL, ""): where the user's character set is no UTF-8
// and the system has a UTF-8 locale, the thread takes it for its character
// set (and, where the user's language has one, its collation). Otherwise
// nothing changes.
void EnterPlugInLocale();

// Text in the plug-in's character set (names; messages may mix in bytes of
// the user's own, which pass as they are) as the user's terminal shows it:
// a character the user's set lacks becomes '?'. The "C" locale, which has
// no characters beyond ASCII, gets the bytes as they stand.
std::string ToUserText(const std::string& text);

// Text the user gave (a path inside the image, a pattern) in the plug-in's
// character set.
std::string FromUserText(const std::string& text);
