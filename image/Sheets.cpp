// The table of sheet formats and what every sheet shares: where the files
// it names are found, the checks of its tracks against them, and the track
// whose volume is read.
#include "image/Sheets.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "image/AlcoholSheet.h"
#include "image/CloneCdSheet.h"
#include "image/CueSheet.h"
#include "image/EcmForm.h"
#include "image/NeroImage.h"
#include "platform/FileSystem.h"

namespace {

// Each format a host may pass as a sheet. A data file is also looked for
// with these extensions beside it.
constexpr CSheetFormat SHEET_FORMATS[] = {
    {"cue", ReadCueSheet, nullptr},
    {"ccd", ReadCloneCdSheet, CloneCdDataFile},
    {"mds", ReadAlcoholSheet, nullptr},
    {"nrg", ReadNeroImage, nullptr},
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Where the last component of path begins.
size_t NameStart(const std::string& path) {
  const size_t nSlash = path.find_last_of("/\\");
  return nSlash == std::string::npos ? 0 : nSlash + 1;
}

std::string ExtensionOf(const std::string& path) {
  const size_t nDot = path.rfind('.');
  if (nDot == std::string::npos || nDot < NameStart(path)) return std::string();
  return Lower(path.substr(nDot + 1));
}

// A name the sheet may not steer outside its folder: absolute, with a drive,
// or climbing with "..".
bool LeavesFolder(const std::string& name) {
  if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string::npos) return true;
  size_t nStart = 0;
  while (nStart <= name.size()) {
    size_t nEnd = nStart;
    while (nEnd < name.size() && !IsSeparator(name[nEnd])) ++nEnd;
    if (name.compare(nStart, nEnd - nStart, "..") == 0) return true;
    nStart = nEnd + 1;
  }
  return false;
}

}  // namespace

const CSheetFormat* SheetFormatOf(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  for (const CSheetFormat& format : SHEET_FORMATS)
    if (extension == format.pszExtension) return &format;
  return nullptr;
}

SheetResult ReadSheet(const std::string& path, CDiscLayout& out) {
  const CSheetFormat* pFormat = SheetFormatOf(path);
  if (!pFormat) return SHEET_NONE;
  const SheetResult nResult = ReadSheetAs(pFormat->pfnRead, path, out);
  if (nResult != SHEET_OK) return nResult;
  return ChooseVolumeTrack(out) < 0 ? SHEET_BROKEN : SHEET_OK;
}

SheetResult ReadSheetAs(SheetReader pfnRead, const std::string& path, CDiscLayout& out) {
  out = CDiscLayout();
  // A reader that sizes a file to lay out its tracks and the check after it
  // share one opening of it.
  std::map<std::string, uint64_t> sizes;
  // A missing data file whose ECM form lies beside it is read as that,
  // at the size it decodes to.
  std::map<std::string, std::string> ecmForms;
  const FileSizeLookup sizeOf = [&sizes, &ecmForms](const std::string& file, uint64_t* pnSize) {
    const auto known = sizes.find(file);
    if (known != sizes.end()) {
      *pnSize = known->second;
      return true;
    }
    std::string ecmPath;
    if (SizeOfFileOnDisk(file, pnSize)) {
      sizes.emplace(file, *pnSize);
    } else if (FindEcmForm(file, &ecmPath, pnSize)) {
      sizes.emplace(file, *pnSize);
      sizes.emplace(ecmPath, *pnSize);
      ecmForms.emplace(file, ecmPath);
    } else {
      return false;
    }
    return true;
  };
  const SheetResult nResult = pfnRead(path, sizeOf, out);
  out.sheet = path;
  if (nResult != SHEET_OK) return nResult;
  for (CTrack& track : out.tracks) {
    const auto form = ecmForms.find(track.file);
    if (form == ecmForms.end()) continue;
    track.file = form->second;
    track.bEcmForm = true;
  }
  return CheckTracksAgainstFiles(out, sizeOf);
}

SheetResult FindSheetBeside(const std::string& dataPath, CDiscLayout& out) {
  if (SheetFormatOf(dataPath)) return SHEET_NONE;
  // The ECM form of a data file stands for it: "game.bin.ecm" is the
  // "game.bin" of "game.cue".
  const std::string withoutEcm = WithoutEcmExtension(dataPath);
  const std::string namedPath = withoutEcm.empty() ? dataPath : withoutEcm;
  const size_t nDot = namedPath.rfind('.');
  const std::string stem =
      nDot == std::string::npos || nDot < NameStart(namedPath) ? namedPath : namedPath.substr(0, nDot);
  const std::string dataName = dataPath.substr(NameStart(dataPath));
  for (const CSheetFormat& format : SHEET_FORMATS) {
    const std::string sheetName = stem.substr(NameStart(stem)) + "." + format.pszExtension;
    const std::string sheet = ResolveNamedFile(dataPath, sheetName);
    if (!platform::PathExists(platform::CSystemPath(sheet.c_str()))) continue;
    CDiscLayout layout;
    if (ReadSheet(sheet, layout) != SHEET_OK) continue;
    const std::string named = ResolveNamedFile(sheet, dataName);
    if (std::any_of(layout.tracks.begin(), layout.tracks.end(),
                    [&](const CTrack& track) { return platform::IsSamePath(track.file, named); })) {
      out = std::move(layout);
      return SHEET_OK;
    }
  }
  return SHEET_NONE;
}

std::string ResolveNamedFile(const std::string& sheetPath, const std::string& name) {
  const std::string folder = sheetPath.substr(0, NameStart(sheetPath));
  // A drive ("C:x.bin" too) counts as a folder.
  std::string relative = LeavesFolder(name) ? name.substr(name.find_last_of("/\\:") + 1) : name;
  // A name that ends in a climb keeps nothing of it: the folder itself is
  // no data file, so opening it fails as a missing file does.
  if (relative == "..") relative.clear();
  const std::string path = folder + relative;
  const size_t nName = NameStart(path);
  return path.substr(0, nName) + platform::FindNameIgnoringCase(path.substr(0, nName), path.substr(nName));
}

int ChooseVolumeTrack(const CDiscLayout& layout) {
  int nChosen = -1;
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const CTrack& track = layout.tracks[i];
    if (track.nMode == TRACK_AUDIO) continue;
    if (nChosen < 0 || track.nSession > layout.tracks[static_cast<size_t>(nChosen)].nSession)
      nChosen = static_cast<int>(i);
  }
  return nChosen;
}

std::string MissingNamedFile(const std::string& sheetPath) {
  const CSheetFormat* pFormat = SheetFormatOf(sheetPath);
  CDiscLayout layout;
  const SheetResult nResult = pFormat ? ReadSheet(sheetPath, layout) : SHEET_OK;
  std::string named = nResult == SHEET_OPEN_FAILED ? layout.unopenedFile : std::string();
  if (named.empty() && nResult != SHEET_OK && pFormat->pfnStemFile) named = pFormat->pfnStemFile(sheetPath);
  if (named.empty() || platform::PathExists(platform::CSystemPath(named.c_str()))) return std::string();
  return named;
}
