#include "image/ChdMetadata.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "image/ByteOrder.h"

namespace {

constexpr uint32_t ENTRY_HEADER_SIZE = 16;
constexpr size_t TAG_OFFSET = 0;
constexpr size_t LENGTH_OFFSET = 5;
constexpr size_t NEXT_OFFSET = 8;
// Far more entries than an image with 99 tracks and its other facts keeps.
constexpr size_t MAX_ENTRIES = 1024;
// A track's text is a line; other entries (a hard disk's identity, ...)
// are kept only when this small.
constexpr uint32_t MAX_KEPT_LENGTH = 4096;
// A GD-ROM's high-density area, where its third track starts.
constexpr uint32_t HIGH_DENSITY_START = 45000;

uint32_t ReadBE24(const unsigned char* p, size_t nOffset) {
  return uint32_t{p[nOffset]} << 16 | uint32_t{p[nOffset + 1]} << 8 | p[nOffset + 2];
}

struct CTrackType {
  const char* pszName;
  int nMode;
  uint32_t nSectorSize;
};

constexpr CTrackType TRACK_TYPES[] = {
    {"MODE1", TRACK_MODE1, 2048},       {"MODE1_RAW", TRACK_MODE1, 2352},   {"MODE2", TRACK_MODE2, 2336},
    {"MODE2_FORM1", TRACK_MODE2, 2048}, {"MODE2_FORM2", TRACK_MODE2, 2324}, {"MODE2_FORM_MIX", TRACK_MODE2, 2336},
    {"MODE2_RAW", TRACK_MODE2, 2352},   {"AUDIO", TRACK_AUDIO, 2352},
};

// "KEY:VALUE" words of a track's text.
std::map<std::string, std::string> FieldsOf(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream words(text.c_str());
  std::string word;
  while (words >> word) {
    const size_t nColon = word.find(':');
    if (nColon != std::string::npos) fields[word.substr(0, nColon)] = word.substr(nColon + 1);
  }
  return fields;
}

bool NumberOf(const std::map<std::string, std::string>& fields, const char* pszKey, uint32_t& nOut, bool bRequired) {
  const auto found = fields.find(pszKey);
  if (found == fields.end()) return !bRequired;
  const std::string& text = found->second;
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  nOut = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

bool ParseTrack(const std::string& text, CSourceTrack& track, uint32_t& nFrames) {
  const std::map<std::string, std::string> fields = FieldsOf(text);
  uint32_t nNumber = 0;
  if (!NumberOf(fields, "TRACK", nNumber, true) || !NumberOf(fields, "FRAMES", nFrames, true) ||
      !NumberOf(fields, "PREGAP", track.nPregap, false) || !NumberOf(fields, "POSTGAP", track.nPostgap, false))
    return false;
  track.nNumber = static_cast<int>(nNumber);
  const auto type = fields.find("TYPE");
  if (type == fields.end()) return false;
  bool bKnown = false;
  for (const CTrackType& row : TRACK_TYPES)
    if (type->second == row.pszName) {
      track.nMode = row.nMode;
      track.nSectorSize = row.nSectorSize;
      bKnown = true;
    }
  const auto subtype = fields.find("SUBTYPE");
  track.bSubchannel = subtype != fields.end() && subtype->second != "NONE";
  // A pregap whose type starts with V is stored in the image's frames.
  const auto pregapType = fields.find("PGTYPE");
  track.bPregapStored = pregapType != fields.end() && !pregapType->second.empty() && pregapType->second[0] == 'V';
  return bKnown && (!track.bPregapStored || track.nPregap <= nFrames);
}

bool IsTrackTag(uint32_t nTag) { return nTag == ChdTag("CHT2") || nTag == ChdTag("CHTR") || nTag == ChdTag("CHGD"); }

// Lays the track after those before it: in the frames padded to a
// multiple of four, on the disc as a sheet would (gaps not stored move
// the addresses on). A GD-ROM's entries count the frames that pad its
// low-density area up to the high-density one, whose tracks are a second
// session.
struct CLayoutCursor {
  uint64_t nFrame = 0;
  uint64_t nDisc = 0;
  uint32_t nPadding = CHD_TRACK_PADDING;
  bool Place(CSourceTrack& track, uint32_t nFrames, bool bGdRom) {
    if (bGdRom && track.nNumber == 3 && nDisc < HIGH_DENSITY_START) nDisc = HIGH_DENSITY_START;
    track.nSession = bGdRom && track.nNumber >= 3 ? 2 : 1;
    const uint32_t nStored = track.bPregapStored ? track.nPregap : 0;
    if (!track.bPregapStored) nDisc += track.nPregap;
    track.nOffset = (nFrame + nStored) * CHD_CD_FRAME;
    track.nBlocks = nFrames - nStored;
    track.nDiscAddress = static_cast<uint32_t>(nDisc + nStored);
    nDisc += uint64_t{nFrames} + track.nPostgap;
    nFrame += (uint64_t{nFrames} + nPadding - 1) / nPadding * nPadding;
    return nDisc <= UINT32_MAX;
  }
};

}  // namespace

SourceStatus ReadChdMetadata(CByteInput& input, const CChdHeader& header, std::vector<CChdMetadataEntry>& out) {
  out.clear();
  for (uint64_t nAt = header.nMetaOffset; nAt != 0;) {
    if (out.size() >= MAX_ENTRIES || nAt < CHD_V5_HEADER_SIZE) return SourceStatus::damaged;
    unsigned char head[ENTRY_HEADER_SIZE];
    SourceStatus status = input.ReadAt(nAt, head, ENTRY_HEADER_SIZE);
    if (status != SourceStatus::ok) return status;
    const uint32_t nLength = ReadBE24(head, LENGTH_OFFSET);
    if (nLength > input.Size() - nAt - ENTRY_HEADER_SIZE) return SourceStatus::damaged;
    CChdMetadataEntry entry{ReadBE32(head, TAG_OFFSET), {}};
    if (nLength <= MAX_KEPT_LENGTH) {
      entry.data.resize(nLength);
      status = input.ReadAt(nAt + ENTRY_HEADER_SIZE, &entry.data[0], nLength);
      if (status != SourceStatus::ok) return status;
    } else if (IsTrackTag(entry.nTag)) {
      return SourceStatus::damaged;
    }
    out.push_back(std::move(entry));
    nAt = ReadBE64(head, NEXT_OFFSET);
  }
  return SourceStatus::ok;
}

bool HasTrackEntries(const std::vector<CChdMetadataEntry>& entries) {
  for (const CChdMetadataEntry& entry : entries)
    if (IsTrackTag(entry.nTag)) return true;
  return false;
}

SourceStatus ChdTracksOf(const std::vector<CChdMetadataEntry>& entries, uint64_t nUnits, bool bPadded,
                         std::vector<CSourceTrack>& out) {
  out.clear();
  CLayoutCursor cursor;
  cursor.nPadding = bPadded ? CHD_TRACK_PADDING : 1;
  for (const CChdMetadataEntry& entry : entries) {
    if (!IsTrackTag(entry.nTag)) continue;
    CSourceTrack track;
    track.nStride = CHD_CD_FRAME;
    track.bAudioBigEndian = true;
    uint32_t nFrames = 0;
    // Entries name their tracks 1, 2, ... in order.
    if (!ParseTrack(entry.data, track, nFrames) || track.nNumber != static_cast<int>(out.size()) + 1 ||
        track.nNumber > MAX_TRACKS || !cursor.Place(track, nFrames, entry.nTag == ChdTag("CHGD")))
      return SourceStatus::damaged;
    out.push_back(track);
  }
  // Every track's frames, padding and all, lie in the image.
  if (cursor.nFrame > nUnits) {
    // The last track's padding may be cut where the image ends.
    const CSourceTrack& last = out.back();
    if (last.nOffset / CHD_CD_FRAME + last.nBlocks > nUnits) return SourceStatus::damaged;
  }
  return SourceStatus::ok;
}
