// The host's side of one extraction run: the answers to the plug-in's
// callback, the times of the files written, the report of what was
// skipped or refused, and Ctrl-C.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DiskTrail.h"
#include "FailedFiles.h"
#include "PlugIn.h"
#include "Progress.h"
#include "TreeWalk.h"
#include "WrittenPaths.h"

// What to do with an output file that exists already.
enum class EExisting { ASK, OVERWRITE, SKIP, KEEP_AND_REPORT };

// The folder inside the extracted item that holds a callback's file,
// found by walking the item's tree in the plug-in's own order alongside
// the extraction: a step costs one call, whatever the depth, and no full
// path is asked for or kept per folder.
class CFolderFinder {
 public:
  explicit CFolderFinder(const CPlugIn& plugIn) : m_plugIn(plugIn) {}
  void Begin(ItemRecord* pTop);
  // Moves the walk to the record's file; false when it is not below the top.
  bool Find(ItemRecord* pRecord);
  // After Find: the walk, whose last level holds the file.
  const CTreeWalk& Walk() const { return *m_pWalk; }
  // After Find: the file's folder below the top ("docs/sub/", "" for the
  // top's own files).
  std::string Folder() const;
  // True once a record came that the walk had passed, since Begin.
  bool CameOutOfOrder() const { return m_bOutOfOrder; }

 private:
  bool Search(void* pNode);

  const CPlugIn& m_plugIn;
  ItemRecord* m_pTop = nullptr;
  std::unique_ptr<CTreeWalk> m_pWalk;
  void* m_pLastNode = nullptr;
  bool m_bFound = false;
  bool m_bOutOfOrder = false;
};

// Where one TORVA_ExtractISO puts its files.
struct CItemDestination {
  std::string m_display;         // as the user named it, ending with '/'
  std::string m_system;          // on disk, absolute, ending with the separator
  ItemRecord* m_pTop = nullptr;  // the item extracted
  bool m_bSingleFile = false;
  // No other item of the run comes after this one.
  bool m_bLastItem = true;
};

class CExtractSession {
 public:
  CExtractSession(const CPlugIn& plugIn, CProgress& progress, EExisting existing, bool bFlat, bool bTimes);

  // Before each TORVA_ExtractISO: where its files land.
  void BeginItem(const CItemDestination& destination);
  // After it, with its result: the file in hand, if any, is done (cut
  // short when the extraction failed). True when the extraction failed in
  // a write that was reported with its file: nothing more is begun, and
  // the image itself is fine.
  bool EndItem(int32_t nResult);
  // After an extraction of pTop that ran to its end: the folders it could
  // not make that no file told of.
  void CheckFolders(ItemRecord* pTop);

  // The callback for TORVA_ExtractISO; it hands the calls to the session of
  // the run in progress.
  static int32_t TORVA_CALL Callback(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode);

  volatile unsigned char* CancelByte() { return &m_bCancel; }
  bool Stopped() const { return m_bCancel != 0; }
  // The offset from Greenwich (15-minute steps) of the first file's record
  // that holds one: the zone that the disc's writer recorded, 0 before any
  // file.
  int FirstOffset() const { return m_nFirstOffset; }
  // An item refused before the plug-in saw it (reported by the caller),
  // for the exit status.
  void CountRefusedItem() { ++m_nRefusedItems; }
  // What the run did with existing files and how it ended, for the line
  // after the progress: "" when every file was new and written.
  std::string Summary() const;
  // Prints what was not done; the exit status (0 or 1) of the run.
  int Report();

 private:
  // The output file that the plug-in writes, from its start call until a
  // call about another file or the end of TORVA_ExtractISO.
  struct CFileInHand {
    void* m_pNode = nullptr;
    std::string m_display, m_system;
    uint32_t m_nSize = 0;
    uint32_t m_nDone = 0;
    bool m_bTimeKnown = false;
    int64_t m_nTime = 0;
  };

  int32_t OnCall(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode);
  int32_t OnStart(ItemRecord* pRecord);
  int32_t OnExists(ItemRecord* pRecord);
  int32_t Ask(ItemRecord* pRecord);
  int32_t Keep(ItemRecord* pRecord, int32_t nAnswer);
  int32_t Refuse(ItemRecord* pRecord, const std::string& before, const std::string& after);
  uint64_t BytesWritten(uint32_t nBytesDone) const;
  int32_t Kept(ItemRecord* pRecord);
  // A file below a folder told of already, which its reports cover.
  bool IsBelowBlocked(ItemRecord* pRecord);
  void Block(size_t nLevel);
  void OnCreationFailed(ItemRecord* pRecord, int32_t nCode);
  int32_t OnUnsafe(ItemRecord* pRecord);
  // The folder of level nLevel of the finder's walk, as shown.
  std::string ShownFolder(size_t nLevel) const;
  // Gives the file in hand its time, through the folder that holds it.
  void SetTimeOfFileInHand();
  // Moves the trail of the files' times to the folder of the finder's
  // walk; false when it cannot be reached without a link.
  bool FollowWalk();
  void FinishFileInHand(bool bWhole);
  void FollowWrittenPaths(ItemRecord* pRecord);
  // The file's path below the destination, in the image's names and '/'.
  std::string RelativePath(ItemRecord* pRecord);
  // As messages show it.
  std::string ShownPath(ItemRecord* pRecord);
  // Where the plug-in writes it; empty when the record cannot tell.
  std::string SystemPath(ItemRecord* pRecord);

  static CExtractSession* s_pCurrent;
  const CPlugIn& m_plugIn;
  CProgress& m_progress;
  CFolderFinder m_finder;
  CFailedFiles m_failed;
  EExisting m_existing;
  bool m_bFlat;
  bool m_bTimes;
  CItemDestination m_destination;
  CFileInHand m_inHand;
  bool m_bInHand = false;
  // Output paths written in this run: a second item that lands on one of
  // them is kept out and reported.
  CWrittenPaths m_written;
  volatile unsigned char m_bCancel = 0;
  bool m_bQuit = false;
  bool m_bFirstOffsetKnown = false;
  int m_nFirstOffset = 0;
  uint64_t m_nFailures = 0;
  uint64_t m_nKeptUnasked = 0;
  uint64_t m_nRefusedItems = 0;
  uint64_t m_nKept = 0;
  uint64_t m_nReplaced = 0;
  void* m_pReplacing = nullptr;
  bool m_bWriteFailed = false;
  // The folder whose files were told of (a link, or one that could not be
  // made): its level in the finder's walk and its directory.
  size_t m_nBlockedLevel = 0;
  ItemRecord* m_pBlocked = nullptr;
  // The folder of the files last given their times, and the directories
  // of its levels below the destination.
  CDiskTrail m_timeTrail;
  std::vector<ItemRecord*> m_timeFolders;
  // Folders the image ends before.
  uint64_t m_nCutFolders = 0;
};
