#include "SheetKind.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "PathText.h"
#include "SheetProbe.h"
#include "image/SheetFiles.h"
#include "image/Track.h"

namespace fs = std::filesystem;

namespace {

struct CTrackKind {
  int nNumber = 0, nSession = 1, nMode = 0;  // 0 audio, 1 Mode 1, 2 Mode 2
  uint32_t nSectorSize = 0;
  std::string file;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Only a regular file is read: a FIFO would keep the host waiting for a
// writer.
bool ReadWhole(const std::string& path, std::string* pBytes) {
  std::error_code error;
  if (!fs::is_regular_file(PathOf(path), error)) return false;
  std::ifstream file(PathOf(path), std::ios::binary);
  if (!file || fs::file_size(PathOf(path)) > MAX_SHEET_BYTES) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  *pBytes = bytes.str();
  return true;
}

uint32_t Le(const std::string& s, size_t at, int nBytes) {
  uint32_t v = 0;
  for (int i = nBytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
uint64_t Be(const std::string& s, size_t at, int nBytes) {
  uint64_t v = 0;
  for (int i = 0; i < nBytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The entry of the folder named name, ignoring case when none matches.
std::string Beside(const fs::path& sheet, const std::string& name) {
  const fs::path folder = sheet.parent_path();
  if (fs::exists(folder / PathOf(name))) return name;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error))
    if (Lower(TextOf(entry.path().filename())) == Lower(name)) return TextOf(entry.path().filename());
  return name;
}

long long Number(const std::string& text) {
  try {
    return text.compare(0, 2, "0x") == 0 ? std::stoll(text.substr(2), nullptr, 16) : std::stoll(text);
  } catch (...) {
    return -1;
  }
}

std::vector<CTrackKind> CloneCdTracks(const fs::path& sheet, const std::string& text) {
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::string current, line;
  std::istringstream lines(text);
  while (std::getline(lines, line)) {
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (!line.empty() && line.front() == '[' && line.back() == ']') current = Lower(line.substr(1, line.size() - 2));
    const size_t nEqual = line.find('=');
    if (nEqual != std::string::npos) sections[current][Lower(line.substr(0, nEqual))] = line.substr(nEqual + 1);
  }
  if (!sections.count("clonecd")) return {};
  std::vector<CTrackKind> tracks;
  const std::string image = Beside(sheet, TextOf(sheet.stem()) + ".img");
  for (auto& named : sections) {
    if (named.first.compare(0, 6, "entry ") != 0) continue;
    const long long nPoint = Number(named.second["point"]);
    if (nPoint < 1 || nPoint > MAX_TRACKS) continue;
    CTrackKind track{static_cast<int>(nPoint), static_cast<int>(Number(named.second["session"])), 0, 2352, image};
    if (track.nSession < 1) track.nSession = 1;
    auto& details = sections["track " + std::to_string(nPoint)];
    track.nMode = details.count("mode") ? static_cast<int>(Number(details["mode"]))
                                        : (Number(named.second["control"]) & 4 ? 1 : 0);
    tracks.push_back(track);
  }
  std::sort(tracks.begin(), tracks.end(),
            [](const CTrackKind& a, const CTrackKind& b) { return a.nNumber < b.nNumber; });
  return tracks;
}

std::string AlcoholName(const fs::path& sheet, const std::string& bytes, size_t nBlock) {
  const size_t nNameBlock = Le(bytes, nBlock + 0x34, 4);
  if (nNameBlock + 16 > bytes.size()) return std::string();
  const size_t nName = Le(bytes, nNameBlock, 4);
  const bool bWide = bytes[nNameBlock + 4] == 1;
  std::string name;
  for (size_t at = nName; at + (bWide ? 2 : 1) <= bytes.size(); at += bWide ? 2 : 1) {
    const uint32_t c = bWide ? Le(bytes, at, 2) : static_cast<unsigned char>(bytes[at]);
    if (c == 0) break;
    name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  if (name.compare(0, 2, "*.") == 0) name = TextOf(sheet.stem()) + name.substr(1);
  return Beside(sheet, TextOf(PathOf(name).filename()));
}

std::vector<CTrackKind> AlcoholTracks(const fs::path& sheet, const std::string& bytes) {
  if (bytes.size() < 0x58 || bytes.compare(0, 16, "MEDIA DESCRIPTOR") != 0) return {};
  std::vector<CTrackKind> tracks;
  const size_t nSessions = Le(bytes, 0x14, 2), nFirstSession = Le(bytes, 0x50, 4);
  for (size_t s = 0; s < nSessions && nFirstSession + (s + 1) * 0x18 <= bytes.size(); ++s) {
    const size_t nSession = nFirstSession + s * 0x18;
    const size_t nBlocks = static_cast<unsigned char>(bytes[nSession + 0x0A]), nFirst = Le(bytes, nSession + 0x14, 4);
    for (size_t b = 0; b < nBlocks && nFirst + (b + 1) * 0x50 <= bytes.size(); ++b) {
      const size_t nBlock = nFirst + b * 0x50;
      const int nPoint = static_cast<unsigned char>(bytes[nBlock + 4]);
      if (nPoint < 1 || nPoint > MAX_TRACKS) continue;
      const int nLow = bytes[nBlock] & 0x0F;
      CTrackKind track{nPoint, static_cast<int>(Le(bytes, nSession + 8, 2)), 0, Le(bytes, nBlock + 0x10, 2),
                       AlcoholName(sheet, bytes, nBlock)};
      track.nMode = nLow == 1 || nLow == 9 ? 0 : nLow == 2 || nLow == 0xA ? 1 : 2;
      tracks.push_back(track);
    }
  }
  return tracks;
}

// Sector size and mode of a Nero mode code.
bool NeroMode(unsigned nCode, uint32_t* pnSize, int* pnMode) {
  static const std::map<unsigned, std::pair<uint32_t, int>> MODES = {
      {0x00, {2048, 1}}, {0x02, {2048, 1}}, {0x03, {2336, 2}}, {0x05, {2352, 1}}, {0x06, {2352, 2}},
      {0x07, {2352, 0}}, {0x0F, {2448, 1}}, {0x10, {2448, 0}}, {0x11, {2448, 2}}};
  const auto it = MODES.find(nCode);
  if (it == MODES.end()) return false;
  *pnSize = it->second.first;
  *pnMode = it->second.second;
  return true;
}

void NeroChunkTracks(const std::string& id, const std::string& data, const std::string& file,
                     std::vector<CTrackKind>* pTracks) {
  if ((id == "DAOI" || id == "DAOX") && data.size() >= 22) {
    const size_t nEntry = id == "DAOX" ? 42 : 30;
    const int nFirst = static_cast<unsigned char>(data[20]), nLast = static_cast<unsigned char>(data[21]);
    for (int n = nFirst; n <= nLast && 22 + (n - nFirst + 1) * nEntry <= data.size(); ++n) {
      const size_t at = 22 + (n - nFirst) * nEntry;
      CTrackKind track{n, 1, 0, 0, file};
      uint32_t nImplied = 0;
      NeroMode(static_cast<unsigned char>(data[at + 14]), &nImplied, &track.nMode);
      track.nSectorSize = static_cast<uint32_t>(Be(data, at + 12, 2));
      pTracks->push_back(track);
    }
  }
  if (id == "ETNF" || id == "ETN2") {
    const size_t nEntry = id == "ETN2" ? 32 : 20, nMode = id == "ETN2" ? 16 : 8;
    for (size_t at = 0; at + nEntry <= data.size(); at += nEntry) {
      CTrackKind track{static_cast<int>(pTracks->size() + 1), 1, 0, 0, file};
      NeroMode(static_cast<unsigned>(Be(data, at + nMode, 4)), &track.nSectorSize, &track.nMode);
      pTracks->push_back(track);
    }
  }
}

std::vector<CTrackKind> NeroTracks(const fs::path& path, std::string* pVersion) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return {};
  std::ifstream file(path, std::ios::binary);
  const uint64_t nSize = fs::file_size(path);
  if (!file || nSize < 12) return {};
  std::string tail(12, '\0');
  file.seekg(static_cast<std::streamoff>(nSize - 12));
  file.read(&tail[0], 12);
  uint64_t nChain = 0, nFooter = 0;
  if (tail.compare(0, 4, "NER5") == 0) nChain = Be(tail, 4, 8), nFooter = 12, *pVersion = "2";
  if (tail.compare(4, 4, "NERO") == 0) nChain = Be(tail, 8, 4), nFooter = 8, *pVersion = "1";
  if (nFooter == 0 || nChain >= nSize - nFooter || nSize - nFooter - nChain > MAX_SHEET_BYTES) return {};
  std::string chain(nSize - nFooter - nChain, '\0');
  file.seekg(static_cast<std::streamoff>(nChain));
  file.read(&chain[0], static_cast<std::streamsize>(chain.size()));
  std::vector<CTrackKind> tracks;
  std::vector<uint64_t> sessionSizes;
  for (size_t at = 0; at + 8 <= chain.size();) {
    const std::string id = chain.substr(at, 4);
    const uint64_t nLength = Be(chain, at + 4, 4);
    if (id == "END!" || nLength > chain.size() - at - 8) break;
    const std::string data = chain.substr(at + 8, nLength);
    if (id == "SINF" && data.size() >= 4) sessionSizes.push_back(Be(data, 0, 4));
    NeroChunkTracks(id, data, TextOf(path.filename()), &tracks);
    at += 8 + nLength;
  }
  // Sessions hold the tracks in order, as many as each SINF says; the rest
  // stay in the last.
  for (size_t i = 0; i < tracks.size(); ++i) {
    uint64_t nSeen = 0;
    tracks[i].nSession =
        static_cast<int>(std::min<size_t>(std::max<size_t>(sessionSizes.size(), 1), size_t{MAX_SESSIONS}));
    for (size_t s = 0; s < sessionSizes.size() && s < size_t{MAX_SESSIONS}; ++s)
      if (i < (nSeen += sessionSizes[s])) {
        tracks[i].nSession = static_cast<int>(s + 1);
        break;
      }
  }
  return tracks;
}

const CTrackKind* VolumeTrack(const std::vector<CTrackKind>& tracks) {
  const CTrackKind* pChosen = nullptr;
  for (const CTrackKind& track : tracks)
    if (track.nMode != 0 && (!pChosen || track.nSession > pChosen->nSession)) pChosen = &track;
  return pChosen;
}

std::string Describe(const std::string& what, const CTrackKind& track) {
  std::string text = what + ": track " + std::to_string(track.nNumber) + " in " + track.file + ", Mode " +
                     std::to_string(track.nSectorSize == 2048 ? 1 : track.nMode) + ", " +
                     std::to_string(track.nSectorSize) + " bytes a sector";
  if (track.nSectorSize == 2448) text += " (2352 and 96 of subchannel)";
  return text;
}

// The sheet's tracks by its extension; what names the format.
std::vector<CTrackKind> TracksOf(const fs::path& path, std::string* pWhat) {
  const std::string extension = Lower(TextOf(path.extension()));
  std::string bytes;
  if (extension == ".ccd" && ReadWhole(TextOf(path), &bytes)) {
    *pWhat = "CloneCD sheet " + TextOf(path.filename());
    return CloneCdTracks(path, bytes);
  }
  if (extension == ".mds" && ReadWhole(TextOf(path), &bytes)) {
    *pWhat = "Alcohol sheet " + TextOf(path.filename());
    return AlcoholTracks(path, bytes);
  }
  if (extension == ".nrg") {
    std::string version;
    std::vector<CTrackKind> tracks = NeroTracks(path, &version);
    *pWhat = "Nero image, version " + version;
    return tracks;
  }
  return {};
}

}  // namespace

std::string DescribeSheetImage(const std::string& imagePath) {
  try {
    const fs::path path = PathOf(imagePath);
    std::string what;
    const std::vector<CTrackKind> own = TracksOf(path, &what);
    if (const CTrackKind* pTrack = VolumeTrack(own)) return Describe(what, *pTrack);
    // A data file takes its description from a sheet beside it that names it.
    for (const char* pszExtension : {".ccd", ".mds"}) {
      const fs::path sheet = path.parent_path() / PathOf(Beside(path, TextOf(path.stem()) + pszExtension));
      if (Lower(TextOf(path.extension())) == pszExtension || !fs::exists(sheet)) continue;
      const std::vector<CTrackKind> tracks = TracksOf(sheet, &what);
      const CTrackKind* pTrack = VolumeTrack(tracks);
      if (pTrack && Lower(pTrack->file) == Lower(TextOf(path.filename()))) return Describe(what, *pTrack);
    }
  } catch (const std::exception&) {
  }
  return std::string();
}

std::string MissingDataFile(const std::string& imagePath) {
  try {
    const fs::path path = PathOf(imagePath);
    std::vector<std::string> names;
    if (IsCueSheet(imagePath)) {
      names = CueDataFiles(imagePath);
    } else {
      std::string what;
      for (const CTrackKind& track : TracksOf(path, &what)) names.push_back(track.file);
    }
    for (const std::string& name : names)
      if (!name.empty() && !fs::exists(path.parent_path() / PathOf(Beside(path, name)))) return name;
  } catch (const std::exception&) {
  }
  return std::string();
}
