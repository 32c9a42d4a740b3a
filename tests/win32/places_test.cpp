// Under Wine, the Windows codes of files not written whole and of what
// stands in an output file's or folder's place: an image that ends inside a
// file, a read-only or hidden file that is replaced, a folder in a file's
// place, a file in a folder's place; the image and hard links.
#include <gtest/gtest.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Folder.h"
#include "support/ImageWriter.h"
#include "support/RecordingHost.h"
#include "support/TestSupport.h"
#include "torva.h"

using namespace torva_test;

namespace {

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string Pattern(size_t nSize) {
  std::string bytes(nSize, '\0');
  for (size_t i = 0; i < nSize; ++i) bytes[i] = static_cast<char>((i * 13 + i / 2048) & 0xFF);
  return bytes;
}

bool IsFolder(const std::string& path) {
  const DWORD nAttributes = GetFileAttributesA(path.c_str());
  return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

class Win32Places : public ::testing::Test {
 protected:
  void TearDown() override { TORVA_CloseFile(); }
  // Opens an image of the writer's and extracts the volume into dest.
  int32_t ExtractVolume(const std::string& imageBytes, const std::string& dest) {
    WriteFile(m_dir / "image.iso", imageBytes);
    EXPECT_EQ(TORVA_OpenFile(Backslashed(m_dir / "image.iso").c_str()), RESULT_OK);
    return TORVA_ExtractISO(nullptr, (Backslashed(dest) + "\\").c_str(), nullptr, 1, &CRecordingHost::Callback);
  }
  TempDir m_dir;
  CRecordingHost m_host;
};

// The end of the image inside B: what it holds is written, the host hears
// how much, then ERROR_HANDLE_EOF; C after the cut is empty.
TEST_F(Win32Places, ImageEndingInsideAFile) {
  IsoImage image;
  image.root.children = {IsoFile("A;1", "whole"), IsoFile("B;1", Pattern(10000)), IsoFile("C;1", "after")};
  const std::string bytes = WriteImage(image);
  const size_t nB = bytes.find(Pattern(10000));
  ASSERT_NE(nB, std::string::npos);
  ASSERT_LT(nB, bytes.find("after"));
  MakeDirs(m_dir / "out");
  EXPECT_EQ(ExtractVolume(bytes.substr(0, nB + 5000), m_dir / "out"), RESULT_OK);
  EXPECT_EQ(ReadFile(m_dir / "out/A"), "whole");
  EXPECT_EQ(ReadFile(m_dir / "out/B"), Pattern(5000));
  EXPECT_EQ(ReadFile(m_dir / "out/C"), "");
  const std::vector<CallbackCall> calls = m_host.CallsFor("B");
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back().nCode, ERROR_HANDLE_EOF);
  EXPECT_EQ(calls[calls.size() - 2].nBytesDone, 5000u);
  ASSERT_EQ(m_host.CallsFor("C").size(), 2u);
  EXPECT_EQ(m_host.CallsFor("C")[1].nCode, ERROR_HANDLE_EOF);
}

// Replacing: a read-only and a hidden file are written anew, a folder in a
// file's place stays and is refused as creating a file over it would be;
// below a file in a folder's place every file gets ERROR_DIRECTORY.
TEST_F(Win32Places, WhatStandsInThePlace) {
  IsoImage image;
  image.root.children = {IsoDir("D", {IsoFile("F;1", "below")}), IsoFile("H;1", "new h"), IsoFile("K;1", "new k"),
                         IsoFile("R;1", "new r")};
  const std::string out = m_dir / "out";
  MakeDirs(out + "/K");
  WriteFile(out + "/K/keep", "keep");
  WriteFile(out + "/R", "old r");
  WriteFile(out + "/H", "old h");
  WriteFile(out + "/D", "in the way");
  ASSERT_TRUE(SetFileAttributesA(Backslashed(out + "/R").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(Backslashed(out + "/H").c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(ExtractVolume(WriteImage(image), out), RESULT_OK);
  EXPECT_EQ(ReadFile(out + "/R"), "new r");
  EXPECT_EQ(ReadFile(out + "/H"), "new h");
  EXPECT_TRUE(IsFolder(Backslashed(out + "/K")));
  EXPECT_EQ(ReadFile(out + "/K/keep"), "keep");
  ASSERT_EQ(m_host.CallsFor("K").size(), 2u);
  EXPECT_EQ(m_host.CallsFor("K")[1].nCode, ERROR_ACCESS_DENIED);
  ASSERT_EQ(m_host.CallsFor("F").size(), 1u);
  EXPECT_EQ(m_host.CallsFor("F")[0].nCode, ERROR_DIRECTORY);
  EXPECT_EQ(ReadFile(out + "/D"), "in the way");
}

// The image and a hard link of it are never replaced (the volume serial
// and file index name one file); a hard link of a replaced file keeps its
// content; a copy of the image is replaced.
TEST_F(Win32Places, TheImageAndHardLinksKeepTheirContent) {
  IsoImage image;
  image.root.children = {IsoFile("IMAGE.ISO;1", "inner"), IsoFile("LINKED;1", "linked"), IsoFile("R;1", "new r"),
                         IsoFile("Z;1", "z")};
  const std::string out = m_dir / "out";
  MakeDirs(out);
  const std::string bytes = WriteImage(image);
  WriteFile(out + "/IMAGE.ISO", bytes);
  ASSERT_TRUE(CreateHardLinkA(Backslashed(out + "/LINKED").c_str(), Backslashed(out + "/IMAGE.ISO").c_str(), nullptr));
  WriteFile(m_dir / "keep", "keep");
  ASSERT_TRUE(CreateHardLinkA(Backslashed(out + "/R").c_str(), Backslashed(m_dir / "keep").c_str(), nullptr));
  ASSERT_EQ(TORVA_OpenFile(Backslashed(out + "/IMAGE.ISO").c_str()), RESULT_OK);
  EXPECT_EQ(TORVA_ExtractISO(nullptr, (Backslashed(out) + "\\").c_str(), nullptr, 1, &CRecordingHost::Callback),
            RESULT_OK);
  EXPECT_EQ(ReadFile(out + "/IMAGE.ISO"), bytes);
  ASSERT_EQ(m_host.CallsFor("IMAGE.ISO").size(), 1u);
  EXPECT_EQ(m_host.CallsFor("IMAGE.ISO")[0].nCode, EXTRACT_IMAGE_FILE);
  ASSERT_EQ(m_host.CallsFor("LINKED").size(), 1u);
  EXPECT_EQ(m_host.CallsFor("LINKED")[0].nCode, EXTRACT_IMAGE_FILE);
  EXPECT_EQ(ReadFile(out + "/R"), "new r");
  EXPECT_EQ(ReadFile(m_dir / "keep"), "keep");
  EXPECT_EQ(ReadFile(out + "/Z"), "z");
}

std::string Text(const platform::CSystemPath& path) {
  const std::wstring text(path.GetText());
  return std::string(text.begin(), text.end());
}

// A folder is made or taken as it is, and held: it cannot be renamed away
// while the walk is inside it. A file in its place gives ERROR_DIRECTORY.
TEST(Win32PlaceCodes, FoldersAndTheEndOfAFile) {
  TempDir dir;
  platform::CFolder top;
  ASSERT_EQ(top.OpenDestination(platform::CSystemPath(Backslashed(dir.Path()).c_str())), 0);
  const platform::CSystemPath path(Backslashed(dir / "new").c_str());
  const platform::CEntry entry{top, path, path.NameStart()};
  platform::CFolder folder;
  bool bMade = false, bLink = true;
  EXPECT_EQ(folder.OpenChild(entry, &bMade, &bLink), 0);
  EXPECT_TRUE(bMade);
  EXPECT_FALSE(bLink);
  EXPECT_EQ(folder.OpenChild(entry, &bMade, &bLink), 0);
  EXPECT_FALSE(bMade);
  EXPECT_EQ(platform::KindOf(entry, nullptr), platform::EEntryKind::FOLDER);
  EXPECT_FALSE(MoveFileA(Text(path).c_str(), Backslashed(dir / "moved").c_str()));
  folder.Close();
  WriteFile(dir / "file", "x");
  const platform::CSystemPath filePath(Backslashed(dir / "file").c_str());
  EXPECT_EQ(folder.OpenChild({top, filePath, filePath.NameStart()}, &bMade, &bLink), ERROR_DIRECTORY);
  EXPECT_FALSE(bLink);
  EXPECT_EQ(ReadFile(dir / "file"), "x");
  const platform::CSystemPath missing(Backslashed(dir / "missing").c_str());
  EXPECT_EQ(platform::KindOf({top, missing, missing.NameStart()}, nullptr), platform::EEntryKind::NONE);
  EXPECT_EQ(platform::os::ErrorEndOfFile(), ERROR_HANDLE_EOF);
}

// A rename does not go over a read-only, hidden or system file: the old one
// is removed first (Wine run by root renames over them, so both ways end
// in the new file at the place).
TEST(Win32PlaceCodes, AReplacementGoesOverFilesThatRefuseIt) {
  TempDir dir;
  platform::CFolder top;
  ASSERT_EQ(top.OpenDestination(platform::CSystemPath(Backslashed(dir.Path()).c_str())), 0);
  const platform::CSystemPath oldPath(Backslashed(dir / "file").c_str());
  const platform::CSystemPath newPath(Backslashed(dir / "new").c_str());
  for (const DWORD nAttribute : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    SCOPED_TRACE(nAttribute);
    WriteFile(dir / "file", "old");
    WriteFile(dir / "new", "new");
    ASSERT_TRUE(SetFileAttributesA(Text(oldPath).c_str(), nAttribute));
    EXPECT_EQ(platform::ReplaceEntry({top, newPath, newPath.NameStart()}, {top, oldPath, oldPath.NameStart()}), 0);
    EXPECT_EQ(ReadFile(dir / "file"), "new");
    EXPECT_EQ(GetFileAttributesA(Text(newPath).c_str()), INVALID_FILE_ATTRIBUTES);
    SetFileAttributesA(Text(oldPath).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace
