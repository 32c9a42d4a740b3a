#include "Prompt.h"

#include <cstdio>
#include <cstring>

#include "Console.h"
#include "ItemText.h"
#include "RecordedTime.h"

namespace {

// The first letter decides; n and N differ, as do a lone "y" and "A".
bool ParseReply(const char* pszLine, EReply& reply) {
  while (*pszLine == ' ' || *pszLine == '\t') ++pszLine;
  switch (*pszLine) {
    case 'y':
    case 'Y': reply = EReply::YES; return true;
    case 'n': reply = EReply::NO; return true;
    case 'a':
    case 'A': reply = EReply::ALL; return true;
    case 'N': reply = EReply::NONE; return true;
    case 'q':
    case 'Q': reply = EReply::QUIT; return true;
    default: return false;
  }
}

// "5000 bytes, modified 2024-05-01 14:30:00"
std::string FactsText(const CFileFacts& facts) {
  if (!facts.m_bKnown) return "cannot be read";
  std::string text = facts.m_bSizeAtLeast ? "4 GiB or more" : Counted(facts.m_nSize, "byte");
  if (facts.m_bTimeKnown) text += ", modified " + LocalTimeText(facts.m_nTime);
  return text;
}

#ifdef _WIN32
constexpr char TERMINAL[] = "CONOUT$";
#else
constexpr char TERMINAL[] = "/dev/tty";
#endif

// Opened once, on the first question, and left to the program's end.
std::FILE* QuestionStream() {
  static std::FILE* const pStream = IsTerminal(stderr) ? stderr : std::fopen(TERMINAL, "w");
  return pStream;
}

}  // namespace

bool CanAsk() { return IsTerminal(stdin) && QuestionStream() != nullptr; }

EReply AskOverwrite(const std::string& path, const CFileFacts& existing, const CFileFacts& incoming) {
  const std::string shown = Printable(path);
  std::FILE* pOut = QuestionStream();
  WriteText(pOut, shown + " exists already.\n  on disk:    " + FactsText(existing) +
                      "\n  from image: " + FactsText(incoming) + "\n");
  char line[256];
  for (;;) {
    WriteText(pOut, "Overwrite " + shown + "? [y]es, [n]o, [A]ll, [N]one, [q]uit ");
    std::fflush(pOut);
    if (!std::fgets(line, sizeof line, stdin)) {
      WriteText(pOut, "\n");
      return WasInterrupted() ? EReply::INTERRUPTED : EReply::END;
    }
    EReply reply;
    if (ParseReply(line, reply)) return reply;
  }
}
