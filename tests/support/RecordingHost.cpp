#include "support/RecordingHost.h"

#include <algorithm>
#include <cerrno>

namespace torva_test {
namespace {

CRecordingHost* g_pHost = nullptr;

}  // namespace

int32_t EndOfImageCode() {
#ifdef _WIN32
  return 38;  // ERROR_HANDLE_EOF
#else
  return EIO;
#endif
}

CRecordingHost::CRecordingHost() { g_pHost = this; }

CRecordingHost::~CRecordingHost() {
  if (g_pHost == this) g_pHost = nullptr;
}

int32_t TORVA_CALL CRecordingHost::Callback(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) {
  CallbackCall call{pRecord->szName, nBytesDone, nCode, pRecord->dwSize, *pRecord};
  g_pHost->m_calls.push_back(call);
  return g_pHost->m_rule ? g_pHost->m_rule(call) : 0;
}

std::vector<CallbackCall> CRecordingHost::CallsFor(const std::string& name) const {
  std::vector<CallbackCall> calls;
  for (const CallbackCall& call : m_calls)
    if (call.name == name) calls.push_back(call);
  return calls;
}

int CRecordingHost::CountOf(int32_t nCode) const {
  return static_cast<int>(
      std::count_if(m_calls.begin(), m_calls.end(), [&](const CallbackCall& call) { return call.nCode == nCode; }));
}

std::vector<std::string> CRecordingHost::Started() const {
  std::vector<std::string> names;
  for (const CallbackCall& call : m_calls)
    if (call.nCode == EXTRACT_PROGRESS && call.nBytesDone == 0) names.push_back(call.name);
  return names;
}

}  // namespace torva_test
