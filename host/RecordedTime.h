// The moment a recording date stands for, and times as the user reads them.
#pragma once

#include <cstdint>
#include <string>

#include "torva.h"

// The recording date and time of a record, read in the given offset from
// Greenwich (15-minute steps, as byGmtOffset holds it), as seconds since
// 1970-01-01 00:00 UTC. False for a date that is no date (all zeros, a month
// 13); an offset outside -12:00 to +13:00 counts as none.
bool RecordedMoment(const ItemRecord& record, int nOffsetSteps, int64_t& nSeconds);

// Whether the record's date can be one: month 1 to 12, day 1 to 31, hour,
// minute and second in their ranges. A zeroed date cannot.
bool IsRecordedDate(const ItemRecord& record);

// True for an offset from Greenwich that a zone can have (-12:00 to +13:00);
// some writers record others for dates they cannot convert.
bool IsZoneOffset(int nOffsetSteps);

// "2024-05-01 14:30:00" in the user's time zone, and in UTC.
std::string LocalTimeText(int64_t nSeconds);
std::string UtcTimeText(int64_t nSeconds);
