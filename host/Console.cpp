#include "Console.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "HostText.h"
#include "text/Utf8.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

constexpr int DEFAULT_WIDTH = 80;
constexpr int INTERRUPT_EXIT_STATUS = 130;
constexpr int READER_LEFT_EXIT_STATUS = 141;

volatile unsigned char* g_pbCancel = nullptr;
volatile std::sig_atomic_t g_nInterrupts = 0;

// The message a second Ctrl-C leaves, ready before it comes: the handler may
// only write bytes. Its length is set last, so that the handler never takes
// a text half written.
char g_szInHandMessage[4096];
volatile std::sig_atomic_t g_nInHandLength = 0;

void WriteError(const char* pText, size_t nLength) {
#ifdef _WIN32
  (void)!_write(2, pText, static_cast<unsigned>(nLength));
#else
  (void)!write(STDERR_FILENO, pText, nLength);
#endif
}

// How long a second Ctrl-C waits for the plug-in's next callback, which
// cuts the file in hand and gives back its room, before the program ends
// at once (the plug-in may be blocked writing into a pipe).
constexpr unsigned CUT_WAIT_SECONDS = 1;

[[noreturn]] void EndAtOnce() {
  WriteError("\n", 1);
  WriteError(g_szInHandMessage, static_cast<size_t>(g_nInHandLength));
  _exit(INTERRUPT_EXIT_STATUS);
}

#ifndef _WIN32
extern "C" void OnCutWaitOver(int) { EndAtOnce(); }
#endif

extern "C" void OnInterrupt(int) {
  if (g_nInterrupts > 0) {
    g_nInterrupts = 2;
#ifdef _WIN32
    // The handler runs on a thread of its own: the main one ends the
    // program once the plug-in has cut the file.
    Sleep(CUT_WAIT_SECONDS * 1000);
    EndAtOnce();
#else
    alarm(CUT_WAIT_SECONDS);
    return;
#endif
  }
  g_nInterrupts = 1;
  // A byte store is atomic on every target; the plug-in reads it at its next check.
  if (g_pbCancel) *g_pbCancel = 1;
#ifdef _WIN32
  std::signal(SIGINT, OnInterrupt);
#endif
}

}  // namespace

bool WasInterrupted() { return g_nInterrupts != 0; }

bool StopAtOnceAsked() { return g_nInterrupts > 1; }

void EndStoppedAtOnce() { EndAtOnce(); }

void NoteFileInHand(const std::string& path) {
  g_nInHandLength = 0;
  if (path.empty()) return;
  const std::string message = "torva: stopped at once; " + path + " is incomplete\n";
  if (message.size() > sizeof g_szInHandMessage) return;
  std::memcpy(g_szInHandMessage, message.data(), message.size());
  g_nInHandLength = static_cast<std::sig_atomic_t>(message.size());
}

#ifdef _WIN32

namespace {

HANDLE HandleOf(std::FILE* pStream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pStream))); }

// Past the C runtime, whose text mode writes a device such as NUL a few
// bytes at a time (under Wine one call a line): lines end in CR LF as its
// text mode ends them, in one write.
bool WriteLines(HANDLE hStream, const char* pText, size_t nLength) {
  std::string lines;
  lines.reserve(nLength + nLength / 32);
  for (size_t i = 0; i < nLength; ++i) {
    if (pText[i] == '\n') lines += '\r';
    lines += pText[i];
  }
  for (size_t nDone = 0; nDone < lines.size();) {
    DWORD nWritten = 0;
    const auto nChunk = static_cast<DWORD>(std::min<size_t>(lines.size() - nDone, 1u << 20));
    if (!WriteFile(hStream, lines.data() + nDone, nChunk, &nWritten, nullptr) || nWritten == 0) return false;
    nDone += nWritten;
  }
  return true;
}

}  // namespace

bool IsTerminal(std::FILE* pStream) {
  DWORD nMode = 0;
  return GetConsoleMode(HandleOf(pStream), &nMode) != 0;
}

bool WriteText(std::FILE* pStream, const char* pText, size_t nLength, bool bUtf8) {
  // What the stream holds goes first, in its order.
  std::fflush(pStream);
  if (!IsTerminal(pStream)) return WriteLines(HandleOf(pStream), pText, nLength);
  const std::wstring wide = HostTextToWide(pText, nLength, bUtf8);
  for (size_t nDone = 0; nDone < wide.size();) {
    DWORD nWritten = 0;
    size_t nChunk = std::min<size_t>(wide.size() - nDone, 16384);
    // A surrogate pair stays whole.
    if (nDone + nChunk < wide.size() && IsHighSurrogate(wide[nDone + nChunk - 1])) --nChunk;
    if (!WriteConsoleW(HandleOf(pStream), wide.data() + nDone, static_cast<DWORD>(nChunk), &nWritten, nullptr) ||
        nWritten == 0)
      return false;
    nDone += nWritten;
  }
  return true;
}

// The C runtime takes some of the pipe's errors for EPIPE and some (Wine's
// ERROR_PIPE_NOT_CONNECTED) for EINVAL.
bool ReaderHasLeft() {
  const DWORD nError = GetLastError();
  return errno == EPIPE || nError == ERROR_BROKEN_PIPE || nError == ERROR_NO_DATA || nError == ERROR_PIPE_NOT_CONNECTED;
}

// The status a POSIX shell shows for a program that its pipe's signal ended.
void EndAsTheReaderLeft() { _exit(READER_LEFT_EXIT_STATUS); }

int TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return DEFAULT_WIDTH;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string SystemMessage(int32_t nCode) {
  char buffer[512] = {};
  DWORD nLength = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(nCode), 0, buffer, sizeof buffer, nullptr);
  while (nLength > 0 && (buffer[nLength - 1] == '\n' || buffer[nLength - 1] == '\r' || buffer[nLength - 1] == '.'))
    --nLength;
  return nLength ? std::string(buffer, nLength) : "error " + std::to_string(nCode);
}

void InstallInterruptHandler(volatile unsigned char* pbCancel) {
  g_pbCancel = pbCancel;
  std::signal(SIGINT, OnInterrupt);
}

#else

bool IsTerminal(std::FILE* pStream) { return isatty(fileno(pStream)) != 0; }

bool WriteText(std::FILE* pStream, const char* pText, size_t nLength, bool) {
  return std::fwrite(pText, 1, nLength, pStream) == nLength;
}

bool ReaderHasLeft() { return errno == EPIPE; }

// Only reached where the signal was ignored when the program started.
void EndAsTheReaderLeft() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  _exit(READER_LEFT_EXIT_STATUS);
}

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return DEFAULT_WIDTH;
  return size.ws_col;
}

std::string SystemMessage(int32_t nCode) { return std::strerror(nCode); }

void InstallInterruptHandler(volatile unsigned char* pbCancel) {
  g_pbCancel = pbCancel;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting question ends on Ctrl-C
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnCutWaitOver;
  sigaction(SIGALRM, &action, nullptr);
}

#endif
