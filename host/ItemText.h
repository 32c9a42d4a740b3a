// How an item's fields read as text: dates, flags, sizes, JSON strings.
#pragma once

#include <cstdint>
#include <string>

#include "Output.h"
#include "torva.h"

// The size a record gives for a file of 4 GiB or more: it can only say that
// the file is at least that large.
constexpr uint32_t SATURATED_SIZE = 0xFFFFFFFFu;

// "2024-05-01 12:30:00": the moment the record's date stands for, read in
// the offset from Greenwich given (15-minute steps), in the local time zone
// or with bUtc in UTC; without an offset, or for a date that is no date,
// the date and time as the record gives them. A date that cannot be one
// shows as DATE_COLUMN spaces.
constexpr size_t DATE_COLUMN = 19;
void PutDate(COutput& out, const ItemRecord& item, const int* pOffsetSteps, bool bUtc);

// "2024-05-01T12:30:00+02:00": the date and time as recorded, with the
// offset when it is one a zone can have.
void PutJsonDate(COutput& out, const ItemRecord& item, const int* pOffsetSteps);

// A symbolic link's target, which follows its name in the record; empty
// when it did not fit there.
std::string LinkTarget(const ItemRecord& item);

// Four letters or dashes: d directory (l symbolic link, s device, FIFO or
// socket), h hidden, a associated, m multi-extent.
void PutFlags(COutput& out, const ItemRecord& item);

// The flags that are set, as a JSON array of names.
void PutJsonFlags(COutput& out, const ItemRecord& item);

// The text, in the locale's character set, as a JSON string in UTF-8 with
// quotes (see JsonText.h).
void PutJsonString(COutput& out, const char* pText, size_t nLength);

// The text with every control character (below 0x20, and 0x7F) shown as
// '?': names come from the image, and a terminal must not take them as
// commands. In the user's character set (see PlugInLocale.h).
std::string Printable(std::string text);

// "1.5 MiB", "812 bytes".
std::string HumanSize(uint64_t nBytes);

// As ls -h gives sizes, rounded up: "812", "1.5K", "23M", "4.2G".
std::string ShortSize(uint64_t nBytes);

// "1 file", "2 files": the count and the noun, which takes an s unless the
// count is one.
std::string Counted(uint64_t nCount, const char* pszNoun);
