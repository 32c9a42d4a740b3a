// What the extraction suites share beyond the portable base: a source tree,
// the image a real tool makes of it, and, POSIX only, work done as an
// ordinary user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/ExtractionTest.h"

namespace torva_test {

class CExtractTest : public CExtractionTest {
 protected:
  CExtractTest();

  std::string Source() const { return m_dir / "src"; }
  std::string ImagePath() const { return m_dir / "image.iso"; }

  void AddFile(const std::string& relPath, const std::string& bytes);
  void AddFolder(const std::string& relPath);
  // Makes the image of Source() with xorriso and opens it.
  void BuildImage(const std::vector<std::string>& args = {"-J"});

  // Empties the destination.
  void ClearDest();
  // Opens ImagePath() with the locale pszOpen set, then extracts the whole
  // volume into the emptied destination with pszExtract set.
  void ExtractAcrossLocales(const char* pszOpen, const char* pszExtract);
};

// Runs work as an ordinary user, where root would pass every permission
// check: in a child process as "nobody" when the test runs as root, else
// here. The child has the image object as it was; what work returns comes
// back as text (the child's assertions would be lost). Sets *pbRan false
// when no ordinary user can be had.
std::string AsOrdinaryUser(const std::function<std::string()>& work, bool* pbRan);

}  // namespace torva_test
