#include "OpenImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The plug-in says only that the file cannot be opened; the system says why.
std::string OpenFailureReason(const std::string& imagePath) {
  std::error_code error;
  if (std::filesystem::is_directory(imagePath, error)) return "it is a folder";
  errno = 0;
  std::FILE* pFile = std::fopen(imagePath.c_str(), "rb");
  if (!pFile) return std::strerror(errno);
  std::fclose(pFile);
  return "it cannot be read";
}

}  // namespace

void ReportError(const std::string& message) { std::fprintf(stderr, "torva: %s\n", message.c_str()); }

bool OpenImage(const CPlugIn& plugIn, const std::string& imagePath) {
  const int32_t nResult = plugIn.OpenFile(imagePath.c_str());
  switch (nResult) {
    case RESULT_OK: return true;
    case RESULT_OPEN_FAILED: ReportError("cannot open " + imagePath + ": " + OpenFailureReason(imagePath)); break;
    case RESULT_BAD_IMAGE: ReportError(imagePath + " is not a CD/DVD image, or its volume is damaged"); break;
    case DETECT_FLAGGED:
      ReportError("cannot open " + imagePath + ": its headered container is flagged as not to be opened");
      break;
    case DETECT_LOCKED: ReportError("cannot open " + imagePath + ": its headered container is locked"); break;
    default: ReportError("cannot open " + imagePath + " (result " + std::to_string(nResult) + ")"); break;
  }
  // A refused image stays open, and the image object stays, until closed.
  plugIn.CloseFile();
  return false;
}
