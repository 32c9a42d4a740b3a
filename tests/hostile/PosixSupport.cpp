// The POSIX half of the suites' helpers: threads with a chosen stack and
// the process's open descriptors.
#include <pthread.h>

#include <filesystem>
#include <stdexcept>

#include "HostileSupport.h"

namespace fs = std::filesystem;

namespace torva_test {

void RunOnSmallStack(size_t nStackBytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (pthread_attr_setstacksize(&attr, nStackBytes) != 0) throw std::runtime_error("pthread_attr_setstacksize");
  pthread_t thread;
  auto entry = [](void* pWork) -> void* {
    (*static_cast<const std::function<void()>*>(pWork))();
    return nullptr;
  };
  const int nError = pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (nError != 0) throw std::runtime_error("pthread_create");
  pthread_join(thread, nullptr);
}

int CountOpenDescriptors() {
  int nCount = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++nCount;
  return nCount;
}

}  // namespace torva_test
