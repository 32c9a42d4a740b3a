// A path as the file system's calls take it. On Windows it is 16-bit text
// for the wide calls, so that a name reaches the disk whatever the code
// pages of the process and the thread; on POSIX it is bytes, with '/'
// between the components: the host's text as it stands, and names of the
// volume in UTF-8 (or as the bytes it recorded) whatever the thread's code
// page, so that no two names meet in one because of it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

#if defined(_WIN32)
using SystemChar = wchar_t;
#else
using SystemChar = char;
#endif

class CSystemPath {
 public:
  // The longest name a component takes on POSIX, in bytes; on Windows a
  // name goes in as its 16-bit characters.
  static constexpr size_t MAX_NAME_BYTES = 255;

  CSystemPath() = default;
  // A path the host gave, where '\' separates (and on POSIX '/' as well): on
  // Windows decoded from the code page the system's ANSI calls decode it
  // with; on POSIX every '\' that is a character of its own becomes '/'.
  explicit CSystemPath(const char* pszHostText);

  void AppendSeparator();
  // One component from its 16-bit characters, which must hold no separator.
  // On POSIX it is encoded in UTF-8 (an unpaired surrogate in three bytes)
  // and cut to whole characters within MAX_NAME_BYTES.
  void AppendName(const char16_t* pszName);
#if !defined(_WIN32)
  // One component as bytes that are no UTF-8 (recorded so on the volume),
  // which must hold no separator; cut within MAX_NAME_BYTES.
  void AppendNameBytes(const std::string& bytes);
#endif

  // The text for the system's calls. On Windows a path longer than MAX_PATH
  // allows comes in its long form ("\\?\C:\...", "\\?\UNC\server\..."),
  // absolute and with '\' throughout; it stays valid until the path changes.
  const SystemChar* GetText() const;
  // In units of the system's text: 16-bit characters or bytes.
  size_t GetLength() const { return m_text.size(); }
  void SetLength(size_t nLength) { m_text.resize(nLength); }
  // Where the last component begins: the unit after the last separator, 0
  // when there is none.
  size_t NameStart() const;
  // Whether the ASCII text pszWanted occurs at or after unit nFrom, starting
  // at a character of its own (a trail byte never matches a dot or a
  // separator).
  bool Contains(const char* pszWanted, size_t nFrom = 0) const;

 private:
  std::basic_string<SystemChar> m_text;
#if defined(_WIN32)
  mutable std::wstring m_longForm;
#endif
};

}  // namespace platform
