// A seam for tests: makes the n-th read, seek or write of any CFile fail as
// the system would. Off unless a test arms it.
#pragma once

#include <cstdint>

namespace platform {

enum class FileOp { Read, Seek, Write, Count };

// Fails the n-th operation of that kind from now on (n = 1 the next one),
// with the system's error code nCode, or the usual one for that kind when
// nCode is 0; n = 0 disarms. Counters restart with every call.
void FailNthOperation(FileOp op, long n, long nCode = 0);
// Operations of that kind since the last FailNthOperation or reset.
long OperationCount(FileOp op);
void ResetFaults();

// Called by the backends before each operation; true means fail it.
bool ShouldFail(FileOp op);
// The code the failing operation raises: the armed one, or nUsual.
long FailureCode(FileOp op, long nUsual);

// For work that the system does in one call where a copy through memory
// takes nSteps steps of a seek, a read and a write each: the steps done
// before the operation that fails, which *pFailed names (FileOp::Count
// when none fails). Counts as those operations would.
uint64_t StepsBeforeFault(uint64_t nSteps, FileOp* pFailed);

// Makes the system decline every copy between files, as it does across file
// systems, until the next reset.
void RefuseKernelCopies(bool bRefuse);
bool AreKernelCopiesRefused();

}  // namespace platform
