#include "extract/TraversalTest.h"

#include "platform/FileSystem.h"

bool IsUnsafePath(const char* pszPath) {
  if (!platform::FindText(pszPath, "..")) return false;
  static const char* const PARENT_STEPS[] = {"/..", "\\..", "../", "..\\"};
  for (const char* pszStep : PARENT_STEPS)
    if (platform::FindText(pszPath, pszStep)) return true;
  return false;
}
