#include "image/CompressedImage.h"

#include "image/ByteInputs.h"
#include "image/ChdCodecs.h"
#include "image/ChdSource.h"
#include "image/ContainerKinds.h"
#include "image/CsoSource.h"
#include "image/EcmSource.h"

namespace {

constexpr size_t CSO_VERSION_OFFSET = 20;

template <typename Source>
CCompressedImage OpenAs(CFile& file) {
  CCompressedImage image;
  std::unique_ptr<Source> pSource;
  image.status = Source::Open(std::make_unique<CFileInput>(file), pSource);
  if (pSource) image.text = pSource->Description();
  image.pSource = std::move(pSource);
  return image;
}

// What of a CHD image this reader does not take: its version, or the
// first codec it does not know.
std::string ChdUnsupported(CFile& file) {
  CFileInput input(file);
  CChdHeader header;
  if (ReadChdHeader(input, header) == SourceStatus::unsupported)
    return "CHD version " + std::to_string(header.nVersion);
  for (uint32_t nTag : header.codecs)
    if (nTag != 0 && !MakeChdCodec(nTag, header.nHunkBytes)) return "CHD codec " + ChdTagText(nTag);
  return "CHD image";
}

std::string CsoUnsupported(CFile& file, int nKind) {
  CFileInput input(file);
  unsigned char nVersion = 0;
  input.ReadAt(CSO_VERSION_OFFSET, &nVersion, 1);
  return std::string(nKind == KIND_ZSO ? "ZSO" : "CSO") + " version " + std::to_string(nVersion);
}

}  // namespace

CCompressedImage OpenCompressedImage(int nKind, CFile& file) {
  CCompressedImage image;
  switch (nKind) {
    case KIND_CHD:
      image = OpenAs<CChdSource>(file);
      if (image.pSource) image.tracks = static_cast<const CChdSource&>(*image.pSource).Tracks();
      if (image.status == SourceStatus::unsupported) image.text = ChdUnsupported(file);
      break;
    case KIND_CSO:
    case KIND_ZSO:
      image = OpenAs<CCsoSource>(file);
      if (image.status == SourceStatus::unsupported) image.text = CsoUnsupported(file, nKind);
      break;
    case KIND_ECM: image = OpenAs<CEcmSource>(file); break;
    default: break;
  }
  return image;
}
