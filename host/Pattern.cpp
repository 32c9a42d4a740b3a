#include "Pattern.h"

#include "LocaleText.h"

namespace {

using Text = std::u32string;

// Matches the set that opens at pattern[nOpen] ('[') against c. Returns the
// index after its ']', or 0 when the set is not closed.
size_t MatchSet(const Text& pattern, size_t nOpen, char32_t c, bool& bMatched) {
  size_t i = nOpen + 1;
  const bool bNegated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (bNegated) ++i;
  bool bIn = false;
  // A ']' right after the opening stands for itself.
  for (bool bFirst = true; i < pattern.size() && (bFirst || pattern[i] != ']'); bFirst = false) {
    const char32_t low = pattern[i];
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      bIn = bIn || (low <= c && c <= pattern[i + 2]);
      i += 3;
    } else {
      bIn = bIn || low == c;
      ++i;
    }
  }
  if (i >= pattern.size()) return 0;
  bMatched = bIn != bNegated;
  return i + 1;
}

// Iterative matching with one point to come back to: the last '*' and
// where its run of characters ends so far.
bool Match(const Text& pattern, const Text& name) {
  size_t p = 0, n = 0;
  size_t nStarP = Text::npos, nStarN = 0;
  while (n < name.size()) {
    bool bStep = false;
    size_t nNextP = p + 1;
    if (p < pattern.size()) {
      const char32_t c = pattern[p];
      if (c == '*') {
        nStarP = p++;
        nStarN = n;
        continue;
      }
      if (c == '?') {
        bStep = true;
      } else if (c == '[') {
        bool bMatched = false;
        const size_t nAfter = MatchSet(pattern, p, name[n], bMatched);
        if (nAfter) {
          bStep = bMatched;
          nNextP = nAfter;
        } else {
          bStep = name[n] == '[';
        }
      } else {
        bStep = c == name[n];
      }
    }
    if (bStep) {
      p = nNextP;
      ++n;
    } else if (nStarP != Text::npos) {
      p = nStarP + 1;
      n = ++nStarN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool IsPattern(const std::string& argument) { return argument.find_first_of("*?[") != std::string::npos; }

bool MatchComponent(const std::u32string& pattern, const std::string& name) {
  return Match(pattern, DecodeLocaleText(name));
}
