// A heap buffer that starts on a page boundary. The system copies between
// a buffer and its page cache markedly faster when both start alike: with
// the 16-byte offset of an ordinary allocation, copying a big file took a
// third longer in the kernel.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

class CAlignedBuffer {
 public:
  static constexpr uintptr_t PAGE = 4096;

  CAlignedBuffer() = default;
  CAlignedBuffer(const CAlignedBuffer&) = delete;
  CAlignedBuffer& operator=(const CAlignedBuffer&) = delete;
  ~CAlignedBuffer() { Free(); }

  // Makes room for nSize bytes, dropping what the buffer held.
  void Allocate(uint32_t nSize) {
    Free();
    m_pAllocation = std::malloc(nSize + PAGE);
    if (!m_pAllocation) throw std::bad_alloc();
    const uintptr_t nAddress = (reinterpret_cast<uintptr_t>(m_pAllocation) + PAGE - 1) & ~(PAGE - 1);
    m_pData = reinterpret_cast<unsigned char*>(nAddress);
    m_nSize = nSize;
  }
  void Free() noexcept {
    std::free(m_pAllocation);
    m_pAllocation = nullptr;
    m_pData = nullptr;
    m_nSize = 0;
  }
  unsigned char* Data() const { return m_pData; }
  uint32_t Size() const { return m_nSize; }

 private:
  void* m_pAllocation = nullptr;
  unsigned char* m_pData = nullptr;
  uint32_t m_nSize = 0;
};
