#include "UdfCases.h"

#include "support/Listing.h"
#include "torva.h"

namespace torva_test {

UdfNode SampleTree() {
  UdfNode parts = UdfExtentsFile("parts.bin", {UdfRecorded(std::string(4096, 'p')), UdfZeros(4096),
                                               UdfZeros(8192, UdfExtent::UNALLOCATED), UdfRecorded("tail")});
  UdfNode hidden = UdfFile("hidden.txt", "secret");
  hidden.bHidden = true;
  UdfNode inlined = UdfFile("inline.txt", "kept in the entry");
  inlined.ad = UdfAd::INLINE;
  UdfNode gone = UdfFile("gone.txt", "deleted");
  gone.bDeleted = true;
  UdfNode wide = UdfFile("wide \xE2\x82\xAC.txt", "euro");
  wide.nCompression = 16;
  UdfNode latin = UdfFile("caf\xC3\xA9", "latin");
  UdfNode zone = UdfFile("zone.txt", "east");
  zone.date = UdfTime{2020, 2, 29, 23, 59, 58, 60};
  UdfNode sub = UdfDir("Sub", {UdfFile("deep.txt", "deep")});
  sub.bHidden = true;
  UdfNode root = UdfDir("", {UdfDir("Docs", {UdfFile("a.txt", "hello"), sub}), UdfDir("empty"), latin, gone, hidden,
                             inlined, parts, wide, zone});
  return root;
}

const char* const SAMPLE_LISTING =
    "zone.txt F 4 2020-02-29 23:59:58 --------\n"
    "wide \xE2\x82\xAC.txt F 4 2021-06-15 12:30:45 --------\n"
    "parts.bin F 16388 2021-06-15 12:30:45 x-------\n"
    "inline.txt F 17 2021-06-15 12:30:45 --------\n"
    "hidden.txt F 6 2021-06-15 12:30:45 -------x\n"
    "caf\xC3\xA9 F 5 2021-06-15 12:30:45 --------\n"
    "empty D 2048 2021-06-15 12:30:45 ------x-\n"
    "Docs D 2048 2021-06-15 12:30:45 ------x-\n"
    "Docs/a.txt F 5 2021-06-15 12:30:45 --------\n"
    "Docs/Sub D 2048 2021-06-15 12:30:45 ------xx\n"
    "Docs/Sub/deep.txt F 4 2021-06-15 12:30:45 --------\n";

namespace {

IsoNode TwinOf(const UdfNode& node, int& nNumber) {
  const std::string primary = "N" + std::to_string(nNumber++);
  std::vector<IsoNode> records;
  IsoNode twin;
  if (node.bDirectory) {
    std::vector<IsoNode> children;
    for (const UdfNode& child : node.children) {
      if (child.bDeleted) continue;
      IsoNode sub = TwinOf(child, nNumber);
      if (child.bDirectory || child.extents.empty()) {
        children.push_back(sub);
        continue;
      }
      // One record per extent, all but the last flagged.
      std::vector<std::string> pieces;
      for (const UdfExtent& extent : child.extents) pieces.push_back(DataOf(UdfExtentsFile("", {extent})));
      for (IsoNode& record : IsoMultiExtentFile(sub.name, pieces)) {
        record.jolietName = sub.jolietName;
        record.date = sub.date;
        record.nFlags |= sub.nFlags;
        children.push_back(record);
      }
    }
    twin = IsoDir(primary, children);
  } else {
    twin = IsoFile(primary + ";1", node.contents);
  }
  twin.jolietName = Ucs2Be(node.name);
  if (node.bHidden) twin.nFlags |= 0x01;
  const UdfTime& t = node.date;
  twin.date = IsoDate{t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, t.nZoneMinutes / 15};
  return twin;
}

}  // namespace

IsoImage IsoTwin(const UdfNode& root) {
  int nNumber = 0;
  IsoImage image;
  image.root = TwinOf(root, nNumber);
  image.root.name = "";
  image.bJoliet = true;
  return image;
}

std::string TwinListing(const UdfNode& root, bool bExpand) {
  TempDir dir;
  WriteFile(dir / "twin.iso", WriteImage(IsoTwin(root)));
  OpenedImage opened(dir / "twin.iso");
  return opened.Result() == RESULT_OK ? ListTree(nullptr, bExpand) : "(twin refused)";
}

std::string DataOf(const UdfNode& file) {
  if (file.extents.empty()) return file.contents;
  std::string bytes;
  for (const UdfExtent& extent : file.extents) {
    std::string piece(extent.nLength, '\0');
    if (extent.kind == UdfExtent::RECORDED) {
      piece.replace(0, extent.head.size(), extent.head);
      piece.replace(piece.size() - extent.tail.size(), extent.tail.size(), extent.tail);
    }
    bytes += piece;
  }
  return bytes;
}

CUdfVolume::CUdfVolume(const UdfImage& image, Container kind) : m_path(m_dir / "volume.udf") {
  if (kind == Container::Plain)
    WriteUdfFile(image, m_path, &m_placement);
  else
    WriteFile(m_path, Wrap(WriteUdfImage(image, &m_placement), kind));
  m_nResult = TORVA_OpenFile(m_path.c_str());
}

CUdfVolume::~CUdfVolume() { TORVA_CloseFile(); }

}  // namespace torva_test
