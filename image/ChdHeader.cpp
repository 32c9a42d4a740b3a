#include "image/ChdHeader.h"

#include <algorithm>
#include <cstring>

#include "image/BlockedSource.h"
#include "image/ByteOrder.h"

namespace {

constexpr char SIGNATURE[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
constexpr size_t LENGTH_OFFSET = 8;
constexpr size_t VERSION_OFFSET = 12;
constexpr size_t CODECS_OFFSET = 16;
constexpr size_t LOGICAL_OFFSET = 32;
constexpr size_t MAP_OFFSET = 40;
constexpr size_t META_OFFSET = 48;
constexpr size_t HUNK_BYTES_OFFSET = 56;
constexpr size_t UNIT_BYTES_OFFSET = 60;
constexpr size_t PARENT_SHA1_OFFSET = 104;
constexpr size_t SHA1_SIZE = 20;

}  // namespace

SourceStatus ReadChdHeader(CByteInput& input, CChdHeader& out) {
  unsigned char head[CHD_V5_HEADER_SIZE] = {};
  if (input.Size() < VERSION_OFFSET + 4) return SourceStatus::notFormat;
  const SourceStatus status =
      input.ReadAt(0, head, static_cast<uint32_t>(std::min<uint64_t>(input.Size(), sizeof head)));
  if (status != SourceStatus::ok) return status;
  if (std::memcmp(head, SIGNATURE, sizeof SIGNATURE) != 0) return SourceStatus::notFormat;
  out.nVersion = ReadBE32(head, VERSION_OFFSET);
  if (out.nVersion != 5) return SourceStatus::unsupported;
  if (input.Size() < CHD_V5_HEADER_SIZE || ReadBE32(head, LENGTH_OFFSET) != CHD_V5_HEADER_SIZE)
    return SourceStatus::damaged;
  for (unsigned i = 0; i < CHD_CODEC_SLOTS; ++i) out.codecs[i] = ReadBE32(head, CODECS_OFFSET + 4 * i);
  out.nLogicalBytes = ReadBE64(head, LOGICAL_OFFSET);
  out.nMapOffset = ReadBE64(head, MAP_OFFSET);
  out.nMetaOffset = ReadBE64(head, META_OFFSET);
  out.nHunkBytes = ReadBE32(head, HUNK_BYTES_OFFSET);
  out.nUnitBytes = ReadBE32(head, UNIT_BYTES_OFFSET);
  out.bHasParent = std::any_of(head + PARENT_SHA1_OFFSET, head + PARENT_SHA1_OFFSET + SHA1_SIZE,
                               [](unsigned char c) { return c != 0; });
  if (out.nUnitBytes == 0 || out.nHunkBytes == 0 || out.nHunkBytes % out.nUnitBytes != 0 ||
      out.nHunkBytes > MAX_BLOCK_SIZE)
    return SourceStatus::damaged;
  out.nHunkCount = (out.nLogicalBytes + out.nHunkBytes - 1) / out.nHunkBytes;
  if (out.bHasParent) return SourceStatus::needsParent;
  return SourceStatus::ok;
}
