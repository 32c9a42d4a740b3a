// The question about an existing file, asked on the terminal.
#pragma once

#include <cstdint>
#include <string>

// END: standard input ended; INTERRUPTED: Ctrl-C came during the question.
enum class EReply { YES, NO, ALL, NONE, QUIT, END, INTERRUPTED };

// What the question shows of a file: its size and modification time.
struct CFileFacts {
  bool m_bKnown = false;
  uint64_t m_nSize = 0;
  bool m_bSizeAtLeast = false;  // a file of 4 GiB or more, as its record says
  bool m_bTimeKnown = false;
  int64_t m_nTime = 0;  // seconds since 1970 UTC
};

// Whether a question can be asked: standard input is a terminal, and the
// question has one to go to: standard error, or when that is redirected
// the terminal itself (/dev/tty, CONOUT$).
bool CanAsk();

// Shows the file on disk and the one from the image, then asks "Overwrite
// PATH? [y]es, [n]o, [A]ll, [N]one, [q]uit" on the terminal until the
// answer on standard input is one of those.
EReply AskOverwrite(const std::string& path, const CFileFacts& existing, const CFileFacts& incoming);
