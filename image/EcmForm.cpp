/*
 * Presents ECM records as plain sector bytes and finds the ".ecm" file that can stand in for a
 * data file. FindEcmForm opens the candidate and tries it through OpenEcmBytes, so a matching name
 * alone is not enough. Without TORVA_COMPRESSION, OpenEcmBytes gives null and the search fails.
 */
#include "image/EcmForm.h"

#include <cctype>

#include "image/Sheets.h"
#include "platform/File.h"
#if TORVA_COMPRESSION
#include "image/CompressedImage.h"
#include "image/ContainerKinds.h"
#include "image/SourceBytes.h"
#endif

namespace {

constexpr char ECM_EXTENSION[] = ".ecm";
constexpr size_t ECM_EXTENSION_LENGTH = sizeof ECM_EXTENSION - 1;

}  // namespace

std::unique_ptr<CSectorBytes> OpenEcmBytes(CFile& file) {
#if TORVA_COMPRESSION
  const CCompressedImage image = OpenCompressedImage(KIND_ECM, file);
  if (image.status == SourceStatus::ok) return std::make_unique<CSourceBytes>(image.pSource);
#else
  (void)file;
#endif
  return nullptr;
}

bool FindEcmForm(const std::string& path, std::string* pEcmPath, uint64_t* pnSize) {
  // With no separator in the path, npos + 1 wraps to 0 and the whole path is the name.
  const size_t nName = path.find_last_of("/\\") + 1;
  const std::string ecmPath = ResolveNamedFile(path, path.substr(nName) + ECM_EXTENSION);
  CFile file;
  if (!file.Open(ecmPath.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return false;
  try {
    const std::unique_ptr<CSectorBytes> pBytes = OpenEcmBytes(file);
    if (!pBytes) return false;
    *pnSize = pBytes->Size();
  } catch (const CFileException&) {
    return false;
  }
  *pEcmPath = ecmPath;
  return true;
}

std::string WithoutEcmExtension(const std::string& path) {
  // A path that is nothing but the extension also gives an empty result.
  if (path.size() <= ECM_EXTENSION_LENGTH) return std::string();
  const size_t nAt = path.size() - ECM_EXTENSION_LENGTH;
  for (size_t i = 0; i < ECM_EXTENSION_LENGTH; ++i)
    if (std::tolower(static_cast<unsigned char>(path[nAt + i])) != ECM_EXTENSION[i]) return std::string();
  return path.substr(0, nAt);
}
