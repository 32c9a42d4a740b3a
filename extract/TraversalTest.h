#pragma once

#include <string>

#include "platform/SystemPath.h"

// True when the host's destination text holds a ".." step, which could lead
// out of the folder it seems to name.
bool IsUnsafePath(const platform::CSystemPath& path);

// True when a name of the image would not name an entry of its own folder:
// "." or "..", as the image spells it or as the disk would get it, or a form
// on disk that is empty or holds a separator of this system. "..foo" and
// "foo.." are names like any other.
bool IsUnsafeName(const std::u16string& name, const std::u16string& diskName);
