// Wraps a plain image (2048-byte blocks) into the stored sectors of every
// container kind the plug-in reads.
#pragma once

#include <string>

namespace torva_test {

enum class Container { Plain, RawMode1, RawMode2Form1, RawMode2Form2, Headered, HeaderedRaw };

// Every block's 2048 bytes start the user data of its stored sector; the
// rest of a Form 2 sector's 2324 bytes is zero. Raw sectors carry a sync
// field, an address and the mode byte; Form 1 images carry the value 2048 at
// offset 130 of stored sector 0, which tells them from Form 2.
std::string Wrap(const std::string& plain, Container kind);

// Where block n's user data begins in a wrapped image.
size_t UserDataOffset(Container kind, size_t nBlock);

// All kinds, for tables of cases.
constexpr Container ALL_CONTAINERS[] = {Container::Plain,         Container::RawMode1, Container::RawMode2Form1,
                                        Container::RawMode2Form2, Container::Headered, Container::HeaderedRaw};
const char* NameOf(Container kind);

}  // namespace torva_test
