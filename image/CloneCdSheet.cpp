#include "image/CloneCdSheet.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <vector>

#include "image/SheetFiles.h"
#include "image/Sheets.h"

namespace {

constexpr uint32_t CLONECD_SECTOR_SIZE = 2352;
constexpr long long FIRST_TRACK_POINT = 1;
constexpr long long LEAD_OUT_POINT = 0xA2;
constexpr long long DATA_CONTROL_BIT = 0x04;
// Far beyond any disc, small enough that block × 2352 stays exact.
constexpr long long MAX_BLOCK = 0x7FFFFFFF;

using CSection = std::map<std::string, std::string>;
using CSections = std::map<std::string, CSection>;

struct CEntry {
  long long nSession = 1, nPoint = 0, nControl = 0, nPlba = 0;
};

std::string Trim(const std::string& text) {
  const size_t nFirst = text.find_first_not_of(" \t\r");
  if (nFirst == std::string::npos) return std::string();
  return text.substr(nFirst, text.find_last_not_of(" \t\r") - nFirst + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Decimal, or hexadecimal after "0x"; an optional minus sign. Values past
// ten digits are refused rather than wrapped.
bool ParseNumber(const std::string& text, long long* pnValue) {
  size_t i = 0;
  const bool bNegative = !text.empty() && text[0] == '-';
  if (bNegative) ++i;
  int nBase = 10;
  if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) nBase = 16, i += 2;
  if (i == text.size() || text.size() - i > 10) return false;
  long long nValue = 0;
  for (; i < text.size(); ++i) {
    const int c = std::tolower(static_cast<unsigned char>(text[i]));
    const int nDigit = std::isdigit(c) ? c - '0' : (nBase == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    if (nDigit < 0) return false;
    nValue = nValue * nBase + nDigit;
  }
  *pnValue = bNegative ? -nValue : nValue;
  return true;
}

// Sections by lower-case name, keys in lower case. A section named twice
// makes the sheet ambiguous.
bool ParseSections(const unsigned char* pBytes, size_t nSize, CSections* pSections) {
  const std::string text(reinterpret_cast<const char*>(pBytes), nSize);
  CSection* pCurrent = nullptr;
  size_t nStart = 0;
  while (nStart < text.size()) {
    size_t nEnd = text.find('\n', nStart);
    if (nEnd == std::string::npos) nEnd = text.size();
    const std::string line = Trim(text.substr(nStart, nEnd - nStart));
    nStart = nEnd + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
      if (pSections->count(name)) return false;
      pCurrent = &(*pSections)[name];
    } else if (pCurrent && line.find('=') != std::string::npos) {
      const size_t nEqual = line.find('=');
      (*pCurrent)[Lower(Trim(line.substr(0, nEqual)))] = Trim(line.substr(nEqual + 1));
    }
  }
  return true;
}

// A key's number; bRequired says whether a missing key is a fault.
bool NumberOf(const CSection& section, const char* pszKey, bool bRequired, long long* pnValue) {
  const auto it = section.find(pszKey);
  if (it == section.end()) return !bRequired;
  return ParseNumber(it->second, pnValue);
}

bool ParseEntry(const CSection& section, CEntry* pEntry) {
  return NumberOf(section, "session", false, &pEntry->nSession) && NumberOf(section, "point", true, &pEntry->nPoint) &&
         NumberOf(section, "control", false, &pEntry->nControl) && NumberOf(section, "plba", true, &pEntry->nPlba);
}

// Every [Entry n]; when [Disc] gives TocEntries, exactly that many.
bool CollectEntries(const CSections& sections, std::vector<CEntry>* pEntries) {
  long long nTocEntries = -1;
  const auto disc = sections.find("disc");
  if (disc != sections.end() && !NumberOf(disc->second, "tocentries", false, &nTocEntries)) return false;
  for (const auto& named : sections) {
    if (named.first.compare(0, 6, "entry ") != 0) continue;
    CEntry entry;
    if (!ParseEntry(named.second, &entry)) return false;
    pEntries->push_back(entry);
  }
  return nTocEntries < 0 || nTocEntries == static_cast<long long>(pEntries->size());
}

// The track's mode from its [TRACK n] section (0 audio, 1 Mode 1, 2 Mode 2);
// older sheets have none, and the entry's control bits tell data from audio.
// Indexes must not be negative nor go backwards.
bool ModeOfTrack(const CSections& sections, const CEntry& entry, int* pnMode) {
  *pnMode = (entry.nControl & DATA_CONTROL_BIT) ? TRACK_MODE1 : TRACK_AUDIO;
  const auto it = sections.find("track " + std::to_string(entry.nPoint));
  if (it == sections.end()) return true;
  long long nMode = *pnMode;
  if (!NumberOf(it->second, "mode", false, &nMode) || nMode < TRACK_AUDIO || nMode > TRACK_MODE2) return false;
  *pnMode = static_cast<int>(nMode);
  long long nPrevious = 0;
  for (int nIndex = 0; nIndex <= 99; ++nIndex) {
    long long nValue = 0;
    const auto index = it->second.find("index " + std::to_string(nIndex));
    if (index == it->second.end()) continue;
    if (!ParseNumber(index->second, &nValue) || nValue < nPrevious) return false;
    nPrevious = nValue;
  }
  return true;
}

// Where the track ends: the next track of its session, or the session's
// lead-out; the last track without a lead-out runs to the end of the file.
long long EndOfTrack(const std::vector<CEntry>& tracks, size_t i, const std::map<long long, long long>& leadOuts) {
  if (i + 1 < tracks.size() && tracks[i + 1].nSession == tracks[i].nSession) return tracks[i + 1].nPlba;
  const auto leadOut = leadOuts.find(tracks[i].nSession);
  if (leadOut != leadOuts.end()) return leadOut->second;
  return i + 1 < tracks.size() ? tracks[i + 1].nPlba : -1;
}

bool IsValidTrack(const CEntry& entry) {
  return entry.nPlba >= 0 && entry.nPlba <= MAX_BLOCK && entry.nSession >= 1 && entry.nSession <= MAX_SESSIONS;
}

SheetResult BuildTracks(const CSections& sections, const std::vector<CEntry>& entries, const std::string& imagePath,
                        CDiscLayout& out) {
  std::vector<CEntry> tracks;
  std::map<long long, long long> leadOuts;
  for (const CEntry& entry : entries) {
    if (entry.nPoint >= FIRST_TRACK_POINT && entry.nPoint <= MAX_TRACKS) tracks.push_back(entry);
    if (entry.nPoint == LEAD_OUT_POINT) leadOuts[entry.nSession] = entry.nPlba;
  }
  std::sort(tracks.begin(), tracks.end(), [](const CEntry& a, const CEntry& b) { return a.nPoint < b.nPoint; });
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (!IsValidTrack(tracks[i])) return SHEET_BROKEN;
    // Tracks follow one another on the disc in the order of their numbers.
    if (i > 0 && (tracks[i].nPoint == tracks[i - 1].nPoint || tracks[i].nPlba <= tracks[i - 1].nPlba ||
                  tracks[i].nSession < tracks[i - 1].nSession))
      return SHEET_BROKEN;
    const long long nEnd = EndOfTrack(tracks, i, leadOuts);
    if (nEnd >= 0 && (nEnd <= tracks[i].nPlba || nEnd > MAX_BLOCK)) return SHEET_BROKEN;
    CTrack track;
    if (!ModeOfTrack(sections, tracks[i], &track.nMode)) return SHEET_BROKEN;
    track.file = imagePath;
    track.nSectorSize = CLONECD_SECTOR_SIZE;
    track.nFileOffset = static_cast<uint64_t>(tracks[i].nPlba) * CLONECD_SECTOR_SIZE;
    track.nDiscAddress = static_cast<uint32_t>(tracks[i].nPlba);
    track.nBlocks = nEnd < 0 ? 0 : static_cast<uint32_t>(nEnd - tracks[i].nPlba);
    track.nSession = static_cast<int>(tracks[i].nSession);
    out.tracks.push_back(track);
  }
  return out.tracks.empty() ? SHEET_BROKEN : SHEET_OK;
}

}  // namespace

SheetResult ParseCloneCdSheet(const unsigned char* pBytes, size_t nSize, const std::string& imagePath,
                              CDiscLayout& out) {
  out.tracks.clear();
  CSections sections;
  std::vector<CEntry> entries;
  if (!ParseSections(pBytes, nSize, &sections) || !sections.count("clonecd") || !CollectEntries(sections, &entries))
    return SHEET_BROKEN;
  return BuildTracks(sections, entries, imagePath, out);
}

std::string CloneCdDataFile(const std::string& sheetPath) {
  return ResolveNamedFile(sheetPath, StemNameOf(sheetPath) + ".img");
}

SheetResult ReadCloneCdSheet(const std::string& sheetPath, const FileSizeLookup&, CDiscLayout& out) {
  std::vector<unsigned char> bytes;
  const SheetResult nResult = ReadSheetBytes(sheetPath, bytes);
  if (nResult != SHEET_OK) return nResult;
  return ParseCloneCdSheet(bytes.data(), bytes.size(), CloneCdDataFile(sheetPath), out);
}
