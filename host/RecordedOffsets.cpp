#include "RecordedOffsets.h"

#include <vector>

namespace {

CRecordedOffsets* g_pLearning = nullptr;

// A destination below the image file: a path through a file, in which no
// folder and no file can be made, so that each file is refused with a
// record of its own. Its ".." step has the plug-in refuse each file before
// it tries the disk at all; the path without it leads through the file too.
std::string UnwritableDestination(const std::string& imagePath) {
#ifdef _WIN32
  return imagePath + "\\absent\\..\\absent\\";
#else
  return imagePath + "/absent/../absent/";
#endif
}

}  // namespace

bool CRecordedOffsets::Probe(const CPlugIn& plugIn, ItemRecord* pItem, const std::string& imagePath) {
  m_bCancel = 0;
  g_pLearning = this;
  const std::string destination = UnwritableDestination(imagePath);
  const int32_t nResult = plugIn.ExtractISO(pItem, destination.c_str(), &m_bCancel, 1, &Callback);
  g_pLearning = nullptr;
  return nResult != RESULT_BAD_IMAGE;
}

bool CRecordedOffsets::Learn(const CPlugIn& plugIn, ItemRecord* pItem, const std::string& imagePath) {
  return Probe(plugIn, pItem, imagePath);
}

// Directories in the plug-in's order, a level at a time; the extraction of
// a single file reads nothing more.
bool CRecordedOffsets::LearnFirst(const CPlugIn& plugIn, ItemRecord* pItem, const std::string& imagePath) {
  constexpr size_t MAX_DIRECTORIES = 64;
  std::vector<ItemRecord*> pending{pItem};
  for (size_t i = 0; i < pending.size() && i < MAX_DIRECTORIES && !m_bFirstKnown; ++i) {
    ItemRecord* pDirectory = pending[i];
    if (!pDirectory->bDirectory) return Probe(plugIn, pDirectory, imagePath);
    if (plugIn.ExpandTree(pDirectory) == RESULT_BAD_IMAGE) return false;
    for (ItemRecord* p = plugIn.GetFirstChild(pDirectory); p; p = plugIn.GetNextSibling(p)) {
      if (!p->bDirectory) return Probe(plugIn, p, imagePath);
      pending.push_back(p);
    }
  }
  return true;
}

int32_t TORVA_CALL CRecordedOffsets::Callback(ItemRecord* pRecord, uint32_t, int32_t) {
  CRecordedOffsets& self = *g_pLearning;
  if (!self.m_bFirstKnown) {
    self.m_nFirst = pRecord->byGmtOffset;
    self.m_bFirstKnown = true;
  }
  // Most volumes record one offset: only the files that differ from the
  // first are kept.
  if (pRecord->byGmtOffset != self.m_nFirst) self.m_offsets[pRecord->pNode] = pRecord->byGmtOffset;
  // Whatever the call, nothing is to be written.
  return ANSWER_SKIP;
}

bool CRecordedOffsets::OffsetOf(const ItemRecord& item, int& nOffsetSteps) const {
  const auto found = item.bDirectory ? m_offsets.end() : m_offsets.find(item.pNode);
  if (found != m_offsets.end()) {
    nOffsetSteps = found->second;
    return true;
  }
  nOffsetSteps = m_nFirst;
  return m_bFirstKnown;
}
