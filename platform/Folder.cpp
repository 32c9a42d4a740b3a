// What a held folder does the same on every system; the backends open and
// close it.
#include "platform/Folder.h"

namespace platform {

CFolder::CFolder(CFolder&& other) noexcept : m_hFolder(other.m_hFolder) { other.m_hFolder = NO_FOLDER; }

CFolder& CFolder::operator=(CFolder&& other) noexcept {
  if (this != &other) {
    Close();
    m_hFolder = other.m_hFolder;
    other.m_hFolder = NO_FOLDER;
  }
  return *this;
}

CFolder::~CFolder() { Close(); }

CFileId CFolder::GetId() const {
  CFileId id;
  if (IsOpen()) IdOfFile(m_hFolder, &id);
  return id;
}

}  // namespace platform
