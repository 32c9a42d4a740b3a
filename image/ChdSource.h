// CHD images as a sector source: the header, the map and the metadata are
// read at opening; each read decodes only the hunks it touches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/BlockedSource.h"
#include "image/ChdCodecs.h"
#include "image/ChdHeader.h"
#include "image/ChdMap.h"
#include "image/SourceTrack.h"

class CChdSource : public CBlockedSource {
 public:
  // Reads input's header, map and metadata. notFormat without the
  // signature; unsupported for another version, or a codec or metadata
  // form this reader does not know; needsParent for an image that stores
  // only what differs from its parent.
  static SourceStatus Open(std::unique_ptr<CByteInput> pInput, std::unique_ptr<CChdSource>& out);
  ~CChdSource() override { StopReadAhead(); }

  const CChdHeader& Header() const { return m_header; }
  // A CD image's tracks; empty for any other image, whose units are the
  // bytes of one plain track.
  const std::vector<CSourceTrack>& Tracks() const { return m_tracks; }
  bool IsCd() const { return !m_tracks.empty(); }
  // What a host shows of the image: "CHD version 5, CD: 2 tracks, cdlz
  // cdzl cdfl", or "CHD version 5, 512-byte units, lzma huff".
  std::string Description() const override;

 protected:
  SourceStatus FetchBlock(uint64_t nBlock, CStoredBlock& stored) override;
  SourceStatus ExpandBlock(uint64_t nBlock, const CStoredBlock& stored, CBlockDecoder* pDecoder,
                           unsigned char* pOut) const override;
  std::unique_ptr<CBlockDecoder> MakeDecoder() const override;

 private:
  CChdSource() = default;
  SourceStatus ReadStructure();
  SourceStatus ExpandLegacy(const CHunkEntry& entry, const CStoredBlock& stored, unsigned char* pOut) const;

  std::unique_ptr<CByteInput> m_pInput;
  CChdHeader m_header;
  std::vector<CHunkEntry> m_map;
  std::vector<CSourceTrack> m_tracks;
};
