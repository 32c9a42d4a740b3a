#include "SheetProbe.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "PathText.h"

namespace {

struct CProbedTrack {
  std::string number;
  std::string mode;
  std::string file;
  int nSession;
  // In a BINARY file and not AUDIO.
  bool bData;
};

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string LastComponent(const std::string& path) {
  const size_t nCut = path.find_last_of("/\\");
  return nCut == std::string::npos ? path : path.substr(nCut + 1);
}

// The name a FILE line gives, quoted or not.
std::string FileName(const std::string& line) {
  const size_t nOpen = line.find('"');
  if (nOpen != std::string::npos) {
    const size_t nClose = line.find('"', nOpen + 1);
    return nClose == std::string::npos ? std::string() : line.substr(nOpen + 1, nClose - nOpen - 1);
  }
  std::istringstream words(line);
  std::string command, name;
  words >> command >> name;
  return name;
}

std::vector<CProbedTrack> ReadTracks(const std::string& sheetPath) {
  std::vector<CProbedTrack> tracks;
  // A FIFO would keep the host waiting for a writer.
  std::error_code error;
  if (!std::filesystem::is_regular_file(PathOf(sheetPath), error)) return tracks;
  std::ifstream sheet(PathOf(sheetPath), std::ios::binary);
  std::string line, file;
  bool bBinary = false;
  int nSession = 1;
  while (std::getline(sheet, line)) {
    std::istringstream words(line);
    std::string command, first, second;
    words >> command >> first >> second;
    command = Upper(command);
    if (command == "FILE") {
      file = LastComponent(FileName(line));
      std::istringstream rest(line);
      std::string word, last;
      while (rest >> word) last = word;
      bBinary = Upper(last) == "BINARY";
    } else if (command == "REM" && Upper(first) == "SESSION") {
      nSession = std::atoi(second.c_str());
    } else if (command == "TRACK") {
      tracks.push_back(CProbedTrack{first, Upper(second), file, nSession, bBinary && Upper(second) != "AUDIO"});
    }
  }
  return tracks;
}

const CProbedTrack* VolumeTrack(const std::vector<CProbedTrack>& tracks) {
  const CProbedTrack* pChosen = nullptr;
  for (const CProbedTrack& track : tracks)
    if (track.bData && (!pChosen || track.nSession > pChosen->nSession)) pChosen = &track;
  return pChosen;
}

std::string DescribeTrack(const CProbedTrack& track) {
  const size_t nSlash = track.mode.find('/');
  const std::string size = nSlash == std::string::npos ? "?" : track.mode.substr(nSlash + 1);
  const std::string mode = track.mode.compare(0, 5, "MODE1") == 0 ? "Mode 1" : "Mode 2";
  return "track " + std::to_string(std::atoi(track.number.c_str())) + ": " + track.mode + " (" + mode + ", " + size +
         " bytes a sector)";
}

bool IsCue(const std::string& path) { return path.size() > 4 && Upper(path.substr(path.size() - 4)) == ".CUE"; }

}  // namespace

bool IsCueSheet(const std::string& path) { return IsCue(path); }

std::vector<std::string> CueDataFiles(const std::string& sheetPath) {
  std::vector<std::string> files;
  for (const CProbedTrack& track : ReadTracks(sheetPath))
    if (track.bData && std::find(files.begin(), files.end(), track.file) == files.end()) files.push_back(track.file);
  return files;
}

std::string DescribeSheet(const std::string& path) {
  if (IsCue(path)) {
    const std::vector<CProbedTrack> tracks = ReadTracks(path);
    const CProbedTrack* pVolume = VolumeTrack(tracks);
    return pVolume ? "cue sheet, " + DescribeTrack(*pVolume) : std::string();
  }
  const size_t nDot = path.rfind('.');
  const size_t nName = path.find_last_of("/\\");
  const std::string stem =
      nDot == std::string::npos || (nName != std::string::npos && nDot < nName) ? path : path.substr(0, nDot);
  for (const char* pszExtension : {".cue", ".CUE", ".Cue"}) {
    const std::string sheet = stem + pszExtension;
    std::error_code error;
    if (!std::filesystem::is_regular_file(PathOf(sheet), error)) continue;
    const std::vector<CProbedTrack> tracks = ReadTracks(sheet);
    const std::string name = Upper(LastComponent(path));
    const CProbedTrack* pVolume = VolumeTrack(tracks);
    if (!pVolume ||
        std::none_of(tracks.begin(), tracks.end(), [&](const CProbedTrack& t) { return Upper(t.file) == name; }))
      continue;
    return "data file of cue sheet " + LastComponent(sheet) + ", " + DescribeTrack(*pVolume);
  }
  return std::string();
}
