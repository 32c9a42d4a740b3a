// One extraction: the walk over a subtree and the making of each output,
// steered by the host's callback, over the disc, the reader and the tree.
#pragma once

#include <cstdint>
#include <string>

#include "extract/FileCopy.h"
#include "extract/HostCallback.h"
#include "platform/AlignedBuffer.h"
#include "platform/Folder.h"
#include "platform/SystemPath.h"
#include "torva.h"

class CDisc;
class CFile;
class CFolderTrail;
class CNode;
class COutputFile;
class CTreeISO;
class CVolumeReader;

// ExtractFile's result when the host answered ANSWER_STOP.
constexpr int64_t EXTRACT_STOPPED = -1;

// What the host said of an existing file with the flag that applies it to
// all files: it stands for the rest of one export's extraction.
struct CStandingAnswers {
  int bSkipExisting = 0;
  int bOverwriteExisting = 0;
};

class CExtraction {
 public:
  // pOutFile names the file being written while one is, for whoever must
  // abandon it when the extraction is torn down.
  CExtraction(CDisc& disc, CVolumeReader* pReader, CTreeISO& tree, PFNEXTRACTCALLBACK pfnCallback,
              CStandingAnswers& answers, CFile*& pOutFile);

  void ExtractItem(const volatile unsigned char* pbCancel, int bSubFolders, CNode* pNode, const char* pszDest);
  // One file to a path of the host's text (the destination, a separator
  // and the file's name on disk).
  int64_t ExtractFile(const platform::CSystemPath& outPath, CNode* pNode);

 private:
  int32_t Ask(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) const {
    return m_callback.Ask(pRecord, nBytesDone, nCode);
  }
  bool IsCancelled(const volatile unsigned char* pbCancel) const { return pbCancel && *pbCancel != 0; }
  int64_t ExtractInto(CFolderTrail& trail, CNode* pNode);
  int64_t WriteFileAt(const platform::CEntry& entry, CNode* pNode);
  bool CreateOutput(COutputFile& out, ItemRecord* pRecord, int64_t nSize, int64_t* pnResult);
  bool SettleExisting(ItemRecord* pRecord, int64_t nSize, int64_t* pnResult);
  int64_t FinishOutput(COutputFile& out, ItemRecord* pRecord, bool bWhole, int64_t nResult);
  int64_t CopyPieces(CNode* pNode, ItemRecord* pRecord, CFile& out);
  int64_t Refuse(CNode* pNode, bool bUnsafe, long nError);
  int64_t ReportCutFolder(CNode* pDirectory);
  int64_t RefuseCreation(ItemRecord* pRecord, long nError, int64_t nSize);
  // What Rock Ridge records beyond a file's bytes (extract/UnixItems.cpp).
  int64_t FinishLink(COutputFile& out, ItemRecord* pRecord, int64_t nResult);
  int64_t ReportSpecial(ItemRecord* pRecord);
  void ApplyRecordedMode(CFile& out, const CNode& node) const;
  void ApplyFolderMode(const platform::CFolder& folder, const CNode& node) const;

  CDisc& m_disc;
  CVolumeReader* m_pReader;
  CTreeISO& m_tree;
  CHostCallback m_callback;
  CStandingAnswers& m_answers;
  CFile*& m_pOutFile;
  // Whether the item being extracted is the one the host named, whose own
  // folder is the destination.
  int m_bTopLevel = 1;
  // The process's file mode creation mask, read as an extraction begins.
  uint32_t m_nUmask = 0;
  // Kept from one file's copy to the next (not per thread: a host's thread
  // may end at any time).
  CCopyBuffers m_buffers;
};
