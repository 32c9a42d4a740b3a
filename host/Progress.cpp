#include "Progress.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Console.h"
#include "ItemText.h"

namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);
constexpr size_t BAR_CELLS = 24;
constexpr size_t MIN_BAR_CELLS = 5;
constexpr size_t MIN_NAME_LENGTH = 4;
constexpr char SEPARATOR[] = "  ";

std::string ClockText(double seconds) {
  const auto nSeconds = static_cast<unsigned long>(seconds + 0.5);
  char text[32];
  if (nSeconds >= 3600)
    std::snprintf(text, sizeof text, "%lu:%02lu:%02lu", nSeconds / 3600, nSeconds / 60 % 60, nSeconds % 60);
  else
    std::snprintf(text, sizeof text, "%lu:%02lu", nSeconds / 60, nSeconds % 60);
  return text;
}

// "[=========>          ]" in nCells cells between the brackets.
std::string Bar(double fraction, size_t nCells) {
  const auto nFilled = static_cast<size_t>(fraction * static_cast<double>(nCells));
  return "[" + std::string(nFilled, '=') + (nFilled < nCells ? ">" : "") +
         std::string(nCells > nFilled + 1 ? nCells - nFilled - 1 : 0, ' ') + "]";
}

// Cuts before a character, not inside a multi-byte one.
void CutText(std::string& text, size_t nWidth) {
  if (text.size() <= nWidth) return;
  size_t nCut = nWidth;
  while (nCut > 0 && (static_cast<unsigned char>(text[nCut]) & 0xC0) == 0x80) --nCut;
  text.resize(nCut);
}

}  // namespace

CProgress::CProgress(bool bBar, bool bVerbose, uint64_t nTotalFiles, uint64_t nTotalBytes)
    : m_bBar(bBar),
      m_bVerbose(bVerbose),
      m_nTotalFiles(nTotalFiles),
      m_nTotalBytes(nTotalBytes),
      m_start(Clock::now()),
      m_lastDraw(m_start) {}

void CProgress::BeginFile(const char* pszName) {
  m_nCurrentDone = 0;
  if (!m_bBar) return;
  m_currentName = Printable(pszName);
  Draw(false);
}

void CProgress::FileBytes(uint64_t nDone) {
  m_nCurrentDone = nDone;
  // A file of 8 GiB or more is larger than the total could tell.
  if (m_nBytesBefore + nDone > m_nTotalBytes) m_nTotalBytes = m_nBytesBefore + nDone;
  if (m_bBar) Draw(false);
}

void CProgress::EndFile(bool bWhole, const std::string& path) {
  ++m_nFilesHandled;
  m_nBytesBefore += m_nCurrentDone;
  m_nCurrentDone = 0;
  m_currentName.clear();
  if (!bWhole) return;
  ++m_nFilesWritten;
  if (!m_bVerbose) return;
  // The line goes above the bar, which is drawn again below it.
  const bool bRedraw = m_bDrawn;
  Clear();
  WriteText(stdout, Printable(path) + "\n");
  if (!bRedraw) return;
  std::fflush(stdout);
  Draw(true);
}

void CProgress::SkipFile(uint64_t nSize) {
  ++m_nFilesHandled;
  m_nBytesBefore += nSize;
  m_nBytesSkipped += nSize;
  if (m_bBar) Draw(false);
}

void CProgress::Clear() {
  if (!m_bDrawn) return;
  WriteText(stderr, "\r" + std::string(static_cast<size_t>(std::max(TerminalWidth() - 1, 0)), ' ') + "\r");
  m_bDrawn = false;
}

void CProgress::Message(const std::string& line) {
  Clear();
  WriteText(stderr, "torva: " + Printable(line) + "\n");
}

void CProgress::Finish(const std::string& destination, const std::string& summary) {
  m_currentName.clear();
  if (m_bBar) {
    Draw(true);
    WriteText(stderr, "\n");
    m_bDrawn = false;
  }
  if (m_bBar || m_bVerbose) {
    const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    std::fflush(stdout);
    WriteText(stderr, "torva: " + Counted(m_nFilesWritten, "file") + " written into " + destination + " in " +
                          ClockText(seconds) + summary + "\n");
  }
}

void CProgress::Draw(bool bForce) {
  const Clock::time_point now = Clock::now();
  if (!bForce && now - m_lastDraw < REDRAW_INTERVAL) return;
  m_lastDraw = now;
  // The last column stays free: a line that fills it wraps on some terminals.
  const int nColumns = TerminalWidth();
  const std::string line = BarLine(nColumns > 1 ? static_cast<size_t>(nColumns - 1) : 1);
  WriteText(stderr, "\r" + line);
  std::fflush(stderr);
  m_bDrawn = true;
}

// [=========>          ]  45%  1.2 MiB/2.6 MiB  12/50 files  0:31 left  4.1 MiB/s  name
// In a narrow terminal the fields go from the right (the name first), then
// the bar shrinks and goes, so that the line never wraps.
std::string CProgress::BarLine(size_t nWidth) const {
  const uint64_t nDone = m_nBytesBefore + m_nCurrentDone;
  const double fraction = m_nTotalBytes ? std::min(1.0, static_cast<double>(nDone) / m_nTotalBytes)
                                        : (m_nTotalFiles ? std::min(1.0, 1.0 * m_nFilesHandled / m_nTotalFiles) : 1);
  const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
  const double rate = seconds > 0 ? (nDone - m_nBytesSkipped) / seconds : 0;
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
  std::vector<std::string> fields = {
      percent,
      HumanSize(nDone) + "/" + HumanSize(m_nTotalBytes),
      std::to_string(m_nFilesHandled) + "/" + Counted(m_nTotalFiles, "file"),
      (rate > 0 ? ClockText((m_nTotalBytes > nDone ? m_nTotalBytes - nDone : 0) / rate) : "-:--") + " left",
      HumanSize(static_cast<uint64_t>(rate)) + "/s",
  };
  auto joined = [&] {
    std::string text;
    for (const std::string& field : fields) text += (text.empty() ? "" : SEPARATOR) + field;
    return text;
  };
  std::string numbers = joined();
  while (fields.size() > 1 && numbers.size() + BAR_CELLS + 2 + 1 > nWidth) {
    fields.pop_back();
    numbers = joined();
  }
  const size_t nRoom = nWidth > numbers.size() + 3 ? nWidth - numbers.size() - 3 : 0;  // brackets and a space
  std::string line = nRoom >= MIN_BAR_CELLS ? Bar(fraction, std::min(nRoom, BAR_CELLS)) + " " + numbers : numbers;
  if (line.size() + sizeof SEPARATOR - 1 + MIN_NAME_LENGTH <= nWidth && !m_currentName.empty())
    line += SEPARATOR + m_currentName;
  CutText(line, nWidth);
  line.resize(nWidth, ' ');
  return line;
}
