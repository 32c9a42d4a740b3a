#include "image/ChdSource.h"

#include <zlib.h>

#include <cstring>

#include "image/ChdMetadata.h"
#include "image/Crc16.h"
#include "image/Decompress.h"

SourceStatus CChdSource::Open(std::unique_ptr<CByteInput> pInput, std::unique_ptr<CChdSource>& out) {
  std::unique_ptr<CChdSource> pSource(new CChdSource);
  pSource->m_pInput = std::move(pInput);
  const SourceStatus status = pSource->ReadStructure();
  if (status == SourceStatus::ok) out = std::move(pSource);
  return status;
}

SourceStatus CChdSource::ReadStructure() {
  SourceStatus status = ReadChdHeader(*m_pInput, m_header);
  if (status != SourceStatus::ok) return status;
  for (unsigned i = 0; i < CHD_CODEC_SLOTS; ++i) {
    if (m_header.codecs[i] == 0) continue;
    if (!MakeChdCodec(m_header.codecs[i], m_header.nHunkBytes)) return SourceStatus::unsupported;
  }
  status = ReadChdMap(*m_pInput, m_header, m_map);
  if (status != SourceStatus::ok) return status;
  std::vector<CChdMetadataEntry> metadata;
  status = ReadChdMetadata(*m_pInput, m_header, metadata);
  if (status != SourceStatus::ok) return status;
  // An image of versions 3 and 4 is a CD's when its metadata has tracks,
  // and then its units are frames.
  if (m_header.nVersion < 5 && HasTrackEntries(metadata) && m_header.nHunkBytes % CHD_CD_FRAME == 0)
    m_header.nUnitBytes = CHD_CD_FRAME;
  SetShape(m_header.nHunkBytes, m_header.nUnitBytes, m_header.nLogicalBytes);
  status = ChdTracksOf(metadata, UnitCount(), m_header.nVersion >= 5, m_tracks);
  if (status != SourceStatus::ok) return status;
  // CD frames are what the track entries describe.
  if (IsCd() && m_header.nUnitBytes != CHD_CD_FRAME) return SourceStatus::damaged;
  return SourceStatus::ok;
}

std::string CChdSource::Description() const {
  std::string text = "CHD version " + std::to_string(m_header.nVersion) + ", ";
  if (IsCd())
    text += "CD: " + std::to_string(m_tracks.size()) + (m_tracks.size() == 1 ? " track" : " tracks");
  else
    text += std::to_string(m_header.nUnitBytes) + "-byte units";
  std::string codecs;
  for (uint32_t nTag : m_header.codecs)
    if (nTag != 0) codecs += ' ' + ChdTagText(nTag);
  return text + (codecs.empty() ? ", uncompressed" : "," + codecs);
}

namespace {

// Each thread's codecs for the header's slots: a codec keeps state between
// hunks.
struct CChdDecoder : CBlockDecoder {
  std::unique_ptr<CChdCodec> codecs[CHD_CODEC_SLOTS];
};

// A version 3 or 4 hunk keeps the low 16 bits of its data's CRC-32.
bool LegacyCrcMatches(const unsigned char* pData, uint32_t nLength, uint16_t nKept) {
  return static_cast<uint16_t>(crc32(crc32(0, nullptr, 0), pData, nLength)) == nKept;
}

void FillMini(uint64_t nValue, unsigned char* pOut, uint32_t nLength) {
  for (uint32_t i = 0; i < nLength; ++i) pOut[i] = static_cast<unsigned char>(nValue >> (56 - 8 * (i % 8)));
}

// A stored hunk: the map gives each the length of a whole hunk.
SourceStatus CopyStored(const CStoredBlock& stored, unsigned char* pOut, uint32_t nHunkBytes) {
  if (stored.bytes.size() != nHunkBytes) return SourceStatus::damaged;
  std::memcpy(pOut, stored.bytes.data(), nHunkBytes);
  return SourceStatus::ok;
}

}  // namespace

std::unique_ptr<CBlockDecoder> CChdSource::MakeDecoder() const {
  auto pDecoder = std::make_unique<CChdDecoder>();
  for (unsigned i = 0; i < CHD_CODEC_SLOTS; ++i)
    if (m_header.codecs[i] != 0) pDecoder->codecs[i] = MakeChdCodec(m_header.codecs[i], m_header.nHunkBytes);
  return pDecoder;
}

SourceStatus CChdSource::FetchBlock(uint64_t nBlock, CStoredBlock& stored) {
  const CHunkEntry& entry = m_map[nBlock];
  const bool bInFile = entry.Kind() != HUNK_ZERO && entry.Kind() != HUNK_MINI;
  stored.bytes.resize(bInFile ? entry.Length() : 0);
  return bInFile ? m_pInput->ReadAt(entry.Offset(), stored.bytes.data(), entry.Length()) : SourceStatus::ok;
}

SourceStatus CChdSource::ExpandLegacy(const CHunkEntry& entry, const CStoredBlock& stored, unsigned char* pOut) const {
  const uint32_t nHunkBytes = m_header.nHunkBytes;
  SourceStatus status = SourceStatus::ok;
  if (entry.Kind() == HUNK_LEGACY_STORED)
    status = CopyStored(stored, pOut, nHunkBytes);
  else if (!InflateRaw(stored.bytes.data(), stored.bytes.size(), pOut, nHunkBytes))
    status = SourceStatus::damaged;
  if (status == SourceStatus::ok && entry.Kind() != HUNK_LEGACY_DEFLATED_UNCHECKED &&
      !LegacyCrcMatches(pOut, nHunkBytes, entry.Crc()))
    status = SourceStatus::damaged;
  return status;
}

SourceStatus CChdSource::ExpandBlock(uint64_t nBlock, const CStoredBlock& stored, CBlockDecoder* pDecoder,
                                     unsigned char* pOut) const {
  const CHunkEntry& entry = m_map[nBlock];
  const uint32_t nHunkBytes = m_header.nHunkBytes;
  SourceStatus status = SourceStatus::ok;
  switch (entry.Kind()) {
    case HUNK_ZERO: std::memset(pOut, 0, nHunkBytes); return SourceStatus::ok;
    case HUNK_MINI: FillMini(entry.MiniValue(), pOut, nHunkBytes); return SourceStatus::ok;
    case HUNK_STORED_UNCHECKED: return CopyStored(stored, pOut, nHunkBytes);
    case HUNK_LEGACY_DEFLATED:
    case HUNK_LEGACY_STORED:
    case HUNK_LEGACY_DEFLATED_UNCHECKED: return ExpandLegacy(entry, stored, pOut);
    case HUNK_STORED: status = CopyStored(stored, pOut, nHunkBytes); break;
    default: {
      CChdCodec* pCodec =
          entry.Kind() <= HUNK_CODEC3 ? static_cast<CChdDecoder*>(pDecoder)->codecs[entry.Kind()].get() : nullptr;
      if (!pCodec) return SourceStatus::damaged;
      if (!pCodec->Decode(stored.bytes.data(), stored.bytes.size(), pOut, nHunkBytes)) status = SourceStatus::damaged;
    }
  }
  if (status == SourceStatus::ok && Crc16(pOut, nHunkBytes) != entry.Crc()) status = SourceStatus::damaged;
  return status;
}
