// Shell-style patterns for paths inside the image.
#pragma once

#include <string>

// True when the argument has '*', '?' or '[' and is taken as a pattern.
bool IsPattern(const std::string& argument);

// Matches one path component (no '/') against one component of a pattern:
// '*' any characters, '?' one character, '[abc]', '[a-z]' one of a set,
// '[!abc]' or '[^abc]' one outside it; an unclosed '[' stands for itself.
// The pattern comes decoded (DecodeLocaleText), once for all the names it
// is matched against; the name is text of the locale's character set.
// They are matched character by character.
bool MatchComponent(const std::u32string& pattern, const std::string& name);
