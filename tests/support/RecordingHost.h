// A host that records every call of the extraction callback and answers by
// a rule of the test; portable, for the suites that run under Wine too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "torva.h"

namespace torva_test {

// One call of the callback as the host saw it.
struct CallbackCall {
  std::string name;
  uint32_t nBytesDone;
  int32_t nCode;
  uint32_t nSize;
  ItemRecord record;
};

// The code the callback hears for a file that the image ends inside, or
// whose bytes lie where nothing can be read.
int32_t EndOfImageCode();

// The callback has no context argument, so one host is current at a time:
// the one constructed last.
class CRecordingHost {
 public:
  using Rule = std::function<int32_t(const CallbackCall&)>;

  CRecordingHost();
  ~CRecordingHost();
  CRecordingHost(const CRecordingHost&) = delete;
  CRecordingHost& operator=(const CRecordingHost&) = delete;

  static int32_t TORVA_CALL Callback(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode);

  // Answers 0 to everything until a rule is set.
  void SetRule(Rule rule) { m_rule = std::move(rule); }
  // The calls about one file, in order.
  std::vector<CallbackCall> CallsFor(const std::string& name) const;
  int CountOf(int32_t nCode) const;
  // Names of the files that had a start call, in order.
  std::vector<std::string> Started() const;

  std::vector<CallbackCall> m_calls;
  volatile unsigned char m_byCancel = 0;

 private:
  Rule m_rule;
};

}  // namespace torva_test
