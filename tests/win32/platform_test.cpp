// The Win32 backend under Wine: files, sharing, folders with the doubled
// separators that extraction makes, code page conversion and the system
// path that the host's text becomes.
#include <gtest/gtest.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FileIo.h"
#include "platform/FileSystem.h"
#include "platform/SystemPath.h"
#include "support/SystemFolder.h"
#include "support/TestSupport.h"

using platform::CSystemPath;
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

template <class Path>
void WriteWithCFile(const Path& path, const std::string& bytes) {
  CFile out;
  ASSERT_TRUE(out.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
  out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  out.Close();
}

constexpr unsigned READ_SHARED = CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary;

}  // namespace

TEST(Win32File, ReadingRefusesMissingFilesAndFolders) {
  TempDir dir;
  intptr_t hFile = CFile::hFileNull;
  EXPECT_EQ(platform::os::OpenForReading(CSystemPath((dir / "missing.iso").c_str()).GetText(), &hFile),
            ERROR_FILE_NOT_FOUND);
  EXPECT_NE(platform::os::OpenForReading(CSystemPath(dir.Path().c_str()).GetText(), &hFile), 0);
  EXPECT_EQ(hFile, CFile::hFileNull);
  CFile image;
  EXPECT_FALSE(image.Open(dir.Path().c_str(), READ_SHARED));
  EXPECT_FALSE(image.IsOpen());
}

// A device opens on Windows as a file does; it reads as no image does and
// may wait for ever, so it is refused.
TEST(Win32File, ReadingRefusesDevices) {
  intptr_t hFile = CFile::hFileNull;
  EXPECT_EQ(platform::os::OpenForReading(L"NUL", &hFile), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(hFile, CFile::hFileNull);
}

TEST(Win32File, ReadsBackWhatItWroteAtAnyPosition) {
  TempDir dir;
  const std::string path = dir / "image.bin";
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
  WriteWithCFile(path.c_str(), bytes);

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
  WriteWithCFile(path.c_str(), "a much longer text than the next one");
  WriteWithCFile(path.c_str(), "short");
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
  auto path = [&dest](const std::string& rest) { return CSystemPath((dest + rest).c_str()); };
  EXPECT_EQ(torva_test::MakeSystemFolder(path("\\A\\")), 0);
  EXPECT_EQ(torva_test::MakeSystemFolder(path("\\A\\\\B\\")), 0);
  WriteWithCFile((dest + "\\A\\\\B\\f.txt").c_str(), "deep");
  EXPECT_EQ(torva_test::ReadFile(dir / "A/B/f.txt"), "deep");
  EXPECT_TRUE(platform::PathExists(path("\\A\\\\B\\f.txt")));
  EXPECT_TRUE(platform::PathExists(path("A")));
  EXPECT_FALSE(platform::PathExists(path("A\\missing")));
  EXPECT_FALSE(platform::IsLink(path("A\\")));

  EXPECT_EQ(torva_test::MakeSystemFolder(path("\\A\\")), ERROR_ALREADY_EXISTS);
}

// The host's text means what the ANSI calls made of it; names join it as
// their own 16-bit characters, whatever the code pages hold.
TEST(Win32SystemPath, HostTextInTheAnsiCodePageAndNamesWhole) {
  CSystemPath path("C:\\\xE9t\xE9");
  path.AppendSeparator();
  path.AppendName(u"\u65E5\u672C.txt");
  EXPECT_EQ(std::wstring(path.GetText()), L"C:\\\u00E9t\u00E9\\\u65E5\u672C.txt");
  EXPECT_EQ(path.GetLength(), 13u);
  EXPECT_TRUE(path.Contains(".txt", 7));
  EXPECT_FALSE(path.Contains("C:", 1));
  path.SetLength(2);
  EXPECT_EQ(std::wstring(path.GetText()), L"C:");
}

TEST(Win32SystemPath, NamesTheCodePageLacksReachTheDisk) {
  TempDir dir;
  CSystemPath path(HostFolder(dir).c_str());
  path.AppendName(u"\u041F\u0440\u0438\u0432\u0435\u0442");
  ASSERT_EQ(torva_test::MakeSystemFolder(path), 0);
  path.AppendSeparator();
  path.AppendName(u"\u65E5\u672C\u8A9E.txt");
  WriteWithCFile(path, "wide");
  EXPECT_TRUE(platform::PathExists(path));
  // Read back by the name spelled out, through the system alone.
  const std::wstring name = std::wstring(CSystemPath(HostFolder(dir).c_str()).GetText()) +
                            L"\u041F\u0440\u0438\u0432\u0435\u0442\\\u65E5\u672C\u8A9E.txt";
  HANDLE hFile = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD nRead = 0;
  EXPECT_TRUE(ReadFile(hFile, buffer, sizeof buffer, &nRead, nullptr));
  CloseHandle(hFile);
  EXPECT_EQ(std::string(buffer, nRead), "wide");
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
  // No best fit: Omega is not O, nor a ligature two letters.
  EXPECT_EQ(platform::WideToAnsi(u"\u03A9mega \uFB01"), "?mega ?");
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

// In code page 932 the character 0x83 0x5C ends in the byte of a
// backslash; decoded whole it is no separator.
TEST_F(Win32CodePage932, TrailBytesOfTheHostTextAreNoSeparators) {
  const CSystemPath path("d\\\x83\x5C..x");
  EXPECT_EQ(std::wstring(path.GetText()), L"d\\\u30BD..x");
  EXPECT_FALSE(path.Contains("\\.."));
  EXPECT_TRUE(path.Contains(".."));
}
