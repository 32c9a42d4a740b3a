#include "CutImage.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "ContainerKind.h"

namespace {

constexpr uint32_t BLOCK = 2048;
constexpr uint32_t DESCRIPTOR_BLOCK = 16;
constexpr uint32_t VD_IDENTIFIER = 1;
constexpr uint32_t VD_VOLUME_BLOCKS = 80;
constexpr uint32_t VD_ROOT_EXTENT = 156 + 2;
constexpr uint32_t DR_EXTENT = 2;
constexpr uint32_t DR_NAME_LENGTH = 32;
// A raw sector's address behind its sync field, counted from 150 blocks
// before address 0.
constexpr uint32_t RAW_ADDRESS = 12;
constexpr uint32_t LEAD_IN_BLOCKS = 150;
// Where the plug-in looks for a root that names itself: the blocks after
// the descriptor set.
constexpr uint32_t SEARCHED_BLOCKS = 128;

uint32_t LE32(const std::vector<unsigned char>& bytes, size_t nAt) {
  return bytes[nAt] | (bytes[nAt + 1] << 8) | (bytes[nAt + 2] << 16) | (static_cast<uint32_t>(bytes[nAt + 3]) << 24);
}

class CStoredImage {
 public:
  CStoredImage(const std::string& path, const CSectorGeometry& geometry)
      : m_file(path, std::ios::binary), m_geometry(geometry) {
    m_file.seekg(0, std::ios::end);
    m_nSize = static_cast<uint64_t>(m_file.tellg());
  }
  uint64_t Size() const { return m_nSize; }
  // The user data of stored sector n, or false where the file ends first.
  bool Block(uint64_t n, std::vector<unsigned char>& out) {
    out.assign(BLOCK, 0);
    const uint64_t nAt = m_geometry.nOffset + n * m_geometry.nSectorSize + m_geometry.nHeaderSize;
    if (nAt + BLOCK > m_nSize) return false;
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(nAt));
    return static_cast<bool>(m_file.read(reinterpret_cast<char*>(out.data()), BLOCK));
  }
  // The disc address in the first raw sector's header; 0 without one.
  uint32_t HeaderAddress() {
    if (!m_geometry.bRawHeader) return 0;
    unsigned char msf[3] = {};
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(m_geometry.nOffset + RAW_ADDRESS));
    if (!m_file.read(reinterpret_cast<char*>(msf), sizeof msf)) return 0;
    uint32_t nBlock = 0;
    for (unsigned char c : msf) nBlock = nBlock * 100 + (c >> 4) * 10 + (c & 0x0F);
    nBlock = (nBlock / 10000 * 60 + nBlock / 100 % 100) * 75 + nBlock % 100;
    return nBlock > LEAD_IN_BLOCKS ? nBlock - LEAD_IN_BLOCKS : 0;
  }
  // Whether stored sector n opens with the root's own record.
  bool RootAt(uint64_t n, uint32_t nRoot) {
    std::vector<unsigned char> block;
    return Block(n, block) && block[0] >= 34 && block[DR_NAME_LENGTH] == 1 && LE32(block, DR_EXTENT) == nRoot;
  }

 private:
  std::ifstream m_file;
  CSectorGeometry m_geometry;
  uint64_t m_nSize = 0;
};

// The disc address of the file's first block: where its root checks out,
// else what its first header says.
uint32_t AddressOf(CStoredImage& image, uint32_t nRoot) {
  const uint32_t nHeader = image.HeaderAddress();
  for (uint32_t nAddress : {nHeader, 0u})
    if (nRoot >= nAddress && image.RootAt(nRoot - nAddress, nRoot)) return nAddress;
  for (uint32_t n = DESCRIPTOR_BLOCK + 1; n < DESCRIPTOR_BLOCK + SEARCHED_BLOCKS && n <= nRoot; ++n)
    if (image.RootAt(n, nRoot)) return nRoot - n;
  return nHeader;
}

std::string Grouped(uint64_t nValue) {
  std::string digits = std::to_string(nValue), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string CutShortMessage(const std::string& imagePath) {
  CSectorGeometry geometry{};
  if (!ContainerGeometry(imagePath, &geometry)) return std::string();
  CStoredImage image(imagePath, geometry);
  std::vector<unsigned char> descriptor;
  if (!image.Block(DESCRIPTOR_BLOCK, descriptor) ||
      std::string(descriptor.begin() + VD_IDENTIFIER, descriptor.begin() + VD_IDENTIFIER + 5) != "CD001")
    return std::string();
  const uint32_t nBlocks = LE32(descriptor, VD_VOLUME_BLOCKS);
  const uint32_t nAddress = AddressOf(image, LE32(descriptor, VD_ROOT_EXTENT));
  if (nBlocks <= nAddress) return std::string();
  const uint64_t nNeeded = geometry.nOffset + uint64_t{nBlocks - nAddress} * geometry.nSectorSize;
  if (image.Size() >= nNeeded) return std::string();
  return imagePath + " is cut short: it ends at " + Grouped(image.Size()) + " bytes of the " + Grouped(nNeeded) +
         " its volume takes";
}
