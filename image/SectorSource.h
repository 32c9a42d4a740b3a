// Sector sources: a container that stores a disc's sectors in a form of its
// own (compressed hunks, blocks, records) and hands them out as units of a
// fixed size. A disc reads its tracks through one of these the way it reads
// a plain data file, and never learns how the units were stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What became of a read or an opening.
enum class SourceStatus {
  ok,
  // The file is not of the source's format at all: another reader may try.
  notFormat,
  // The file is of the format but its structure or data is broken: a field
  // out of bounds, a check value that does not match, data that does not
  // decompress to its size. Reported like data past the end of the image.
  damaged,
  // A version or a coding of the format that this reader does not take.
  unsupported,
  // The image stores only what differs from a parent image, which is not read.
  needsParent,
  // The system failed to read the file.
  readFailed,
};

// The bytes of the container file. Reads past the end are short, not failures.
class CByteInput {
 public:
  virtual ~CByteInput() = default;
  virtual uint64_t Size() const = 0;
  // Reads nCount bytes at nPosition into pOut: ok, damaged when fewer than
  // nCount bytes lie there (the structure that pointed there is broken), or
  // readFailed.
  virtual SourceStatus ReadAt(uint64_t nPosition, void* pOut, uint32_t nCount) = 0;
  // The same for a read that any thread may make, several at once. The
  // reader's thread calls NoteRead first, for each read it stands for, as a
  // test counts reads: ok, or the failure such a read met.
  virtual SourceStatus NoteRead() { return SourceStatus::ok; }
  virtual SourceStatus ReadShared(uint64_t nPosition, void* pOut, uint32_t nCount) const = 0;
};

struct CSourceRead {
  SourceStatus status;
  // Units read into the buffer before the one that failed.
  uint32_t nUnits;
};

class CSectorSource {
 public:
  virtual ~CSectorSource() = default;
  // Bytes in each unit: 2448 for a CD image's frames (sector and
  // subchannel), the block of a plain image otherwise.
  virtual uint32_t UnitSize() const = 0;
  virtual uint64_t UnitCount() const = 0;
  // The bytes the units hold; the last unit is completed with zeros.
  virtual uint64_t ByteCount() const = 0;
  // Reads nUnits units from nFirst on into pOut, nUnits * UnitSize() bytes.
  // Units past UnitCount() are reported damaged, after those before them.
  virtual CSourceRead Read(uint64_t nFirst, uint32_t nUnits, unsigned char* pOut) = 0;
  // What a host shows of the image: its format and how it is coded.
  virtual std::string Description() const = 0;
};
