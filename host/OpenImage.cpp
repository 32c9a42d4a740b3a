#include "OpenImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "PlugInLocale.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "Console.h"
#include "ImageFacts.h"
#include "PathText.h"

namespace {

// The plug-in says only that the file cannot be opened; the system says why.
std::string OpenFailureReason(const std::string& imagePath) {
  std::error_code error;
  if (std::filesystem::is_directory(PathOf(imagePath), error)) return "it is a folder";
  errno = 0;
  std::FILE* pFile = std::fopen(imagePath.c_str(), "rb");
  if (!pFile) return std::strerror(errno);
  std::fclose(pFile);
  const std::string missing = MissingDataFile(imagePath);
  if (!missing.empty()) return "the data file it names, " + missing + ", is not beside it";
  return "it cannot be read";
}

// Pipes, terminals and sockets: the plug-in reads an image at many
// positions, and such a file would only look like a damaged image.
#ifdef _WIN32
bool IsStream(const std::string& imagePath) {
  const HANDLE hFile = CreateFileW(PathOf(imagePath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return false;
  const DWORD nType = GetFileType(hFile);
  CloseHandle(hFile);
  return nType == FILE_TYPE_PIPE || nType == FILE_TYPE_CHAR;
}
#else
bool IsStream(const std::string& imagePath) {
  struct stat status {};
  if (stat(imagePath.c_str(), &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode);
}
#endif

}  // namespace

void ReportError(const std::string& message) { WriteText(stderr, "torva: " + ToUserText(message) + "\n"); }

bool OpenImage(const CPlugIn& plugIn, const std::string& imagePath) {
  if (IsStream(imagePath)) {
    ReportError("cannot open " + imagePath + ": torva needs a file it can seek in, not a pipe or a device");
    return false;
  }
  const int32_t nResult = plugIn.OpenFile(imagePath.c_str());
  switch (nResult) {
    case RESULT_OK: return true;
    case RESULT_OPEN_FAILED: ReportError("cannot open " + imagePath + ": " + OpenFailureReason(imagePath)); break;
    case RESULT_BAD_IMAGE:
      // A sheet read without its data file looks like a damaged image.
      if (const std::string missing = MissingDataFile(imagePath); !missing.empty())
        ReportError("cannot open " + imagePath + ": the data file it names, " + missing + ", is not beside it");
      else if (const std::string refusal = CompressedRefusal(imagePath); !refusal.empty())
        ReportError("cannot open " + imagePath + ": " + refusal);
      else
        ReportError(imagePath + " is not a CD/DVD image, or its volume is damaged");
      break;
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
