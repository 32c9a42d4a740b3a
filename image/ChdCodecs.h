// The codecs of CHD hunks. Each decodes one hunk's stored bytes into
// exactly its size, or fails: data that decodes to more or less, or does
// not decode, is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CChdCodec {
 public:
  virtual ~CChdCodec() = default;
  virtual bool Decode(const unsigned char* pIn, size_t nIn, unsigned char* pOut, size_t nOut) = 0;
};

// The codec a header's tag names, for hunks of nHunkBytes; null for a tag
// this reader does not know, or a CD codec with hunks that are no whole
// number of frames.
std::unique_ptr<CChdCodec> MakeChdCodec(uint32_t nTag, uint32_t nHunkBytes);

// Whether a tag names one of the CD codecs, whose hunks hold frames of a
// 2352-byte sector and 96 bytes of subchannel.
bool IsChdCdCodec(uint32_t nTag);
