// The volume descriptor set: which descriptor the tree is read from, which
// descriptors are passed over, and how a broken set ends.
#include <gtest/gtest.h>

#include "image/ContainerKinds.h"
#include "iso9660/IsoReader.h"
#include "plugin/FileISO.h"
#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

const IsoDescriptor PRIMARY{1, IsoDescriptor::PRIMARY_TREE, true, {}};
const IsoDescriptor JOLIET{2, IsoDescriptor::JOLIET_TREE, true, {}};
const IsoDescriptor JOLIET_NO_ESCAPES{2, IsoDescriptor::JOLIET_TREE, false, {}};
// A supplementary descriptor over the primary tree's 8-bit names.
const IsoDescriptor SUPPLEMENTARY_8BIT{2, IsoDescriptor::PRIMARY_TREE, true, {}};
// The enhanced descriptor of -iso-level 4: 8-bit names, no escape sequences.
const IsoDescriptor ENHANCED{2, IsoDescriptor::PRIMARY_TREE, false, {}};
const IsoDescriptor BOOT{0, IsoDescriptor::NO_TREE, true, {}};
const IsoDescriptor PARTITION{3, IsoDescriptor::NO_TREE, true, {}};
const IsoDescriptor TERMINATOR{255, IsoDescriptor::NO_TREE, true, {}};

IsoDescriptor OfType(int nType) { return {nType, IsoDescriptor::NO_TREE, true, {}}; }

IsoImage Volume(std::vector<IsoDescriptor> descriptors) {
  IsoImage image;
  IsoNode dir = IsoDir("DIR", {IsoFile("FILE.TXT;1", "data")});
  dir.jolietName = Ucs2Be("Joliet Dir");
  dir.children[0].jolietName = Ucs2Be("Joliet File.txt");
  image.root.children = {dir};
  image.descriptors = std::move(descriptors);
  return image;
}

// Reads the set the way opening does, on an image object of the test's own.
class DescriptorSet : public ::testing::Test {
 protected:
  int Read(const std::string& bytes) {
    WriteFile(m_dir / "set.iso", bytes);
    if (!m_iso.Open((m_dir / "set.iso").c_str(), CFile::modeRead | CFile::shareDenyNone)) return -1;
    EXPECT_EQ(m_iso.DetectContainer(), KIND_ISO);
    m_iso.SetGeometry(2048, 0, 0, 2048, 16, 0);
    return m_iso.ReadVolumeDescriptors();
  }
  // Names below the root after the path table walk and expansion.
  std::string Names() {
    EXPECT_EQ(m_iso.ReadPathTable(), RESULT_OK);
    CNode* pDir = m_iso.GetTree()->GetRoot()->GetFirstChild();
    if (!pDir) return "(none)";
    uint32_t nBytes = 0;
    EXPECT_EQ(m_iso.ExpandNode(pDir, &nBytes), 1);
    return pDir->GetNameAnsi() + "/" + (pDir->GetFirstChild() ? pDir->GetFirstChild()->GetNameAnsi() : "");
  }
  TempDir m_dir;
  CFileISO m_iso;
};

TEST_F(DescriptorSet, PrimaryAlone) {
  EXPECT_EQ(Read(WriteImage(Volume({PRIMARY, TERMINATOR}))), 1);
  EXPECT_EQ(m_iso.GetVolumeType(), 1);
  EXPECT_EQ(Names(), "DIR/FILE.TXT");
}

TEST_F(DescriptorSet, SupplementaryBehindPrimaryIsChosen) {
  EXPECT_EQ(Read(WriteImage(Volume({PRIMARY, JOLIET, TERMINATOR}))), 2);
  EXPECT_EQ(m_iso.GetVolumeType(), 2);
  EXPECT_EQ(m_iso.GetIsoReader()->m_primaryDescriptor[0], 1);
  EXPECT_EQ(m_iso.GetIsoReader()->m_descriptor[0], 2);
  EXPECT_EQ(Names(), "Joliet Dir/Joliet File.txt");
}

// A Joliet descriptor is chosen wherever it stands: xorriso at -iso-level 4
// writes the enhanced descriptor behind it, genisoimage before it.
TEST_F(DescriptorSet, JolietIsChosenWhateverTheOrder) {
  const std::vector<IsoDescriptor> orders[] = {
      {JOLIET, PRIMARY, TERMINATOR},
      {PRIMARY, JOLIET, ENHANCED, TERMINATOR},
      {PRIMARY, ENHANCED, JOLIET, TERMINATOR},
      {ENHANCED, JOLIET, PRIMARY, ENHANCED, TERMINATOR},
  };
  for (const std::vector<IsoDescriptor>& order : orders) {
    EXPECT_EQ(Read(WriteImage(Volume(order))), 2);
    EXPECT_EQ(m_iso.GetIsoReader()->m_descriptor[0], 2);
    EXPECT_EQ(m_iso.GetIsoReader()->m_descriptor[88], '%');
    EXPECT_EQ(Names(), "Joliet Dir/Joliet File.txt");
    m_iso.CloseAndReset();
  }
}

TEST_F(DescriptorSet, LastOfTwoSupplementaryIsChosen) {
  EXPECT_EQ(Read(WriteImage(Volume({PRIMARY, SUPPLEMENTARY_8BIT, JOLIET, TERMINATOR}))), 2);
  EXPECT_EQ(Names(), "Joliet Dir/Joliet File.txt");
}

// Without a UCS-2 escape sequence a supplementary descriptor's names are
// 8-bit; the last primary or such descriptor is read then.
TEST_F(DescriptorSet, EscapesDecideTheCharacterSet) {
  EXPECT_EQ(Read(WriteImage(Volume({PRIMARY, JOLIET_NO_ESCAPES, TERMINATOR}))), 1);
  EXPECT_EQ(m_iso.GetIsoReader()->m_descriptor[0], 2);
  // Read byte by byte, each name begins with the high byte 0 of its "J".
  EXPECT_EQ(Names(), "/");
  m_iso.CloseAndReset();
  EXPECT_EQ(Read(WriteImage(Volume({ENHANCED, PRIMARY, TERMINATOR}))), 1);
  EXPECT_EQ(m_iso.GetIsoReader()->m_descriptor[0], 1);
  EXPECT_EQ(Names(), "DIR/FILE.TXT");
}

TEST_F(DescriptorSet, SupplementaryOver8BitNamesReadsThemAs16Bit) {
  EXPECT_EQ(Read(WriteImage(Volume({SUPPLEMENTARY_8BIT, TERMINATOR}))), 2);
  CNode* pDir = nullptr;
  ASSERT_EQ(m_iso.ReadPathTable(), RESULT_OK);
  pDir = m_iso.GetTree()->GetRoot()->GetFirstChild();
  ASSERT_NE(pDir, nullptr);
  EXPECT_EQ(pDir->GetWideName(), u"\u4449");  // "DI", and the odd "R" is dropped
}

TEST_F(DescriptorSet, BootAndPartitionDescriptorsArePassedOver) {
  EXPECT_EQ(Read(WriteImage(Volume({BOOT, PRIMARY, PARTITION, BOOT, TERMINATOR}))), 1);
  EXPECT_EQ(Names(), "DIR/FILE.TXT");
}

TEST_F(DescriptorSet, UnknownTypeRefusesTheVolume) {
  for (int nType : {4, 5, 100, 254}) {
    for (const std::vector<IsoDescriptor>& order :
         {std::vector<IsoDescriptor>{OfType(nType), PRIMARY, TERMINATOR},
          std::vector<IsoDescriptor>{PRIMARY, JOLIET, OfType(nType), TERMINATOR}}) {
      CFileISO iso;
      WriteFile(m_dir / "bad.iso", WriteImage(Volume(order)));
      ASSERT_TRUE(iso.Open((m_dir / "bad.iso").c_str(), CFile::modeRead | CFile::shareDenyNone));
      iso.SetGeometry(2048, 0, 0, 2048, 16, 0);
      EXPECT_EQ(iso.ReadVolumeDescriptors(), RESULT_BAD_IMAGE) << nType;
      EXPECT_EQ(iso.GetTree(), nullptr) << nType;
    }
  }
  // Behind the terminator nothing is read.
  EXPECT_EQ(Read(WriteImage(Volume({PRIMARY, TERMINATOR, OfType(4)}))), 1);
}

TEST_F(DescriptorSet, NoVolumeDescriptorAtAll) {
  // The root comes from zeros; whatever block 0 holds, the empty path table
  // gives way to the root's records, and a root that is no directory has none.
  IsoImage image = Volume({BOOT, TERMINATOR});
  for (char cFirst : {'\x01', '\x03'}) {
    image.systemArea = std::string(1, cFirst);
    EXPECT_EQ(Read(WriteImage(image)), 0);
    EXPECT_EQ(m_iso.GetVolumeType(), 0);
    CNode* pRoot = m_iso.GetTree()->GetRoot();
    EXPECT_EQ(pRoot->IsDirectory(), 0);
    EXPECT_EQ(pRoot->GetDataLength(), 0u);
    EXPECT_EQ(pRoot->GetNameAnsi(), "set.iso");
    EXPECT_EQ(m_iso.ReadPathTable(), RESULT_OK);
    EXPECT_EQ(pRoot->GetFirstChild(), nullptr);
    m_iso.CloseAndReset();
  }
}

// An image that ends inside the set is refused instead of being read on
// block after block of zeros.
TEST_F(DescriptorSet, SetRunningPastTheEnd) {
  const std::string full = WriteImage(Volume({PRIMARY, BOOT, BOOT, TERMINATOR}));
  EXPECT_EQ(Read(full.substr(0, 18 * 2048)), RESULT_BAD_IMAGE);
  EXPECT_EQ(m_iso.GetTree(), nullptr);
  CFileISO iso;
  WriteFile(m_dir / "cut.iso", full.substr(0, 19 * 2048 - 1));
  ASSERT_TRUE(iso.Open((m_dir / "cut.iso").c_str(), CFile::modeRead | CFile::shareDenyNone));
  iso.SetGeometry(2048, 0, 0, 2048, 16, 0);
  EXPECT_EQ(iso.ReadVolumeDescriptors(), RESULT_BAD_IMAGE);
  // Zeros up to the end: boot records, then the end of the image.
  IsoImage image = Volume({PRIMARY, BOOT});
  image.nMinBlocks = 200;
  WriteFile(m_dir / "zeros.iso", WriteImage(image));
  OpenedImage opened(m_dir / "zeros.iso");
  EXPECT_EQ(opened.Result(), RESULT_BAD_IMAGE);
  WriteFile(m_dir / "short.iso", std::string(5000, '\0'));
  OpenedImage shortImage(m_dir / "short.iso");
  EXPECT_EQ(shortImage.Result(), RESULT_BAD_IMAGE);
}

TEST_F(DescriptorSet, RootRecordGivesTheRootNode) {
  IsoImage image = Volume({PRIMARY, TERMINATOR});
  image.root.date = {2001, 2, 3, 4, 5, 6, 8};
  image.root.nMinBlocks = 2;
  EXPECT_EQ(Read(WriteImage(image)), 1);
  CNode* pRoot = m_iso.GetTree()->GetRoot();
  EXPECT_EQ(pRoot->IsDirectory(), 1);
  EXPECT_EQ(pRoot->GetDataLength(), 4096u);
  const CNode::CDate date = pRoot->GetDate();
  const unsigned char* pDate = date.bytes;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pDate), 7), std::string("\x65\x02\x03\x04\x05\x06\x08", 7));
  EXPECT_EQ(m_iso.GetIsoReader()->m_dirIndex.size(), 1u);
  EXPECT_EQ(m_iso.GetIsoReader()->m_dirIndex[0], pRoot);
}

}  // namespace
