// The host's callback of one extraction, which the host may leave out.
#pragma once

#include <cstdint>

#include "torva.h"

class CHostCallback {
 public:
  explicit CHostCallback(PFNEXTRACTCALLBACK pfnCallback) : m_pfnCallback(pfnCallback) {}
  int32_t Ask(ItemRecord* pRecord, uint32_t nBytesDone, int32_t nCode) const {
    return m_pfnCallback ? m_pfnCallback(pRecord, nBytesDone, nCode) : 0;
  }

 private:
  PFNEXTRACTCALLBACK m_pfnCallback;
};
