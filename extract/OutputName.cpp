#include "extract/OutputName.h"

#include "tree/Node.h"

std::u16string OutputNameOf(const CNode& node) { return SafeOutputName(node.GetWideName()); }

void AppendOutputName(platform::CSystemPath& path, const CNode& node) {
#if !defined(_WIN32)
  if (const std::string bytes = node.GetNameBytes(); !bytes.empty()) {
    path.AppendNameBytes(SafeTextName(bytes, ENameRules::POSIX, SingleByte, nullptr));
    return;
  }
#endif
  path.AppendName(OutputNameOf(node).c_str());
}
