#include "ExtractFixture.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>

namespace torva_test {

std::string AsOrdinaryUser(const std::function<std::string()>& work, bool* pbRan) {
  *pbRan = true;
  if (geteuid() != 0) return work();
  const passwd* pUser = getpwnam("nobody");
  int fds[2];
  if (!pUser || pipe(fds) != 0) {
    *pbRan = false;
    return std::string();
  }
  const uid_t nUid = pUser->pw_uid;
  const gid_t nGid = pUser->pw_gid;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string result = "\x01";
    if (setgroups(0, nullptr) == 0 && setgid(nGid) == 0 && setuid(nUid) == 0) result = work();
    for (size_t nDone = 0; nDone < result.size();) {
      const ssize_t nPut = write(fds[1], result.data() + nDone, result.size() - nDone);
      if (nPut <= 0) break;
      nDone += static_cast<size_t>(nPut);
    }
    // No destructors: the parent's folders and fixtures are its own.
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int nStatus = 0;
  if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || result == "\x01") *pbRan = false;
  return result;
}

CExtractTest::CExtractTest() { MakeDirs(Source()); }

void CExtractTest::AddFile(const std::string& relPath, const std::string& bytes) {
  const std::string path = Source() + "/" + relPath;
  MakeDirs(std::filesystem::path(path).parent_path().string());
  WriteFile(path, bytes);
}

void CExtractTest::AddFolder(const std::string& relPath) { MakeDirs(Source() + "/" + relPath); }

void CExtractTest::BuildImage(const std::vector<std::string>& args) {
  MakeIso(Source(), ImagePath(), args);
  OpenImage(ImagePath());
}

void CExtractTest::ClearDest() {
  std::filesystem::remove_all(Dest());
  MakeDirs(Dest());
}

void CExtractTest::ExtractAcrossLocales(const char* pszOpen, const char* pszExtract) {
  TORVA_CloseFile();
  ASSERT_NE(std::setlocale(LC_ALL, pszOpen), nullptr) << pszOpen;
  OpenImage(ImagePath());
  ASSERT_NE(std::setlocale(LC_ALL, pszExtract), nullptr) << pszExtract;
  ClearDest();
  ASSERT_EQ(Extract(nullptr), RESULT_OK);
}

}  // namespace torva_test
