#include "LinkTarget.h"

#include "ItemText.h"

#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

#ifdef _WIN32

// No tree of the Windows plug-in holds links.
std::string ExtractedTarget(const CPlugIn&, const ItemRecord&) { return std::string(); }

#else

std::string ExtractedTarget(const CPlugIn& plugIn, const ItemRecord& item) {
  const char* pszTemp = std::getenv("TMPDIR");
  std::string folder = std::string(pszTemp && *pszTemp ? pszTemp : "/tmp") + "/torva-link-XXXXXX";
  if (!mkdtemp(&folder[0])) return std::string();
  const unsigned char byCancel = 0;
  // The plug-in reads nothing of a record but its node.
  ItemRecord copy = item;
  plugIn.ExtractISO(&copy, (folder + "/").c_str(), &byCancel, 0, nullptr);
  std::string target;
  if (DIR* pFolder = opendir(folder.c_str())) {
    while (const dirent* pEntry = readdir(pFolder)) {
      const std::string name = pEntry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + name;
      char buffer[4096];
      const ssize_t nLength = readlink(path.c_str(), buffer, sizeof buffer);
      if (nLength > 0) target.assign(buffer, static_cast<size_t>(nLength));
      unlink(path.c_str());
    }
    closedir(pFolder);
  }
  rmdir(folder.c_str());
  return target;
}

#endif

}  // namespace

std::string ReadLinkTarget(const CPlugIn& plugIn, const ItemRecord& item) {
  if (item.byReserved != ITEM_LINK) return std::string();
  const std::string target = LinkTarget(item);
  return target.empty() ? ExtractedTarget(plugIn, item) : target;
}
