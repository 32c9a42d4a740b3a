// libFuzzer target: the input is a CHD map, after four bytes that give the
// hunk count and the hunk size (512 << n, or 8 CD frames when bit 3 is
// set). Every entry of a map that decodes names data inside the file the
// shape describes.
#include <cstdlib>
#include <vector>

#include "image/ByteOrder.h"
#include "image/ChdMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 4) return 0;
  const uint32_t nHunkBytes = (pData[3] & 8) ? 8 * 2448 : 512u << (pData[3] & 7);
  const CMapShape shape{ReadBE16(pData, 0) + (uint64_t{pData[2] & 0x0Fu} << 16), nHunkBytes, 512, 124, 1u << 30};
  std::vector<CHunkEntry> map;
  if (DecodeChdMap(pData + 4, nSize - 4, shape, map) != SourceStatus::ok) return 0;
  if (map.size() != shape.nHunkCount) std::abort();
  for (const CHunkEntry& entry : map)
    if (entry.Kind() != HUNK_ZERO &&
        (entry.Length() > nHunkBytes || entry.Offset() < 124 || entry.Offset() + entry.Length() > shape.nFileSize))
      std::abort();
  return 0;
}
