#include "platform/FaultInjection.h"

#include <initializer_list>

namespace platform {
namespace {

struct Counter {
  long nCount = 0;
  long nFailAt = 0;
  long nCode = 0;
};

Counter g_counters[static_cast<int>(FileOp::Count)];
bool g_bRefuseKernelCopies = false;

Counter& CounterOf(FileOp op) { return g_counters[static_cast<int>(op)]; }

}  // namespace

void FailNthOperation(FileOp op, long n, long nCode) {
  Counter& counter = CounterOf(op);
  counter.nCount = 0;
  counter.nFailAt = n;
  counter.nCode = nCode;
}

long OperationCount(FileOp op) { return CounterOf(op).nCount; }

void ResetFaults() {
  for (Counter& counter : g_counters) counter = Counter();
  g_bRefuseKernelCopies = false;
}

bool ShouldFail(FileOp op) {
  Counter& counter = CounterOf(op);
  ++counter.nCount;
  return counter.nFailAt != 0 && counter.nCount == counter.nFailAt;
}

uint64_t StepsBeforeFault(uint64_t nSteps, FileOp* pFailed) {
  *pFailed = FileOp::Count;
  for (uint64_t n = 0; n < nSteps; ++n) {
    for (FileOp op : {FileOp::Seek, FileOp::Read, FileOp::Write}) {
      if (ShouldFail(op)) {
        *pFailed = op;
        return n;
      }
    }
  }
  return nSteps;
}

long FailureCode(FileOp op, long nUsual) {
  const long nCode = CounterOf(op).nCode;
  return nCode != 0 ? nCode : nUsual;
}

void RefuseKernelCopies(bool bRefuse) { g_bRefuseKernelCopies = bRefuse; }

bool AreKernelCopiesRefused() { return g_bRefuseKernelCopies; }

}  // namespace platform
