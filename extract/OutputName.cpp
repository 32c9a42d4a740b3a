#include "extract/OutputName.h"

#include "tree/Node.h"

std::u16string OutputNameOf(const CNode& node) { return SafeOutputName(node.GetWideName()); }

void AppendOutputName(platform::CSystemPath& path, const CNode& node) {
#if !defined(_WIN32)
  if (std::string bytes = node.GetNameBytes(); !bytes.empty()) {
    for (char& c : bytes)
      if (IsForbiddenInName(static_cast<unsigned char>(c), ENameRules::POSIX)) c = SAFE_NAME_MARK;
    path.AppendNameBytes(bytes);
    return;
  }
#endif
  path.AppendName(OutputNameOf(node).c_str());
}
