// What the host needs from the console and the system: terminal tests,
// the width for the progress bar, error texts and Ctrl-C.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// On Windows a console, as GetConsoleMode has it: the C runtime's test says
// yes for every character device, NUL included.
bool IsTerminal(std::FILE* pStream);

// Writes host text (UTF-8 with bUtf8) to a stream: to a Windows console as
// its 16-bit characters, so that it shows whatever the console's code page;
// elsewhere as it stands. False when the write failed.
bool WriteText(std::FILE* pStream, const char* pText, size_t nLength, bool bUtf8 = false);
inline bool WriteText(std::FILE* pStream, const std::string& text) {
  return WriteText(pStream, text.data(), text.size());
}

// Whether the write to standard output that just failed found its reader
// gone (a pipe closed at the other end).
bool ReaderHasLeft();
// Ends the program without a word once the reader of standard output has
// gone (a pager quit), as a POSIX pipe's signal does.
[[noreturn]] void EndAsTheReaderLeft();

// Columns of the terminal behind standard error, or 80 when unknown.
int TerminalWidth();

// The system's message for an error code as the plug-in reports it for a
// file that cannot be created (errno here, GetLastError on Windows).
std::string SystemMessage(int32_t nCode);

// Ctrl-C: the first sets *pbCancel, a second asks to stop at once: the
// plug-in's next callback is answered with a stop, which cuts the file in
// hand; should none come within a second, the program exits with status
// 130 by itself. Reads of standard input are interrupted rather than
// resumed.
void InstallInterruptHandler(volatile unsigned char* pbCancel);
bool WasInterrupted();
bool StopAtOnceAsked();
// After the extraction the second Ctrl-C cut: names the file in hand and
// exits with status 130.
[[noreturn]] void EndStoppedAtOnce();
// The file being written, named by a second Ctrl-C as incomplete; empty
// between files.
void NoteFileInHand(const std::string& path);
