#include "image/CompressedImage.h"

#include "image/ChdSource.h"
#include "image/ContainerKinds.h"
#include "image/CsoSource.h"
#include "image/EcmSource.h"

namespace {

template <typename Source>
CCompressedImage OpenAs(std::unique_ptr<CByteInput> pInput) {
  CCompressedImage image;
  std::unique_ptr<Source> pSource;
  image.status = Source::Open(std::move(pInput), pSource);
  image.pSource = std::move(pSource);
  return image;
}

}  // namespace

CCompressedImage OpenCompressedImage(int nKind, std::unique_ptr<CByteInput> pInput) {
  switch (nKind) {
    case KIND_CHD: {
      CCompressedImage image = OpenAs<CChdSource>(std::move(pInput));
      if (image.pSource) image.tracks = static_cast<const CChdSource&>(*image.pSource).Tracks();
      return image;
    }
    case KIND_CSO:
    case KIND_ZSO: return OpenAs<CCsoSource>(std::move(pInput));
    case KIND_ECM: return OpenAs<CEcmSource>(std::move(pInput));
    default: return {};
  }
}
