#include "extract/OutputFile.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Names that no earlier try took; a name taken by anything, a link
// included, is passed over.
constexpr int NAME_TRIES = 64;

std::u16string TempName() {
  static uint32_t s_nNext = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  s_nNext = s_nNext * 1664525u + 1013904223u;
  char szDigits[9];
  std::snprintf(szDigits, sizeof szDigits, "%08x", static_cast<unsigned>(s_nNext));
  std::u16string name = u".torva-";
  for (const char* p = szDigits; *p; ++p) name += static_cast<char16_t>(*p);
  return name;
}

}  // namespace

COutputFile::~COutputFile() { Abandon(); }

long COutputFile::MakeAt(const platform::CEntry& entry) {
  if (m_bLink) return platform::MakeLinkAt(entry, m_linkTarget);
  intptr_t hFile = hFileNull;
  const long nError = platform::CreateNewFile(entry, &hFile);
  if (nError == 0) AdoptForWriting(hFile);
  return nError;
}

long COutputFile::CreateNew() { return MakeAt(m_entry); }

long COutputFile::CreateReplacement() {
  long nError = 0;
  for (int n = 0; n < NAME_TRIES; ++n) {
    m_tempPath = m_entry.path;
    m_tempPath.SetLength(m_entry.nName);
    m_tempPath.AppendName(TempName().c_str());
    nError = MakeAt(TempEntry());
    if (nError == 0) {
      m_bReplacing = true;
      return 0;
    }
    if (!platform::IsExistsError(nError)) break;
  }
  return nError;
}

long COutputFile::OpenInPlace() {
  intptr_t hFile = hFileNull;
  const long nError = platform::OpenToWriteInto(m_entry, &hFile);
  if (nError == 0) AdoptForWriting(hFile);
  m_bInPlace = nError == 0;
  return nError;
}

long COutputFile::PutInPlace() {
  if (!m_bReplacing) return 0;
  const long nError = platform::ReplaceEntry(TempEntry(), m_entry);
  if (nError != 0) Abandon();
  m_bReplacing = false;
  return nError;
}

void COutputFile::Abandon() noexcept {
  Abort();
  if (m_bReplacing) platform::RemoveEntry(TempEntry());
  m_bReplacing = false;
}
