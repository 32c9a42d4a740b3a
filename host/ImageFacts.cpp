/*
 * Opens an image with the library's own code and turns what it finds into text for the user: the
 * container's kind, why a compressed image is refused, a missing data file, or a file shorter than
 * its volume. Each public function works from the path alone; all but the search for a missing
 * file build their own COpenedImage, so no state is shared between calls. File exceptions met
 * while opening, measuring or looking for the volume's end are caught here and become an empty
 * text or a failed result.
 */
#include "ImageFacts.h"

#include <cstring>
#include <iterator>

#include "VolumeSpan.h"
#include "image/ContainerKinds.h"
#include "image/Disc.h"
#include "image/OpenLayout.h"
#include "image/Sheets.h"
#include "platform/File.h"
#include "torva.h"

namespace {

constexpr uint32_t BLOCK = 2048;
constexpr uint32_t SUBCHANNEL_SECTOR = 2448;

// The disc of an image laid out as the plug-in lays it out.
class COpenedImage {
 public:
  // Measuring happens only after a successful open. When it throws, only nResult changes, so the
  // kind and sheet already found in m_opened can still be described.
  explicit COpenedImage(const std::string& path) {
    try {
      m_opened = OpenDisc(m_disc, path.c_str());
      if (m_opened.nResult == RESULT_OK) m_disc.Measure();
    } catch (const CFileException&) {
      m_opened.nResult = RESULT_OPEN_FAILED;
    }
  }
  bool IsOpen() const { return m_opened.nResult == RESULT_OK; }
  const COpenedDisc& Opened() const { return m_opened; }
  CDisc& Disc() { return m_disc; }
  // The track a sheet's volume is read from; null without a sheet.
  const CTrack* VolumeTrack() const {
    const int nTrack = m_opened.nKind == KIND_SHEET ? ChooseVolumeTrack(m_opened.sheet) : -1;
    return nTrack < 0 ? nullptr : &m_opened.sheet.tracks[static_cast<size_t>(nTrack)];
  }
  // Sheets number their tracks from 1 in the order they list them.
  size_t VolumeTrackNumber() const { return static_cast<size_t>(VolumeTrack() - m_opened.sheet.tracks.data()) + 1; }

 private:
  // The order matters: m_disc is built on m_file, so m_file must be declared first, and it is then
  // also destroyed last.
  CFile m_file;
  CDisc m_disc{m_file};
  COpenedDisc m_opened;
};

struct CKindText {
  int nKind;
  const char* pszText;
};

// Kinds missing from this table give a null text, which callers turn into an empty description or
// leave out.
constexpr CKindText KIND_TEXTS[] = {
    {KIND_ISO, "plain image (2048 bytes a sector)"},
    {KIND_MODE2_2336, "Mode 2 sectors without sync and header (2336 bytes a sector)"},
    {KIND_RAW_MODE1, "raw CD sectors, Mode 1 (2352 bytes a sector)"},
    {KIND_RAW_MODE2_FORM1, "raw CD sectors, Mode 2 Form 1 (2352 bytes a sector)"},
    {KIND_RAW_MODE2_FORM2, "raw CD sectors, Mode 2 Form 2 (2352 bytes a sector, 2324 of data)"},
    {KIND_RAW_SUBCHANNEL_MODE1, "raw CD sectors with subchannel, Mode 1 (2448 bytes a sector)"},
    {KIND_RAW_SUBCHANNEL_MODE2, "raw CD sectors with subchannel, Mode 2 (2448 bytes a sector)"},
    {KIND_HEADERED, "headered container (2049 bytes a sector)"},
    {KIND_HEADERED_RAW, "headered container of raw CD sectors (2352 bytes a sector)"},
};

// Kept apart from the table above because a hit here also decides that the image is described and
// refused as a compressed one.
constexpr CKindText COMPRESSED_NAMES[] = {
    {KIND_CHD, "CHD"},
    {KIND_CSO, "CSO"},
    {KIND_ZSO, "ZSO"},
    {KIND_ECM, "ECM"},
};

const char* TextOfKind(const CKindText* pTable, size_t nRows, int nKind) {
  for (size_t i = 0; i < nRows; ++i)
    if (pTable[i].nKind == nKind) return pTable[i].pszText;
  return nullptr;
}

const char* KindText(int nKind) { return TextOfKind(KIND_TEXTS, std::size(KIND_TEXTS), nKind); }
const char* CompressedName(int nKind) { return TextOfKind(COMPRESSED_NAMES, std::size(COMPRESSED_NAMES), nKind); }

// The container's own account, and the kind of the one image it holds.
std::string DescribeCompressed(const COpenedDisc& opened) {
  // A container whose decoded kind has no text in the table is described by its own account alone.
  const char* pszDecoded = KindText(opened.nDecodedKind);
  return opened.containerText + (pszDecoded ? std::string("; ") + pszDecoded : std::string());
}

std::string LastComponent(const std::string& path) {
  // Both separators count on every system; a path with neither is returned whole.
  const size_t nCut = path.find_last_of("/\\");
  return nCut == std::string::npos ? path : path.substr(nCut + 1);
}

// "track 2: MODE1/2352 (Mode 1, 2352 bytes a sector)", as a cue sheet
// names the track's mode.
std::string CueTrackText(const CTrack& track, size_t nNumber) {
  const std::string mode = std::to_string(track.nMode), size = std::to_string(track.nSectorSize);
  return "track " + std::to_string(nNumber) + ": MODE" + mode + "/" + size + " (Mode " + mode + ", " + size +
         " bytes a sector)";
}

std::string SheetName(const CDiscLayout& sheet) {
  // The pointer is used unchecked: sheet.sheet must be a path that SheetFormatOf recognises.
  // Extensions other than the two tested below get the Nero wording, so cue sheets have to be
  // handled before this is called.
  const std::string extension = SheetFormatOf(sheet.sheet)->pszExtension;
  if (extension == "ccd") return "CloneCD sheet " + LastComponent(sheet.sheet);
  if (extension == "mds") return "Alcohol sheet " + LastComponent(sheet.sheet);
  return "Nero image, version " + std::to_string(sheet.nFormatVersion);
}

// A data file read from its ECM form says so.
std::string EcmFormText(const CTrack& track) {
  return track.bEcmForm ? ", read from " + LastComponent(track.file) : std::string();
}

std::string DescribeSheet(const COpenedImage& image, const std::string& imagePath) {
  const CTrack* pTrack = image.VolumeTrack();
  if (!pTrack) return std::string();
  const CDiscLayout& sheet = image.Opened().sheet;
  const size_t nNumber = image.VolumeTrackNumber();
  // The user may have named the sheet or one of its data files. When imagePath itself is no sheet,
  // the text says which cue sheet led to the track.
  if (std::strcmp(SheetFormatOf(sheet.sheet)->pszExtension, "cue") == 0) {
    const std::string what =
        SheetFormatOf(imagePath) ? "cue sheet" : "data file of cue sheet " + LastComponent(sheet.sheet);
    return what + ", " + CueTrackText(*pTrack, nNumber) + EcmFormText(*pTrack);
  }
  // Sectors of user data alone are Mode 1 as read, whatever mode they had.
  const int nMode = pTrack->nSectorSize == BLOCK ? TRACK_MODE1 : pTrack->nMode;
  std::string text = SheetName(sheet) + ": track " + std::to_string(nNumber) + " in " + LastComponent(pTrack->file) +
                     ", Mode " + std::to_string(nMode) + ", " + std::to_string(pTrack->nSectorSize) + " bytes a sector";
  if (pTrack->nSectorSize == SUBCHANNEL_SECTOR) text += " (2352 and 96 of subchannel)";
  return text + EcmFormText(*pTrack);
}

std::string Grouped(uint64_t nValue) {
  std::string digits = std::to_string(nValue), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left are a multiple of three: 1048576 has seven,
    // so commas come before the second and fifth, giving 1,048,576. The test on i keeps a comma
    // from leading.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The bytes the volume's track would take to hold the whole volume, or 0
// when that cannot be told or the track does not end its file.
uint64_t NeededBytes(CDisc& disc, uint32_t nHint) {
  const uint64_t nSectorSize = disc.GetSectorSize();
  // With an offset of 0, 100 blocks and 2048-byte sectors, a file of at least 101 * 2048 = 206848
  // bytes has room for one more sector after the track, so the file's size says nothing about the
  // track and the answer is 0. A block count of 0 skips this test.
  const uint64_t nBlocks = disc.VolumeTrack().nBlocks;
  // A track that another follows in its file is not where the file ends.
  if (nBlocks != 0 && disc.GetImageOffset() + (nBlocks + 1) * nSectorSize <= disc.GetImageSize()) return 0;
  // Sector numbers are counted from the disc address of the track. A short read and a thrown one
  // both become false, so no file exception passes through FindVolumeSpan.
  const StoredSectorReader read = [&disc](uint32_t nSector, unsigned char* pBlock) {
    try {
      return disc.ReadUserData(disc.GetDiscAddress() + nSector, 0, pBlock, BLOCK) == BLOCK;
    } catch (const CFileException&) {
      return false;
    }
  };
  CVolumeSpan span{};
  if (!FindVolumeSpan(read, nHint, &span) || span.nEnd <= span.nAddress) return 0;
  // A span of 512 sectors at 2048 bytes with an offset of 0 needs 1048576 bytes. Whole stored
  // sectors are counted, so raw sectors weigh 2352 bytes each.
  return disc.GetImageOffset() + (span.nEnd - span.nAddress) * nSectorSize;
}

}  // namespace

// The result of opening is not asked for, so an image that failed to open is still described when
// its kind was recognised. Sheets and compressed kinds are tried first because their texts need
// more than the table of kinds.
std::string DescribeContainer(const std::string& imagePath) {
  const COpenedImage image(imagePath);
  if (image.Opened().nKind == KIND_SHEET) return DescribeSheet(image, imagePath);
  if (CompressedName(image.Opened().nKind)) return DescribeCompressed(image.Opened());
  const char* pszText = KindText(image.Opened().nKind);
  return pszText ? pszText : std::string();
}

std::string CompressedRefusal(const std::string& imagePath) {
  const COpenedImage image(imagePath);
  const COpenedDisc& opened = image.Opened();
  const char* pszName = CompressedName(opened.nKind);
  if (!pszName) return std::string();
  // An intact container gives an empty text, the same answer as for an image that is not
  // compressed. Statuses not listed count as damage.
  switch (opened.containerStatus) {
    case SourceStatus::ok: return std::string();
    case SourceStatus::needsParent: return "it needs its parent image";
    case SourceStatus::unsupported: return opened.containerText + " is not supported";
    case SourceStatus::readFailed: return "it cannot be read";
    default: return std::string("its ") + pszName + " data is damaged";
  }
}

// A file exception during the search gives the same empty answer as nothing missing.
std::string MissingDataFile(const std::string& imagePath) {
  try {
    return LastComponent(MissingNamedFile(imagePath));
  } catch (const CFileException&) {
    return std::string();
  }
}

// Sizes are compared only for an image that opened, since the disc is measured only then.
std::string CutShortMessage(const std::string& imagePath) {
  COpenedImage image(imagePath);
  if (!image.IsOpen()) return std::string();
  const uint64_t nNeeded = NeededBytes(image.Disc(), image.Opened().nAddressHint);
  const uint64_t nSize = image.Disc().GetImageSize();
  // The 0 that NeededBytes returns for an unknown need ends here too, so no message is made from a
  // guess.
  if (nNeeded <= nSize) return std::string();
  // For a sheet the size belongs to the data file of the volume's track, so that file is named
  // instead of the sheet.
  const CTrack* pTrack = image.VolumeTrack();
  return (pTrack ? pTrack->file : imagePath) + " is cut short: it ends at " + Grouped(nSize) + " bytes of the " +
         Grouped(nNeeded) + " its volume takes";
}
