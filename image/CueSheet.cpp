// Cue sheets. Tracks lie in their files at their INDEX 01; the disc address
// of a track counts the frames of the files before its own, its frames into
// its own file, every PREGAP up to it and every earlier POSTGAP.
#include "image/CueSheet.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "image/Sheets.h"

namespace {

constexpr uint32_t FRAMES_PER_SECOND = 75;
constexpr uint32_t SECONDS_PER_MINUTE = 60;
// Disc addresses beyond this are no CD's, whatever the files hold.
constexpr uint64_t MAX_DISC_FRAMES = 0x7FFFFFFF;
constexpr uint32_t AUDIO_SECTOR_SIZE = 2352;

struct CCueIndex {
  int nNumber;
  uint32_t nFrame;
};

struct CCueTrack {
  int nMode = TRACK_AUDIO;
  uint32_t nSectorSize = AUDIO_SECTOR_SIZE;
  int nSession = 1;
  uint32_t nPregap = 0;
  uint32_t nPostgap = 0;
  std::vector<CCueIndex> indexes;
};

struct CCueFile {
  std::string path;
  // BINARY files hold data; the others (MOTOROLA, WAVE, AIFF, MP3) audio.
  bool bBinary = false;
  std::vector<CCueTrack> tracks;
};

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Words of a line; a quoted word runs to the next quote, blanks and all.
bool SplitLine(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
    } else if (line[i] == '"') {
      const size_t nClose = line.find('"', i + 1);
      if (nClose == std::string::npos) return false;
      words.push_back(line.substr(i + 1, nClose - i - 1));
      i = nClose + 1;
    } else {
      size_t nEnd = i;
      while (nEnd < line.size() && !IsBlank(line[nEnd])) ++nEnd;
      words.push_back(line.substr(i, nEnd - i));
      i = nEnd;
    }
  }
  return true;
}

bool ParseNumber(const std::string& text, size_t nMaxDigits, uint32_t& nValue) {
  if (text.empty() || text.size() > nMaxDigits) return false;
  nValue = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    nValue = nValue * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

// mm:ss:ff, minutes of up to three digits.
bool ParseTime(const std::string& text, uint32_t& nFrames) {
  const size_t nFirst = text.find(':');
  const size_t nSecond = nFirst == std::string::npos ? nFirst : text.find(':', nFirst + 1);
  if (nSecond == std::string::npos) return false;
  uint32_t nMinutes = 0, nSeconds = 0, nFrame = 0;
  if (!ParseNumber(text.substr(0, nFirst), 3, nMinutes) ||
      !ParseNumber(text.substr(nFirst + 1, nSecond - nFirst - 1), 2, nSeconds) ||
      !ParseNumber(text.substr(nSecond + 1), 2, nFrame) || nSeconds >= SECONDS_PER_MINUTE ||
      nFrame >= FRAMES_PER_SECOND)
    return false;
  nFrames = (nMinutes * SECONDS_PER_MINUTE + nSeconds) * FRAMES_PER_SECOND + nFrame;
  return true;
}

struct CModeName {
  const char* pszName;
  int nMode;
  uint32_t nSectorSize;
};

constexpr CModeName MODES[] = {
    {"AUDIO", TRACK_AUDIO, 2352},      {"MODE1/2048", TRACK_MODE1, 2048}, {"MODE1/2352", TRACK_MODE1, 2352},
    {"MODE2/2336", TRACK_MODE2, 2336}, {"MODE2/2352", TRACK_MODE2, 2352}, {"CDI/2336", TRACK_MODE2, 2336},
    {"CDI/2352", TRACK_MODE2, 2352},
};

// CDG and every mode not listed above make the sheet broken.
bool ParseMode(const std::string& word, CCueTrack& track) {
  const std::string mode = Upper(word);
  for (const CModeName& row : MODES) {
    if (mode == row.pszName) {
      track.nMode = row.nMode;
      track.nSectorSize = row.nSectorSize;
      return true;
    }
  }
  return false;
}

class CCueParser {
 public:
  CCueParser(const std::string& sheetPath, const FileSizeLookup& sizeOf) : m_sheetPath(sheetPath), m_sizeOf(sizeOf) {}

  SheetResult ParseLine(const std::vector<std::string>& words);
  SheetResult MakeLayout(CDiscLayout& out);

 private:
  SheetResult ParseFile(const std::vector<std::string>& words);
  SheetResult ParseTrack(const std::vector<std::string>& words);
  SheetResult ParseIndex(const std::vector<std::string>& words);
  SheetResult ParseGap(const std::vector<std::string>& words, bool bPregap);
  SheetResult ParseRem(const std::vector<std::string>& words);
  SheetResult LayOutFile(const CCueFile& file, CDiscLayout& out);
  CCueTrack* CurrentTrack() {
    return m_files.empty() || m_files.back().tracks.empty() ? nullptr : &m_files.back().tracks.back();
  }

  std::string m_sheetPath;
  const FileSizeLookup& m_sizeOf;
  std::vector<CCueFile> m_files;
  int m_nSession = 1;
  int m_nLastTrack = 0;
  // While laying out: frames of the files before, and the gaps so far.
  uint64_t m_nFramesBefore = 0;
  uint64_t m_nGaps = 0;
};

SheetResult CCueParser::ParseLine(const std::vector<std::string>& words) {
  if (words.empty()) return SHEET_OK;
  const std::string command = Upper(words[0]);
  if (command == "FILE") return ParseFile(words);
  if (command == "TRACK") return ParseTrack(words);
  if (command == "INDEX") return ParseIndex(words);
  if (command == "PREGAP" || command == "POSTGAP") return ParseGap(words, command == "PREGAP");
  if (command == "REM") return ParseRem(words);
  // CATALOG, TITLE, PERFORMER, FLAGS, ISRC and the like say nothing of where data lies.
  return SHEET_OK;
}

SheetResult CCueParser::ParseFile(const std::vector<std::string>& words) {
  if (words.size() != 3 || words[1].empty()) return SHEET_BROKEN;
  CCueFile file;
  file.path = ResolveNamedFile(m_sheetPath, words[1]);
  file.bBinary = Upper(words[2]) == "BINARY";
  m_files.push_back(std::move(file));
  return SHEET_OK;
}

SheetResult CCueParser::ParseTrack(const std::vector<std::string>& words) {
  uint32_t nNumber = 0;
  if (m_files.empty() || words.size() != 3 || !ParseNumber(words[1], 2, nNumber)) return SHEET_BROKEN;
  if (nNumber < 1 || nNumber > MAX_TRACKS || static_cast<int>(nNumber) <= m_nLastTrack) return SHEET_BROKEN;
  m_nLastTrack = static_cast<int>(nNumber);
  CCueTrack track;
  if (!ParseMode(words[2], track)) return SHEET_BROKEN;
  track.nSession = m_nSession;
  m_files.back().tracks.push_back(track);
  return SHEET_OK;
}

SheetResult CCueParser::ParseIndex(const std::vector<std::string>& words) {
  CCueTrack* pTrack = CurrentTrack();
  uint32_t nNumber = 0, nFrame = 0;
  if (!pTrack || words.size() != 3 || !ParseNumber(words[1], 2, nNumber) || !ParseTime(words[2], nFrame))
    return SHEET_BROKEN;
  // Index numbers rise within a track.
  if (!pTrack->indexes.empty() && static_cast<int>(nNumber) <= pTrack->indexes.back().nNumber) return SHEET_BROKEN;
  pTrack->indexes.push_back(CCueIndex{static_cast<int>(nNumber), nFrame});
  return SHEET_OK;
}

SheetResult CCueParser::ParseGap(const std::vector<std::string>& words, bool bPregap) {
  CCueTrack* pTrack = CurrentTrack();
  uint32_t nFrames = 0;
  if (!pTrack || words.size() != 2 || !ParseTime(words[1], nFrames)) return SHEET_BROKEN;
  (bPregap ? pTrack->nPregap : pTrack->nPostgap) = nFrames;
  return SHEET_OK;
}

SheetResult CCueParser::ParseRem(const std::vector<std::string>& words) {
  if (words.size() < 2 || Upper(words[1]) != "SESSION") return SHEET_OK;
  uint32_t nSession = 0;
  if (words.size() != 3 || !ParseNumber(words[2], 2, nSession) || nSession < 1 ||
      static_cast<int>(nSession) < m_nSession)
    return SHEET_BROKEN;
  m_nSession = static_cast<int>(nSession);
  return SHEET_OK;
}

// Walks the file's index points in order: the bytes between two points are
// frames of the track the first point belongs to.
SheetResult CCueParser::LayOutFile(const CCueFile& file, CDiscLayout& out) {
  uint64_t nFileSize = 0;
  if (!m_sizeOf(file.path, &nFileSize)) {
    out.unopenedFile = file.path;
    return SHEET_OPEN_FAILED;
  }
  if (file.tracks.empty()) return SHEET_BROKEN;
  uint64_t nLastFrame = 0, nLastByte = 0;
  uint32_t nOwnerSize = file.tracks.front().nSectorSize;
  // Where each track's first index point lies: the end of the track before.
  std::vector<uint64_t> firsts;
  for (const CCueTrack& track : file.tracks) {
    bool bHasStart = false;
    for (const CCueIndex& index : track.indexes) {
      if (index.nFrame < nLastFrame) return SHEET_BROKEN;
      nLastByte += (index.nFrame - nLastFrame) * nOwnerSize;
      nLastFrame = index.nFrame;
      nOwnerSize = track.nSectorSize;
      if (&index == &track.indexes.front()) firsts.push_back(nLastByte);
      if (index.nNumber == 1) {
        bHasStart = true;
        m_nGaps += track.nPregap;
        CTrack laid;
        laid.file = file.path;
        laid.nFileOffset = nLastByte;
        laid.nSectorSize = track.nSectorSize;
        laid.nMode = file.bBinary ? track.nMode : TRACK_AUDIO;
        laid.nSession = track.nSession;
        const uint64_t nDisc = m_nFramesBefore + index.nFrame + m_nGaps;
        if (nDisc > MAX_DISC_FRAMES || nLastByte > nFileSize) return SHEET_BROKEN;
        laid.nDiscAddress = static_cast<uint32_t>(nDisc);
        out.tracks.push_back(laid);
      }
    }
    if (!bHasStart) return SHEET_BROKEN;
    m_nGaps += track.nPostgap;
  }
  if (nLastByte > nFileSize) return SHEET_BROKEN;
  const size_t nFirst = out.tracks.size() - file.tracks.size();
  for (size_t i = 0; i < file.tracks.size(); ++i) {
    CTrack& laid = out.tracks[nFirst + i];
    // A track ends where the next one begins.
    const uint64_t nEnd = i + 1 < file.tracks.size() ? firsts[i + 1] : nFileSize;
    laid.nBlocks =
        static_cast<uint32_t>(std::min<uint64_t>((nEnd - laid.nFileOffset) / laid.nSectorSize, MAX_DISC_FRAMES));
  }
  m_nFramesBefore += nLastFrame + (nFileSize - nLastByte) / nOwnerSize;
  return m_nFramesBefore > MAX_DISC_FRAMES ? SHEET_BROKEN : SHEET_OK;
}

SheetResult CCueParser::MakeLayout(CDiscLayout& out) {
  out = CDiscLayout();
  if (m_files.empty()) return SHEET_BROKEN;
  for (const CCueFile& file : m_files) {
    const SheetResult nResult = LayOutFile(file, out);
    if (nResult != SHEET_OK) return nResult;
  }
  // Checked once every file is sized, so that a missing file later on is
  // told as such. A track of 0 blocks, one starting at the end of its file
  // among them, would be taken as running to the end of its file: a data
  // track makes the sheet broken, an audio one, never read, is left out.
  for (const CTrack& track : out.tracks)
    if (track.nMode != TRACK_AUDIO && track.nBlocks == 0) return SHEET_BROKEN;
  out.tracks.erase(
      std::remove_if(out.tracks.begin(), out.tracks.end(), [](const CTrack& track) { return track.nBlocks == 0; }),
      out.tracks.end());
  return SHEET_OK;
}

}  // namespace

SheetResult ParseCueSheet(const std::string& text, const std::string& sheetPath, const FileSizeLookup& sizeOf,
                          CDiscLayout& out) {
  CCueParser parser(sheetPath, sizeOf);
  size_t nStart = 0;
  // A byte order mark may open a sheet written as UTF-8.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) nStart = 3;
  std::vector<std::string> words;
  while (nStart < text.size()) {
    size_t nEnd = text.find_first_of("\r\n", nStart);
    if (nEnd == std::string::npos) nEnd = text.size();
    const std::string line = text.substr(nStart, nEnd - nStart);
    if (line.find('\0') != std::string::npos || !SplitLine(line, words)) return SHEET_BROKEN;
    const SheetResult nResult = parser.ParseLine(words);
    if (nResult != SHEET_OK) return nResult;
    nStart = nEnd + 1;
  }
  return parser.MakeLayout(out);
}

SheetResult ReadCueSheet(const std::string& path, const FileSizeLookup& sizeOf, CDiscLayout& out) {
  std::vector<unsigned char> bytes;
  const SheetResult nResult = ReadSheetBytes(path, bytes);
  if (nResult != SHEET_OK) return nResult;
  return ParseCueSheet(std::string(bytes.begin(), bytes.end()), path, sizeOf, out);
}
