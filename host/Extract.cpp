#include "Extract.h"

#include <filesystem>
#include <vector>

#include "Console.h"
#include "DiskName.h"
#include "DiskTrail.h"
#include "ExtractSession.h"
#include "FileTimes.h"
#include "FolderWalk.h"
#include "ImageFacts.h"
#include "Locate.h"
#include "OpenImage.h"
#include "PathText.h"
#include "Progress.h"
#include "Prompt.h"
#include "RecordedTime.h"
#include "Selection.h"
#include "Totals.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_FAILED = 2;
constexpr int EXIT_INTERRUPTED = 130;

enum class ETarget { DONE, REFUSED, READ_FAILED, WRITE_FAILED };

// A directory extracted with its folders, whose folders get their
// directories' dates once everything is written: where its files went,
// and whether it has a folder of its own there.
struct CDatedItem {
  ItemRecord* m_pItem;
  std::string m_system;
  bool m_bOwnFolder;
};

// Why a folder cannot be made where something else stands: the nearest
// part of its path that is there and is no folder, a file or a link that
// leads nowhere ("it" when that is the folder itself, and relative to here
// as the user's path is). Empty when nothing is in the way.
std::string ObstacleOf(const fs::path& folder, bool bRelative) {
  std::error_code code;
  const fs::path here = fs::current_path(code);
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    const fs::file_status status = fs::symlink_status(at, code);
    if (code || status.type() == fs::file_type::not_found) {
      if (at == at.parent_path()) break;
      continue;
    }
    const fs::path relative = at.lexically_relative(here);
    const bool bBelowHere = bRelative && !relative.empty() && *relative.begin() != "..";
    const std::string shown = at == folder ? "it" : DisplayPath(TextOf(bBelowHere ? relative : at));
    if (fs::is_symlink(status) && !fs::exists(at, code))
      return shown + " is a link to " + DisplayPath(TextOf(fs::read_symlink(at, code))) + ", which does not exist";
    if (!fs::is_directory(at, code)) return shown + " is a file, not a folder";
    break;
  }
  return std::string();
}

// The destination as the plug-in wants it: absolute and normalised, so that
// a user's "../out" passes its traversal test, and ending in the separator.
bool PrepareFolder(const std::string& folderText, std::string& text, std::string& error) {
  const fs::path folder = PathOf(folderText);
  std::error_code code;
  const fs::path absolute = fs::absolute(folder, code).lexically_normal();
  if (!code) fs::create_directories(absolute, code);
  if (code || !fs::is_directory(absolute)) {
    const std::string obstacle = ObstacleOf(absolute, folder.is_relative());
    error = "cannot create " + DisplayPath(folderText) + ": " +
            (!obstacle.empty() ? obstacle
             : code            ? code.message()
                               : "a file is in the way");
    return false;
  }
  text = TextOf(absolute);
  if (text.back() != fs::path::preferred_separator) text += static_cast<char>(fs::path::preferred_separator);
  return true;
}

// The folder of a named directory inside the destination, made or taken
// without following a link in its place: the destination is the user's
// choice, what lies in it is not.
bool PrepareOwnFolder(const std::string& outDir, const std::string& name, std::string& text, std::string& error) {
  std::string parent;
  if (!PrepareFolder(outDir, parent, error)) return false;
  const std::string shown = DisplayPath(TextOf(PathOf(outDir) / PathOf(name)));
  CDiskTrail trail;
  CDiskTrail::EPlace place = trail.Open(parent) ? trail.Enter(name) : CDiskTrail::EPlace::MISSING;
  if (place == CDiskTrail::EPlace::MISSING && trail.IsOpen()) {
    const int nError = trail.MakeFolder(name);
    place = trail.Enter(name);
    if (place == CDiskTrail::EPlace::MISSING) error = "cannot create " + shown + ": " + SystemMessage(nError);
  }
  if (place == CDiskTrail::EPlace::LINK) error = shown + " is a link: not followed";
  if (place == CDiskTrail::EPlace::OTHER) error = "cannot create " + shown + ": it is a file, not a folder";
  text = parent + name + static_cast<char>(fs::path::preferred_separator);
  return place == CDiskTrail::EPlace::FOLDER;
}

EExisting ExistingPolicy(const COptions& options) {
  if (options.m_bOverwrite) return EExisting::OVERWRITE;
  if (options.m_bSkipExisting) return EExisting::SKIP;
  return CanAsk() ? EExisting::ASK : EExisting::KEEP_AND_REPORT;
}

// A folder made by the host for a named directory must stay inside DIR, as
// the plug-in's own folders do.
bool IsSafeFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

std::string WithSlash(const std::string& path) { return path.empty() || path.back() == '/' ? path : path + '/'; }

// Only real folders inside the destination, reached without a link, get a
// date, each through its own descriptor: never a link, its target or a
// file in a folder's place.
void SetFolderDates(const CPlugIn& plugIn, const std::vector<CDatedItem>& items, int nOffsetSteps) {
  for (const CDatedItem& item : items) {
    CDiskTrail trail;
    if (!trail.Open(item.m_system)) continue;
    CFolderVisitor visitor;
    visitor.onLeave = [&](ItemRecord* pDirectory) {
      int64_t nSeconds = 0;
      if (RecordedMoment(*pDirectory, nOffsetSteps, nSeconds)) trail.SetTimes(nSeconds);
    };
    WalkFolders(plugIn, item.m_pItem, item.m_bOwnFolder, trail, visitor);
  }
}

// Extracts one item. A refusal of the item is reported and leaves the
// others to do.
ETarget ExtractTarget(const CPlugIn& plugIn, const COptions& options, const CSelected& target, bool bLastItem,
                      CExtractSession& session, CProgress& progress, std::vector<CDatedItem>& dates) {
  ItemRecord* pItem = target.m_pItem;
  const bool bFolder = pItem->bDirectory && !target.m_path.empty() && !options.m_bFlat;
  // A named directory gets a folder of its own name; the plug-in never makes one for the chosen item.
  // Its name on disk follows the plug-in's rules for the folders it makes.
  std::string folderName;
  if (bFolder && !DiskName(pItem->szName, folderName)) folderName = pItem->szName;
  if (bFolder && !IsSafeFolderName(folderName)) {
    progress.Message(std::string("refused an unsafe directory name: ") + pItem->szName);
    return ETarget::REFUSED;
  }
  CItemDestination destination;
  std::string error;
  if (bFolder ? !PrepareOwnFolder(options.m_outDir, folderName, destination.m_system, error)
              : !PrepareFolder(options.m_outDir, destination.m_system, error)) {
    progress.Message(error);
    return ETarget::REFUSED;
  }
  destination.m_display = WithSlash(options.m_outDir) + (bFolder ? WithSlash(pItem->szName) : "");
  destination.m_pTop = pItem;
  destination.m_bSingleFile = !pItem->bDirectory;
  destination.m_bLastItem = bLastItem;
  session.BeginItem(destination);
  const int32_t nResult = plugIn.ExtractISO(pItem, destination.m_system.c_str(), session.CancelByte(),
                                            options.m_bFlat ? 0 : 1, &CExtractSession::Callback);
  if (StopAtOnceAsked()) EndStoppedAtOnce();
  // A failed write was told with its file, and the session begins nothing more.
  if (session.EndItem(nResult)) return ETarget::WRITE_FAILED;
  if (nResult == RESULT_BAD_IMAGE) return ETarget::READ_FAILED;
  session.CheckFolders(pItem);
  if (pItem->bDirectory && !options.m_bFlat && !options.m_bNoTimes)
    dates.push_back({pItem, destination.m_system, bFolder});
  return ETarget::DONE;
}

}  // namespace

int RunExtract(const CPlugIn& plugIn, const COptions& options) {
  if (!OpenImage(plugIn, options.m_image)) return EXIT_FAILED;
  CImageGuard guard(plugIn);
  const CSelection selection = SelectItems(plugIn, options, true);
  if (selection.m_bReadFailed || selection.m_items.empty()) return EXIT_FAILED;
  std::string dest, error;
  if (!PrepareFolder(options.m_outDir, dest, error)) {
    ReportError(error);
    return EXIT_FAILED;
  }
  CTotals totals;
  for (const CSelected& target : selection.m_items)
    if (!AddLikelyTotals(plugIn, target.m_pItem, totals)) {
      ReportError("reading " + options.m_image + " failed");
      return EXIT_FAILED;
    }
  CProgress progress(IsTerminal(stderr), options.m_bVerbose, totals.m_nFiles, totals.m_nLikelyBytes);
  CExtractSession session(plugIn, progress, ExistingPolicy(options), options.m_bFlat, !options.m_bNoTimes);
  InstallInterruptHandler(session.CancelByte());
  std::vector<CDatedItem> dates;
  bool bReadFailed = false;
  for (size_t n = 0; n < selection.m_items.size(); ++n) {
    if (session.Stopped()) break;
    const bool bLast = n + 1 == selection.m_items.size();
    const ETarget result = ExtractTarget(plugIn, options, selection.m_items[n], bLast, session, progress, dates);
    if (result == ETarget::REFUSED) session.CountRefusedItem();
    if (result == ETarget::READ_FAILED) {
      bReadFailed = true;
      break;
    }
  }
  // After a read failure the image is closed, and its records with it.
  if (!bReadFailed) SetFolderDates(plugIn, dates, session.FirstOffset());
  if (bReadFailed) {
    progress.Message("reading " + options.m_image + " failed; extraction stopped");
    return EXIT_FAILED;
  }
  const std::string cut = CutShortMessage(options.m_image);
  if (!cut.empty()) progress.Message(cut);
  progress.Finish(DisplayPath(options.m_outDir), session.Summary());
  int nStatus = session.Report();
  if (selection.m_nMissing > 0 || !cut.empty()) nStatus = EXIT_SOME_FAILED;
  return WasInterrupted() ? EXIT_INTERRUPTED : nStatus;
}
