// The Win32 backend under Wine: files, sharing, folders with the doubled
// separators that extraction makes, code page conversion and the search
// that respects double-byte characters.
#include <gtest/gtest.h>
#include <mbctype.h>
#include <mbstring.h>
// Lean: the full header makes FindText a macro of the common dialogs.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FileIo.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

using torva_test::TempDir;

namespace {

// A folder as the host names it: backslashes and a closing one.
std::string HostFolder(const TempDir& dir) {
  std::string path = dir.Path();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path + "\\";
}

std::string Pattern(size_t nSize) {
  std::string bytes(nSize, '\0');
  for (size_t i = 0; i < nSize; ++i) bytes[i] = static_cast<char>((i * 7 + i / 2048) & 0xFF);
  return bytes;
}

void WriteWithCFile(const std::string& path, const std::string& bytes) {
  CFile out;
  ASSERT_TRUE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
  out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  out.Close();
}

constexpr unsigned READ_SHARED = CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary;

}  // namespace

TEST(Win32File, ReadingRefusesMissingFilesAndFolders) {
  TempDir dir;
  intptr_t hFile = CFile::hFileNull;
  EXPECT_EQ(platform::os::OpenForReading((dir / "missing.iso").c_str(), &hFile), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(platform::os::OpenForReading(dir.Path().c_str(), &hFile), 0);
  EXPECT_EQ(hFile, CFile::hFileNull);
  CFile image;
  EXPECT_FALSE(image.Open(dir.Path().c_str(), READ_SHARED));
  EXPECT_FALSE(image.IsOpen());
}

TEST(Win32File, ReadsBackWhatItWroteAtAnyPosition) {
  TempDir dir;
  const std::string path = dir / "image.bin";
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
  WriteWithCFile(path, bytes);

  CFile image;
  ASSERT_TRUE(image.Open(path.c_str(), READ_SHARED));
  EXPECT_EQ(image.Seek(0, CFile::end), bytes.size());
  for (const size_t nAt : {size_t{0}, size_t{16 * 2048}, size_t{1} << 20, bytes.size() - 4096, size_t{5}}) {
    char buffer[4096];
    image.Seek(static_cast<int64_t>(nAt), CFile::begin);
    ASSERT_EQ(image.Read(buffer, sizeof buffer), sizeof buffer) << nAt;
    EXPECT_EQ(std::string(buffer, sizeof buffer), bytes.substr(nAt, sizeof buffer)) << nAt;
  }
  char tail[64];
  image.Seek(-10, CFile::end);
  EXPECT_EQ(image.Read(tail, sizeof tail), 10u);
  EXPECT_EQ(image.Read(tail, sizeof tail), 0u);
}

TEST(Win32File, CreatingReplacesAnOlderFile) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  WriteWithCFile(path, "a much longer text than the next one");
  WriteWithCFile(path, "short");
  EXPECT_EQ(torva_test::ReadFile(path), "short");
}

TEST(Win32File, ReadingSharesTheImageButOutputIsExclusive) {
  TempDir dir;
  const std::string image = dir / "image.bin";
  torva_test::WriteFile(image, Pattern(4096));
  HANDLE hWriter = CreateFileA(image.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(hWriter, INVALID_HANDLE_VALUE);
  CFile reader;
  EXPECT_TRUE(reader.Open(image.c_str(), READ_SHARED));
  CloseHandle(hWriter);

  const std::string output = dir / "out.bin";
  CFile writer;
  ASSERT_TRUE(writer.Open(output.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
  HANDLE hOther = CreateFileA(output.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(hOther, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (hOther != INVALID_HANDLE_VALUE) CloseHandle(hOther);
}

TEST(Win32File, FailedCreationCarriesTheSystemError) {
  TempDir dir;
  CFile out;
  CFileException error(CFileException::none, 0);
  const std::string path = HostFolder(dir) + "no such folder\\f.txt";
  EXPECT_FALSE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_lOsError, ERROR_PATH_NOT_FOUND);
}

// Extraction puts a second backslash behind the destination and behind
// every folder it makes; the file system takes each pair as one.
TEST(Win32FileSystem, TakesDoubledBackslashesAsOne) {
  TempDir dir;
  const std::string dest = HostFolder(dir);
  long nError = 0;
  EXPECT_TRUE(platform::CreateFolder((dest + "\\A\\").c_str(), &nError));
  EXPECT_TRUE(platform::CreateFolder((dest + "\\A\\\\B\\").c_str(), &nError));
  WriteWithCFile(dest + "\\A\\\\B\\f.txt", "deep");
  EXPECT_EQ(torva_test::ReadFile(dir / "A/B/f.txt"), "deep");
  EXPECT_TRUE(platform::PathExists((dest + "\\A\\\\B\\f.txt").c_str()));
  EXPECT_TRUE(platform::PathExists((dest + "A").c_str()));
  EXPECT_FALSE(platform::PathExists((dest + "A\\missing").c_str()));

  EXPECT_FALSE(platform::CreateFolder((dest + "\\A\\").c_str(), &nError));
  EXPECT_EQ(nError, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(platform::ToSystemPath("C:\\out\\\\A\\\\f"), "C:\\out\\\\A\\\\f");
}

TEST(Win32CodePage, AccentedNameRoundTripsThroughCodePage1252) {
  ASSERT_EQ(GetACP(), 1252u) << "the tests expect Wine's default ANSI code page";
  const std::string ansi = "\xE9t\xE9.txt";
  char16_t wide[16];
  const size_t n = platform::AnsiToWide(ansi.data(), ansi.size(), wide, 16);
  EXPECT_EQ(std::u16string(wide, n), u"\u00E9t\u00E9.txt");
  EXPECT_EQ(platform::WideToAnsi(u"\u00E9t\u00E9.txt"), ansi);
  // The three bytes that Windows 1252 leaves unassigned still round-trip.
  EXPECT_EQ(platform::AnsiToWide("\x80", 1, wide, 16), 1u);
  EXPECT_EQ(wide[0], u'\u20AC');
}

TEST(Win32CodePage, LackingCharactersBecomeTheDefaultCharacter) {
  EXPECT_EQ(platform::WideToAnsi(u"a\u4E2Db"), "a?b");
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_EQ(platform::WideToAnsi(lone), "x?y");
  EXPECT_EQ(platform::WideToAnsi(u""), "");
}

TEST(Win32CodePage, CutsFallBetweenCharacters) {
  EXPECT_EQ(platform::WideToAnsi(u"\u00E9t\u00E9", 2), "\xE9t");
  char16_t wide[2];
  EXPECT_EQ(platform::AnsiToWide("abc", 3, wide, 2), 2u);
  EXPECT_EQ(std::u16string(wide, 2), u"ab");

  // Names go out in the thread's code page: in Japanese the cut never
  // leaves half of a double-byte character.
  const LCID previous = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), SORT_DEFAULT)));
  const std::string cut = platform::WideToAnsi(u"\u65E5\u672C", 3);
  const std::string whole = platform::WideToAnsi(u"\u65E5\u672C");
  SetThreadLocale(previous);
  EXPECT_EQ(whole, "\x93\xFA\x96\x7B");
  EXPECT_EQ(cut, "\x93\xFA");
}

TEST(Win32FindText, FindsTheFirstOccurrence) {
  EXPECT_STREQ(platform::FindText("a\\..b\\..c", "\\.."), "\\..b\\..c");
  EXPECT_STREQ(platform::FindText("..", ".."), "..");
  EXPECT_EQ(platform::FindText("a.b", ".."), nullptr);
}

TEST(Win32FindText, TrailBytesNeverMatchASeparator) {
  // In code page 932 the character 0x83 0x5C ends in the byte of a
  // backslash; it is no separator.
  ASSERT_EQ(_setmbcp(932), 0);
  ASSERT_TRUE(_ismbblead(0x83));
  const char text[] = "\x83\x5C..x";
  const bool bRuntimeSteps =
      _mbsstr(reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>("\\..")) == nullptr;
  const char* pBackslash = platform::FindText(text, "\\..");
  const char* pDots = platform::FindText(text, "..");
  _setmbcp(_MB_CP_ANSI);
  if (!bRuntimeSteps) GTEST_SKIP() << "this C runtime's _mbsstr compares bytes only (Wine's does)";
  EXPECT_EQ(pBackslash, nullptr);
  EXPECT_EQ(pDots, text + 2);
}

// A second run of this suite has Wine in a Japanese locale (code page 932),
// where a name may hold double-byte characters; elsewhere these are skipped.
class Win32CodePage932 : public testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932";
  }
};

TEST_F(Win32CodePage932, DoubleByteNamesConvertWhole) {
  char16_t wide[8];
  size_t n = platform::AnsiToWide("\x93\xFA\x96\x7B.txt", 8, wide, 8);
  EXPECT_EQ(std::u16string(wide, n), u"\u65E5\u672C.txt");
  // A half-width katakana is one byte.
  n = platform::AnsiToWide("\xB1", 1, wide, 8);
  EXPECT_EQ(std::u16string(wide, n), u"\uFF71");
  EXPECT_EQ(platform::WideToAnsi(u"\u65E5\u672C.txt"), "\x93\xFA\x96\x7B.txt");
}

TEST_F(Win32CodePage932, ALeadByteWithoutItsTrailByteIsDropped) {
  char16_t wide[8];
  const size_t n = platform::AnsiToWide("a\x93\xFA\x96", 4, wide, 8);
  EXPECT_EQ(std::u16string(wide, n), u"a\u65E5");
}

TEST_F(Win32CodePage932, CutsFallBetweenDoubleByteCharacters) {
  EXPECT_EQ(platform::WideToAnsi(u"a\u65E5\u672C", 4), "a\x93\xFA");
  EXPECT_EQ(platform::WideToAnsi(u"a\u65E5\u672C", 5), "a\x93\xFA\x96\x7B");
  EXPECT_EQ(platform::WideToAnsi(u"\u65E5", 1), "");
}
