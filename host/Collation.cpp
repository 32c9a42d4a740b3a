#include "Collation.h"

#include <algorithm>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "HostText.h"
#endif

namespace {

#ifdef _WIN32

// The user's sort order over the name's characters: the C runtime's locale
// knows only the legacy code page, not the UTF-8 one names come in.
std::string CollationKey(const char* pszName) {
  const std::wstring wide = HostTextToWide(pszName, std::strlen(pszName));
  if (wide.empty()) return std::string();
  const int nWide = static_cast<int>(wide.size());
  const int nBytes = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, wide.data(), nWide, nullptr, 0);
  if (nBytes <= 0) return pszName;
  std::string key(static_cast<size_t>(nBytes), '\0');
  LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, wide.data(), nWide, reinterpret_cast<LPWSTR>(&key[0]), nBytes);
  // The key ends with a NUL byte of its own.
  while (!key.empty() && key.back() == '\0') key.pop_back();
  return key;
}

#else

// The locale's collation key: comparing keys bytewise orders as strcoll
// does, at one transformation per name instead of one per comparison.
std::string CollationKey(const char* pszName) {
  std::string key(std::strlen(pszName) * 4 + 1, '\0');
  size_t nLength = std::strxfrm(&key[0], pszName, key.size());
  if (nLength >= key.size()) {
    key.assign(nLength + 1, '\0');
    nLength = std::strxfrm(&key[0], pszName, key.size());
  }
  key.resize(nLength);
  return key;
}

#endif

}  // namespace

void SortByName(std::vector<ItemRecord*>& items) {
  struct CKeyed {
    std::string key;
    ItemRecord* pItem;
  };
  std::vector<CKeyed> keyed;
  keyed.reserve(items.size());
  for (ItemRecord* pItem : items) keyed.push_back({CollationKey(pItem->szName), pItem});
  std::sort(keyed.begin(), keyed.end(), [](const CKeyed& a, const CKeyed& b) {
    if (const int n = a.key.compare(b.key)) return n < 0;
    return std::strcmp(a.pItem->szName, b.pItem->szName) < 0;
  });
  for (size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].pItem;
}

std::vector<ItemRecord*> ChildrenOf(const CPlugIn& plugIn, ItemRecord* pDirectory, bool bSorted) {
  std::vector<ItemRecord*> children;
  for (ItemRecord* p = plugIn.GetFirstChild(pDirectory); p; p = plugIn.GetNextSibling(p)) children.push_back(p);
  if (bSorted) SortByName(children);
  return children;
}
