// How an item's fields read as text: dates, flags, sizes, JSON strings.
#pragma once

#include <cstdint>
#include <string>

#include "Output.h"
#include "torva.h"

// "2024-05-01 12:30:00 +01:00", or with bIso "2024-05-01T12:30:00+01:00": the
// recording date and its offset from Greenwich as the record gives them.
void PutDate(COutput& out, const ItemRecord& item, bool bIso);

// Four letters or dashes: d directory, h hidden, a associated, m multi-extent.
void PutFlags(COutput& out, const ItemRecord& item);

// The flags that are set, as a JSON array of names.
void PutJsonFlags(COutput& out, const ItemRecord& item);

// The text as a JSON string with quotes; bytes above 0x7F go through as
// they are, in the locale's character set.
void PutJsonString(COutput& out, const char* pText, size_t nLength);

// The text with every control character (below 0x20, and 0x7F) shown as
// '?': names come from the image, and a terminal must not take them as
// commands.
std::string Printable(std::string text);

// "1.5 MiB", "812 bytes".
std::string HumanSize(uint64_t nBytes);
