// El Torito: the boot images of a bootable image as files of "[BOOT]",
// from real tools, the bootable images Debian packages ship, and catalogs
// of our own writer, sound and broken.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "support/ImageWriter.h"
#include "support/Listing.h"
#include "support/TestSupport.h"

namespace {

using namespace torva_test;

// Catalog and boot image addresses count these blocks, while the sector counts in catalog entries
// are in units of 512 bytes.
constexpr uint32_t BLOCK = 2048;

// "name size" of every file of [BOOT], in listing order.
std::string BootFiles() {
  ItemRecord* pBoot = FindChild(TORVA_GetRootItem(), "[BOOT]");
  // Differs from the empty string, which stands for a [BOOT] folder without files.
  if (!pBoot) return "(none)";
  std::string files;
  for (ItemRecord* pFile = TORVA_GetFirstChild(pBoot); pFile; pFile = TORVA_GetNextSibling(pFile))
    files += std::string(files.empty() ? "" : ", ") + pFile->szName + " " + std::to_string(pFile->dwSize);
  return files;
}

// The sizes 7-Zip lists for its [BOOT] folder, in its order.
std::string SevenZipBootSizes(const std::string& image) {
  std::istringstream lines(RunOutput("7zz l " + ShellQuote(image)));
  std::string sizes;
  for (std::string line; std::getline(lines, line);) {
    // The slash keeps the files in the folder and drops the line of the folder itself.
    if (line.find("[BOOT]/") == std::string::npos) continue;
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) tokens.push_back(token);
    // The line ends with size, packed size and name, and the boot image names hold no spaces.
    // Counting from the end therefore finds the size even where columns before it are blank.
    sizes += std::string(sizes.empty() ? "" : " ") + tokens[tokens.size() - 3];
  }
  return sizes;
}

// Reduces the text of BootFiles to the form SevenZipBootSizes returns: "a.img 2048, b.img 4096"
// becomes "2048 4096". A text without a space, such as "(none)", stays whole and so cannot equal
// an empty list from 7-Zip.
std::string SizesOf(const std::string& files) {
  std::string sizes;
  std::istringstream items(files);
  for (std::string item; std::getline(items >> std::ws, item, ',');)
    sizes += std::string(sizes.empty() ? "" : " ") + item.substr(item.rfind(' ') + 1);
  return sizes;
}

// Overwrites four bytes in place, lowest first; the string must already reach to n + 4.
void PutLE32(std::string& s, size_t n, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[n + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutLE16(std::string& s, size_t n, uint32_t v) {
  s[n] = static_cast<char>(v & 0xFF);
  s[n + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A master boot record whose first partition with sectors ends at nEnd.
std::string MasterBootRecord(uint32_t nStart, uint32_t nSectors, size_t nSize) {
  // The partition table starts at byte 446, and only its first entry is filled: type at +4, first
  // sector at +8, sector count at +12. The partition ends at nStart + nSectors, counted in sectors
  // of 512 bytes. nSize has to be at least 512 to hold the signature.
  std::string mbr(nSize, '\0');
  mbr[446] = '\x80';
  mbr[446 + 4] = '\x83';
  PutLE32(mbr, 446 + 8, nStart);
  PutLE32(mbr, 446 + 12, nSectors);
  mbr[510] = '\x55';
  mbr[511] = '\xAA';
  return mbr;
}

// A FAT boot sector of nSectors sectors of 512 bytes, as EFI images hold.
std::string FatBootSector(uint32_t nSectors, size_t nSize) {
  std::string fat(nSize, '\0');
  // Jump and OEM name must come to exactly 11 bytes, since any other length would shift the fields
  // behind them.
  fat.replace(0, 11, "\xEB\x3C\x90TORVA   ");
  PutLE16(fat, 11, 512);
  fat[13] = 4;
  PutLE16(fat, 14, 1);
  fat[16] = 2;
  PutLE16(fat, 17, 64);
  // The 16-bit count at 19 holds up to 65535 sectors. A larger count leaves it zero and goes into
  // the 32-bit field at 32.
  if (nSectors < 0x10000)
    PutLE16(fat, 19, nSectors);
  else
    PutLE32(fat, 32, nSectors);
  fat[21] = '\xF8';
  fat[510] = '\x55';
  fat[511] = '\xAA';
  return fat;
}

// Builds bootable images with real tools from a small source tree that SetUp writes anew for each
// test. Open makes the image, leaves it open in the library and returns its boot files; the
// library's calls name no image, so TearDown has to close it.
class ElToritoTools : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string src = m_dir / "src/boot";
    MakeDirs(src);
    std::string bios(4096, '\0');
    for (size_t n = 0; n < bios.size(); ++n) bios[n] = static_cast<char>(n * 7 + 1);
    WriteFile(src + "/bios.bin", bios);
    WriteFile(src + "/floppy.img", std::string(1474560, 'f'));
    // The partition covers sectors 1 to 2047 and so ends at 2048 sectors, exactly the 1 MiB of the
    // file.
    WriteFile(src + "/hd.img", MasterBootRecord(1, 2047, 1 << 20));
    // The boot sector's 128 sectors of 512 bytes match the file's 65536 bytes.
    WriteFile(src + "/efi.img", FatBootSector(128, 65536));
    WriteFile(m_dir / "src/README.TXT", "hello\n");
  }
  void TearDown() override { TORVA_CloseFile(); }
  std::string Open(const std::vector<std::string>& args, const std::string& tool = "xorriso") {
    m_image = m_dir / "boot.iso";
    // The cases of one test share this path, so the image of the case before has to go first.
    std::remove(m_image.c_str());
    MakeIso(m_dir / "src", m_image, args, tool);
    TORVA_CloseFile();
    return TORVA_OpenFile(m_image.c_str()) == RESULT_OK ? BootFiles() : "(not opened)";
  }
  TempDir m_dir;
  std::string m_image;
};

struct BootCase {
  const char* pszTool;
  std::vector<std::string> args;
  const char* pszFiles;
};

TEST_F(ElToritoTools, BootImagesAsSevenZipListsThem) {
  // A load size of 4 sectors is 2048 bytes, half of bios.bin. The listed size thus shows the
  // catalog's count and not the length of the file.
  const std::vector<std::string> bios = {"-b", "boot/bios.bin", "-no-emul-boot", "-boot-load-size", "4"};
  // Appends to a copy of the BIOS arguments, so the BIOS image stays the first entry and the added
  // ones are numbered from 2.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = bios;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const BootCase cases[] = {
      {"xorriso", bios, "1-BIOS-NoEmulation.img 2048"},
      {"genisoimage", bios, "1-BIOS-NoEmulation.img 2048"},
      {"xorriso", {"-b", "boot/floppy.img"}, "1-BIOS-Floppy1.44M.img 1474560"},
      {"xorriso", {"-e", "boot/efi.img", "-no-emul-boot"}, "1-UEFI-NoEmulation.img 65536"},
      {"xorriso", with({"-eltorito-alt-boot", "-e", "boot/efi.img", "-no-emul-boot"}),
       "1-BIOS-NoEmulation.img 2048, 2-UEFI-NoEmulation.img 65536"},
      {"genisoimage", with({"-eltorito-alt-boot", "-e", "boot/bios.bin", "-no-emul-boot"}),
       "1-BIOS-NoEmulation.img 2048, 2-UEFI-NoEmulation.img 4096"},
      {"xorriso",
       with({"-eltorito-alt-boot", "-b", "boot/floppy.img", "-eltorito-alt-boot", "-e", "boot/efi.img",
             "-no-emul-boot"}),
       "1-BIOS-NoEmulation.img 2048, 2-BIOS-Floppy1.44M.img 1474560, 3-UEFI-NoEmulation.img 65536"},
  };
  for (const BootCase& boot : cases) {
    SCOPED_TRACE(std::string(boot.pszTool) + " " + boot.args[0] + " " + boot.args[1]);
    const std::string files = Open(boot.args, boot.pszTool);
    EXPECT_EQ(files, boot.pszFiles);
    // Only the sizes and their order are compared with 7-Zip; the names are checked by the line
    // above.
    EXPECT_EQ(SizesOf(files), SevenZipBootSizes(m_image));
  }
}

// Hard disk emulation reaches to the end of the partition the image's
// master boot record names, where 7-Zip shows only the catalog's count.
TEST_F(ElToritoTools, HardDiskToTheEndOfItsPartition) {
  // The partition ends at sector 2048, and 2048 * 512 is 1048576.
  EXPECT_EQ(Open({"-b", "boot/hd.img", "-hard-disk-boot"}), "1-BIOS-HardDisk.img 1048576");
}

// The boot images extract with the bytes the tool was given.
TEST_F(ElToritoTools, BootImagesExtractAsGiven) {
  // Here the load size is 8 sectors, 4096 bytes, so that all of bios.bin is extracted and can be
  // compared with its source.
  Open({"-b", "boot/bios.bin", "-no-emul-boot", "-boot-load-size", "8", "-eltorito-alt-boot", "-e", "boot/efi.img",
        "-no-emul-boot"});
  const std::string dest = m_dir / "out/";
  MakeDirs(dest);
  ItemRecord* pBoot = FindChild(TORVA_GetRootItem(), "[BOOT]");
  ASSERT_NE(pBoot, nullptr);
  // Extracting the folder's own item puts its files straight into dest, without a "[BOOT]"
  // directory around them.
  ASSERT_EQ(TORVA_ExtractISO(pBoot, dest.c_str(), nullptr, 1, nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(dest + "1-BIOS-NoEmulation.img"), ReadFile(m_dir / "src/boot/bios.bin"));
  EXPECT_EQ(ReadFile(dest + "2-UEFI-NoEmulation.img"), ReadFile(m_dir / "src/boot/efi.img"));
}

// The bootable images that Debian packages install, against 7-Zip and the
// sizes known of their EFI images.
TEST(ElToritoPackages, ShippedBootableImages) {
  const std::pair<const char*, const char*> images[] = {
      {"ipxe", "1-BIOS-NoEmulation.img 2048, 2-UEFI-NoEmulation.img 884736"},
      {"memtest86+", "1-BIOS-Floppy1.44M.img 1474560, 2-UEFI-NoEmulation.img 4194304"},
      {"grub-rescue-pc", "1-BIOS-NoEmulation.img 2048"},
  };
  for (const auto& [pszPackage, pszFiles] : images) {
    // Only the first .iso path the package lists is used. An unknown package gives no output and
    // so an empty path.
    std::istringstream paths(RunOutput(std::string("dpkg -L ") + pszPackage + " 2>/dev/null | grep '\\.iso$'"));
    std::string path;
    std::getline(paths, path);
    if (path.empty()) {
      // A missing package fails the test, but the packages behind it are still checked.
      ADD_FAILURE() << pszPackage << " is not installed (scripts/setup installs it)";
      continue;
    }
    SCOPED_TRACE(path);
    ASSERT_EQ(TORVA_OpenFile(path.c_str()), RESULT_OK);
    EXPECT_EQ(BootFiles(), pszFiles);
    EXPECT_EQ(SizesOf(BootFiles()), SevenZipBootSizes(path));
    TORVA_CloseFile();
  }
}

// A catalog entry of our writer.
struct Entry {
  // The tests fill this struct by position, so the order of the fields matters. 0x88 marks a
  // bootable entry and 0 one that is not.
  uint8_t nIndicator = 0x88;
  // The low four bits choose the emulation: 0 none, 1 to 3 the floppy sizes, 4 a hard disk.
  uint8_t nMedia = 0;
  // Counts sectors of 512 bytes, so the default 4 is 2048 bytes, while nBlock counts blocks of
  // 2048.
  uint16_t nCount = 4;
  uint32_t nBlock = 0;
};

// Bytes that are not set here, the load segment and system type among them, stay zero.
std::string EntryBytes(const Entry& entry) {
  std::string e(32, '\0');
  e[0] = static_cast<char>(entry.nIndicator);
  e[1] = static_cast<char>(entry.nMedia);
  PutLE16(e, 6, entry.nCount);
  PutLE32(e, 8, entry.nBlock);
  return e;
}

std::string ValidationEntry(uint8_t nPlatform) {
  std::string v(32, '\0');
  v[0] = 1;
  v[1] = static_cast<char>(nPlatform);
  v.replace(4, 5, "TORVA");
  v[30] = '\x55';
  v[31] = '\xAA';
  // The sixteen little-endian words of the entry have to add up to 0 modulo 65536. The checksum
  // field is still zero while the sum is taken, and the key bytes must already be in place. For
  // platform 0 the sum is 0x503D, so 0xAFC3 is stored.
  uint16_t nSum = 0;
  for (size_t n = 0; n < 32; n += 2) nSum = static_cast<uint16_t>(nSum + (uint8_t(v[n]) | (uint8_t(v[n + 1]) << 8)));
  PutLE16(v, 28, static_cast<uint16_t>(0x10000 - nSum));
  return v;
}

// 0x90 says that another section follows and 0x91 that this is the last. nEntries counts the
// entries behind the header.
std::string SectionHeader(bool bLast, uint8_t nPlatform, uint16_t nEntries) {
  std::string h(32, '\0');
  h[0] = static_cast<char>(bLast ? 0x91 : 0x90);
  h[1] = static_cast<char>(nPlatform);
  PutLE16(h, 2, nEntries);
  return h;
}

std::string BootRecord(uint32_t nCatalog) {
  std::string d(BLOCK, '\0');
  d.replace(1, 6, "CD001\x01");
  d.replace(7, 23, "EL TORITO SPECIFICATION");
  // The catalog's block number stands at byte 0x47 of the boot record, lowest byte first.
  PutLE32(d, 0x47, nCatalog);
  return d;
}

// A small volume with README.TXT and DIR, a boot record at block 17 naming
// the catalog at block 40, and whatever the test puts behind it.
struct BootVolume {
  std::string catalog;
  std::map<uint32_t, std::string> blocks;  // written at those blocks
  // The catalog is written in place, so the image has to reach beyond block 40. Tests also use
  // this length to decide where a boot image is cut off.
  uint32_t nBlocks = 64;

  std::string Write() const {
    IsoImage image;
    image.root.children = {IsoDir("DIR", {IsoFile("IN.TXT;1", "in")}), IsoFile("README.TXT;1", "hello")};
    IsoDescriptor boot;
    boot.nType = 0;
    boot.raw = BootRecord(40);
    // The set starts at block 16, so the boot record in second place lands at block 17.
    image.descriptors = {{1, IsoDescriptor::PRIMARY_TREE, true, {}}, boot, {255, IsoDescriptor::NO_TREE, true, {}}};
    image.nMinBlocks = nBlocks;
    std::string bytes = WriteImage(image);
    bytes.replace(40 * BLOCK, catalog.size(), catalog);
    // Written after the catalog, so an entry for block 40 replaces it. Data behind the end makes
    // the image grow, with zeros in between.
    for (const auto& [nBlock, data] : blocks) {
      const size_t nAt = static_cast<size_t>(nBlock) * BLOCK;
      if (bytes.size() < nAt + data.size()) bytes.resize(nAt + data.size(), '\0');
      bytes.replace(nAt, data.size(), data);
    }
    return bytes;
  }
};

class ElToritoCatalog : public ::testing::Test {
 protected:
  std::string Open(const BootVolume& volume) {
    WriteFile(m_dir / "boot.iso", volume.Write());
    TORVA_CloseFile();
    // Holds for broken catalogs too: they cost the volume its [BOOT] folder but do not stop it
    // from opening.
    EXPECT_EQ(TORVA_OpenFile((m_dir / "boot.iso").c_str()), RESULT_OK);
    return BootFiles();
  }
  void TearDown() override { TORVA_CloseFile(); }
  TempDir m_dir;
};

// [BOOT] comes first among the root's directories and behind its files,
// holds its files from the start, and behaves like any other folder.
TEST_F(ElToritoCatalog, BootFolderLikeAnyOther) {
  BootVolume volume;
  volume.catalog = ValidationEntry(0) + EntryBytes({0x88, 0, 4, 50});
  volume.blocks[50] = "boot code";
  ASSERT_EQ(Open(volume), "1-BIOS-NoEmulation.img 2048");
  ItemRecord* pRoot = TORVA_GetRootItem();
  // The root is not expanded yet, so README.TXT is still absent.
  EXPECT_EQ(ChildNames(pRoot), "[BOOT] DIR");
  EXPECT_EQ(ListTree(nullptr, false),
            "[BOOT] D 0 2021-06-15 12:30:45 ------x-\n"
            "DIR D 2048 2021-06-15 12:30:45 ------x-\n"
            "[BOOT]/1-BIOS-NoEmulation.img F 2048 2021-06-15 12:30:45 --------\n");
  ItemRecord* pBoot = FindChild(pRoot, "[BOOT]");
  // The boot files are there from opening on, so nothing is left to expand.
  EXPECT_EQ(TORVA_ExpandTree(pBoot), RESULT_ALREADY_EXPANDED);
  EXPECT_EQ(TORVA_ExpandTree(pRoot), 1);
  EXPECT_EQ(ChildNames(pRoot), "README.TXT [BOOT] DIR");
  uint32_t nFiles = 0, nBytes = 0;
  ASSERT_EQ(TORVA_GetItemInfo(pRoot, &nFiles, &nBytes), RESULT_OK);
  EXPECT_EQ(nFiles, 3u);
  // "hello", "in" and the boot image, whose 4 sectors count in full although only 9 bytes were
  // written.
  EXPECT_EQ(nBytes, 5u + 2 + 2048);
  ItemRecord* pFile = TORVA_GetFirstChild(pBoot);
  // The path is that of the folder holding the file, with a backslash at its end and without the
  // file's name.
  EXPECT_STREQ(TORVA_GetFullPath(pFile), "[BOOT]\\");
  const std::string dest = m_dir / "out/";
  MakeDirs(dest);
  ASSERT_EQ(TORVA_ExtractISO(nullptr, dest.c_str(), nullptr, 1, nullptr), RESULT_OK);
  EXPECT_EQ(ReadFile(dest + "[BOOT]/1-BIOS-NoEmulation.img"), "boot code" + std::string(2048 - 9, '\0'));
  // Deleting the last file leaves an empty folder behind, which then takes a deletion of its own.
  EXPECT_EQ(TORVA_DeleteNode(pFile->pNode), RESULT_OK);
  EXPECT_EQ(TORVA_GetFirstChild(pBoot), nullptr);
  EXPECT_EQ(TORVA_DeleteNode(pBoot->pNode), RESULT_OK);
  EXPECT_EQ(ChildNames(pRoot), "README.TXT DIR");
}

TEST_F(ElToritoCatalog, NamesAndSizes) {
  BootVolume volume;
  // The largest floppy image starts at block 400 and takes 1440 blocks, up to 1840. In the default
  // 64 blocks the sizes would be cut at the end of the image.
  volume.nBlocks = 3000;
  volume.blocks[100] = MasterBootRecord(4, 12, 512);         // ends at sector 16
  volume.blocks[101] = std::string(510, '\0') + "\x55\xAA";  // no partition
  volume.blocks[102] = FatBootSector(64, 512);               // 32 KiB, the count says 1 sector
  // An entry marked not bootable (0x00) is listed all the same. The FAT sector at block 102 gives
  // 64 * 512 = 32768 bytes in place of its count of 1. In the next section 4 | 0x20 is still a
  // hard disk; the flag announces the extension record 0x44, which is skipped and not counted
  // among the two entries. Media type 7 is shown as no emulation. The header 0x91 ends the
  // catalog, so the section behind it adds no ninth file.
  volume.catalog = ValidationEntry(0) + EntryBytes({0x88, 1, 1, 200}) + SectionHeader(false, 0xEF, 3) +
                   EntryBytes({0x00, 2, 1, 300}) + EntryBytes({0x88, 3, 1, 400}) + EntryBytes({0x88, 0, 1, 102}) +
                   SectionHeader(false, 0x05, 2) + EntryBytes({0x88, 4, 1, 100}) +
                   EntryBytes({0x88, 4 | 0x20, 2, 101}) + std::string(1, '\x44') + std::string(31, '\0') +
                   SectionHeader(true, 1, 2) + EntryBytes({0x88, 7, 3, 500}) + EntryBytes({0x88, 0, 2, 2}) +
                   SectionHeader(true, 2, 1) + EntryBytes({0x88, 0, 2, 3});
  // Hard disk 5 ends with its partition, 16 * 512 = 8192, while 6 has no partition and falls back
  // on its count, 2 * 512. A platform without a name is shown as its two hex digits.
  EXPECT_EQ(Open(volume),
            "1-BIOS-Floppy1.2M.img 1228800, 2-UEFI-Floppy1.44M.img 1474560, 3-UEFI-Floppy2.88M.img 2949120, "
            "4-UEFI-NoEmulation.img 32768, 5-05-HardDisk.img 8192, 6-05-HardDisk.img 1024, "
            "7-PowerPC-NoEmulation.img 1536, 8-PowerPC-NoEmulation.img 1024");
}

// A catalog that fails its validation entry is no catalog; sizes end with
// the image, and an image behind its end has none.
TEST_F(ElToritoCatalog, BrokenCatalogs) {
  BootVolume volume;
  const std::string good = ValidationEntry(0);
  std::string badSum = good;
  badSum[28] = static_cast<char>(badSum[28] + 1);
  std::string badKey = good;
  badKey[31] = '\xAB';
  std::string badHeader = good;
  badHeader[0] = 2;
  // The entry of zeros adds up to 0 and so passes the checksum; it is refused for its first byte
  // and its key.
  for (const std::string& validation : {badSum, badKey, badHeader, std::string(32, '\0')}) {
    volume.catalog = validation + EntryBytes({0x88, 0, 4, 50});
    EXPECT_EQ(Open(volume), "(none)");
  }
  // The image has 64 blocks. The floppy at block 60 is cut to 4 blocks, 8192 bytes, and the image
  // at block 62 to 2 blocks, 4096. The third starts far behind the end and is listed with size 0.
  // The last entry's 0x12 is neither of the two boot indicators, so it gives no file although the
  // header counts it.
  volume.catalog = good + EntryBytes({0x88, 2, 1, 60}) + SectionHeader(true, 0, 3) + EntryBytes({0x88, 0, 0xFFFF, 62}) +
                   EntryBytes({0x88, 0, 4, 0xFFFFFFF0u}) + EntryBytes({0x12, 0, 4, 20});
  EXPECT_EQ(Open(volume), "1-BIOS-Floppy1.44M.img 8192, 2-BIOS-NoEmulation.img 4096, 3-BIOS-NoEmulation.img 0");
  // A catalog that lies past the end, or a boot record naming no catalog.
  volume.catalog.clear();
  BootVolume far = volume;
  far.blocks[40] = std::string(BLOCK, '\0');
  EXPECT_EQ(Open(far), "(none)");
}

}  // namespace
