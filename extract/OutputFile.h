// The output file of one extracted file, and how it comes to stand at its
// place: a new file is created there; one that replaces an existing file
// is written under a name of its own in the same folder and takes the old
// one's place only once it is whole, so that the old file, and whatever
// else shares it (a hard link, a link, a reader), stays as it was until
// then, and for good when the new one is not whole; a FIFO or a device the
// user put at the place is written into.
#pragma once

#include "platform/File.h"
#include "platform/Folder.h"

class COutputFile : public CFile {
 public:
  explicit COutputFile(const platform::CEntry& entry) : m_entry(entry) {}
  // A replacement not put in place is removed.
  ~COutputFile() override;

  const platform::CEntry& Entry() const { return m_entry; }
  bool IsReplacement() const { return m_bReplacing; }
  // Written into what stood at the place (a FIFO or device).
  bool IsInPlace() const { return m_bInPlace; }

  // Makes the output a symbolic link holding target: CreateNew and
  // CreateReplacement then make the link, not a file, and there is nothing
  // to write.
  void SetLinkTarget(const std::string& target) {
    m_linkTarget = target;
    m_bLink = true;
  }
  bool IsLink() const { return m_bLink; }

  // Each opens the file for writing: 0 or the system's error code. A new
  // file fails with the code for an existing entry when anything stands at
  // the place (platform::IsExistsError).
  long CreateNew();
  long CreateReplacement();
  long OpenInPlace();

  // A whole replacement, closed, takes the old file's place: 0, or the
  // system's code when it cannot (then it is removed, the old file kept).
  long PutInPlace();
  // The file is not to stand: closed without raising; a replacement is
  // removed, a new file keeps what was written.
  void Abandon() noexcept;

 private:
  platform::CEntry TempEntry() const { return platform::CEntry{m_entry.folder, m_tempPath, m_entry.nName}; }
  long MakeAt(const platform::CEntry& entry);

  const platform::CEntry m_entry;
  platform::CSystemPath m_tempPath;
  bool m_bReplacing = false;
  bool m_bInPlace = false;
  bool m_bLink = false;
  std::string m_linkTarget;
};
