// The offsets from Greenwich that a volume records for its files. The
// navigation records carry none; only the records that extraction hands its
// callback do, so the host learns them from an extraction that can write
// nothing.
#pragma once

#include <string>
#include <unordered_map>

#include "PlugIn.h"

class CRecordedOffsets {
 public:
  // Every file below pItem (the item itself when it is a file). False after
  // a read failure.
  bool Learn(const CPlugIn& plugIn, ItemRecord* pItem, const std::string& imagePath);
  // Only the first file found below pItem, reading few directories: those
  // that a listing without files reads none of.
  bool LearnFirst(const CPlugIn& plugIn, ItemRecord* pItem, const std::string& imagePath);

  // A file's offset in 15-minute steps; for a directory, or a file not
  // learnt, the first file's, as extraction gives the folders it makes.
  // False when no offset is known.
  bool OffsetOf(const ItemRecord& item, int& nOffsetSteps) const;

 private:
  static int32_t TORVA_CALL Callback(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode);

  std::unordered_map<void*, signed char> m_offsets;
  bool m_bFirstKnown = false;
  signed char m_nFirst = 0;
  bool Probe(const CPlugIn& plugIn, ItemRecord* pItem, const std::string& imagePath);

  unsigned char m_bCancel = 0;
};
