// torva_mkimage [--joliet] [--container KIND] SRC_DIR OUT_IMAGE
//
// Writes an image of a folder tree with the test image writer. ISO names are
// the source names uppercased, with every character but A-Z, 0-9, '_' and a
// file's last '.' turned into '_', cut to 30 bytes, made unique, and files
// get ";1". Joliet names are the source names read in the current locale.
// KIND is plain (the default), raw1, raw2f1, raw2f2, headered or headeredraw.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iostream>
#include <set>

#include "support/Containers.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace torva_test;

namespace {

constexpr size_t MAX_ISO_NAME = 30;
// Keeps a Joliet record within the 255 bytes of a directory record.
constexpr size_t MAX_JOLIET_UNITS = 103;

std::string IsoName(const std::string& source, bool bDirectory, std::set<std::string>& taken) {
  const size_t nDot = bDirectory ? std::string::npos : source.rfind('.');
  std::string name;
  for (size_t n = 0; n < source.size() && name.size() < MAX_ISO_NAME; ++n) {
    const unsigned char c = static_cast<unsigned char>(source[n]);
    const bool bKeep = std::isalnum(c) && c < 0x80;
    name += bKeep ? static_cast<char>(std::toupper(c)) : n == nDot ? '.' : '_';
  }
  std::string unique = name;
  for (int n = 1; taken.count(unique); ++n) {
    const std::string suffix = "~" + std::to_string(n);
    unique = name.substr(0, MAX_ISO_NAME - suffix.size()) + suffix;
  }
  taken.insert(unique);
  return bDirectory ? unique : unique + ";1";
}

std::string JolietName(const std::string& source) {
  std::mbstate_t state{};
  std::string out;
  size_t nUnits = 0;
  auto put = [&out, &nUnits](uint32_t unit) {
    out += static_cast<char>((unit >> 8) & 0xFF);
    out += static_cast<char>(unit & 0xFF);
    ++nUnits;
  };
  for (const char* p = source.c_str(); *p;) {
    wchar_t wc = 0;
    size_t nUsed = std::mbrtowc(&wc, p, std::strlen(p), &state);
    if (nUsed == static_cast<size_t>(-1) || nUsed == static_cast<size_t>(-2)) {
      wc = L'_';
      nUsed = 1;
      state = std::mbstate_t{};
    }
    const uint32_t cp = static_cast<uint32_t>(wc);
    if (nUnits + (cp >= 0x10000 ? 2 : 1) > MAX_JOLIET_UNITS) break;
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
    p += nUsed;
  }
  return out;
}

IsoDate DateOf(const fs::path& path) {
  struct stat st {};
  IsoDate date;
  if (stat(path.c_str(), &st) != 0) return date;
  struct tm local {};
  localtime_r(&st.st_mtime, &local);
  date = {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(local.tm_gmtoff / 900)};
  return date;
}

void AddChildren(IsoNode& dir, const fs::path& source) {
  std::vector<fs::directory_entry> entries{fs::directory_iterator(source), fs::directory_iterator()};
  std::set<std::string> taken;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const bool bDirectory = entry.is_directory();
    IsoNode node = bDirectory ? IsoDir(IsoName(name, true, taken)) : IsoFile(IsoName(name, false, taken), "");
    node.jolietName = JolietName(name);
    node.date = DateOf(entry.path());
    if (bDirectory)
      AddChildren(node, entry.path());
    else
      node.contents = ReadFile(entry.path().string());
    dir.children.push_back(std::move(node));
  }
  std::sort(dir.children.begin(), dir.children.end(),
            [](const IsoNode& a, const IsoNode& b) { return a.name < b.name; });
}

bool ParseContainer(const std::string& text, Container& kind) {
  const std::pair<const char*, Container> kinds[] = {
      {"plain", Container::Plain},          {"raw1", Container::RawMode1},     {"raw2f1", Container::RawMode2Form1},
      {"raw2f2", Container::RawMode2Form2}, {"headered", Container::Headered}, {"headeredraw", Container::HeaderedRaw}};
  for (const auto& [name, value] : kinds) {
    if (text == name) {
      kind = value;
      return true;
    }
  }
  return false;
}

int Usage() {
  std::cerr << "usage: torva_mkimage [--joliet] [--container plain|raw1|raw2f1|raw2f2|headered|headeredraw] "
               "SRC_DIR OUT_IMAGE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  IsoImage image;
  Container kind = Container::Plain;
  std::vector<std::string> paths;
  for (int n = 1; n < argc; ++n) {
    const std::string arg = argv[n];
    if (arg == "--joliet")
      image.bJoliet = true;
    else if (arg == "--container" && n + 1 < argc && ParseContainer(argv[n + 1], kind))
      ++n;
    else if (arg.rfind("--", 0) == 0)
      return Usage();
    else
      paths.push_back(arg);
  }
  if (paths.size() != 2 || !fs::is_directory(paths[0])) return Usage();
  try {
    image.root.date = DateOf(paths[0]);
    AddChildren(image.root, paths[0]);
    WriteFile(paths[1], Wrap(WriteImage(image), kind));
  } catch (const std::exception& e) {
    std::cerr << "torva_mkimage: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
