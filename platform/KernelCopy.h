// Copying between two files inside the system, page cache to page cache,
// without the bytes passing through our memory. Only some systems and file
// systems offer it; the caller copies through memory where it is refused.
#pragma once

#include <cstdint>

namespace platform {
namespace os {

// How the bytes travel where a system has more than one way: its choice,
// or one named way (for tests), each falling back to the other where the
// system declines it.
enum class CopyWay { Any, FileRange, Splice };

// Copies up to nCount bytes of hIn from nFrom on to hOut at its current
// position, advancing it. Returns 0 or the system's error code; *pnCopied
// is what arrived either way, less than nCount without error when hIn ends.
long CopyRange(intptr_t hIn, uint64_t nFrom, intptr_t hOut, uint64_t nCount, uint64_t* pnCopied,
               CopyWay way = CopyWay::Any);
// Whether an error of CopyRange means that the system declines this copy
// (other file systems, an old kernel, a file it cannot copy) rather than
// that the copy failed.
bool IsCopyRefused(long nError);
// Cuts the file to nLength bytes; its position is left where it was.
long Truncate(intptr_t hFile, uint64_t nLength);

}  // namespace os
}  // namespace platform
