// ECM images: a raw CD image with each sector's sync, header, EDC and ECC
// taken out where they can be computed again. Records of a type and a
// count hold literal bytes, Mode 1 sectors (2352 bytes made again from an
// address and the data), or Mode 2 Form 1 and Form 2 sectors (2336 bytes
// made again from the subheader and the data). The record headers are
// walked at opening to know the image's size and to mark where blocks of
// it begin; each read decodes only the records it touches.
#pragma once

#include <memory>
#include <vector>

#include "image/BlockedSource.h"

class CEcmSource : public CBlockedSource {
 public:
  // notFormat without the signature; damaged for a record that runs past
  // the file, a count past 2^32 sectors or a missing end.
  static SourceStatus Open(std::unique_ptr<CByteInput> pInput, std::unique_ptr<CEcmSource>& out);
  ~CEcmSource() override { StopReadAhead(); }

  // Decodes the whole image and checks it against the EDC the file keeps
  // of it after the last record: ok, damaged or readFailed.
  SourceStatus Verify();
  // "ECM, raw CD image of N sectors", or "ECM, image of N bytes" for one
  // of no whole number of sectors.
  std::string Description() const override;

  struct CRecord {
    uint8_t nType = 0;
    uint32_t nCount = 0;
    // Where its stored data starts in the file, and its first byte in the image.
    uint64_t nData = 0;
    uint64_t nImage = 0;
  };

 protected:
  SourceStatus FetchBlock(uint64_t nBlock, CStoredBlock& stored) override;
  SourceStatus ExpandBlock(uint64_t nBlock, const CStoredBlock& stored, CBlockDecoder* pDecoder,
                           unsigned char* pOut) const override;

 private:
  CEcmSource() = default;
  SourceStatus ReadStructure();
  SourceStatus ReadRecordAt(uint64_t& nAt, CRecord& record, bool& bEnd);
  SourceStatus FetchSpan(const CRecord& record, uint64_t nFrom, uint64_t nTo, CStoredBlock& stored);

  std::unique_ptr<CByteInput> m_pInput;
  // The first record that starts in each block where one does; a block is
  // decoded from the last mark at or before it.
  std::vector<CRecord> m_marks;
  uint64_t m_nEnd = 0;
};
