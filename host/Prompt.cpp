#include "Prompt.h"

#include <cstdio>
#include <cstring>

#include "ItemText.h"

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

}  // namespace

EReply AskOverwrite(const std::string& path) {
  char line[256];
  for (;;) {
    std::fprintf(stderr, "Overwrite %s? [y]es, [n]o, [A]ll, [N]one, [q]uit ", Printable(path).c_str());
    std::fflush(stderr);
    if (!std::fgets(line, sizeof line, stdin)) {
      std::fputc('\n', stderr);
      return EReply::QUIT;
    }
    EReply reply;
    if (ParseReply(line, reply)) return reply;
  }
}
