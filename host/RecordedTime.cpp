#include "RecordedTime.h"

#include <ctime>

namespace {

constexpr int MIN_OFFSET_STEPS = -48, MAX_OFFSET_STEPS = 52;
constexpr int64_t SECONDS_PER_STEP = 15 * 60, SECONDS_PER_DAY = 24 * 3600;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar,
// counted in eras of 400 years from 1 March 0000.
int64_t DaysFromCivil(int64_t nYear, unsigned nMonth, unsigned nDay) {
  nYear -= nMonth <= 2 ? 1 : 0;
  const int64_t nEra = (nYear >= 0 ? nYear : nYear - 399) / 400;
  const auto nYearOfEra = static_cast<unsigned>(nYear - nEra * 400);
  const unsigned nDayOfYear = (153 * (nMonth > 2 ? nMonth - 3 : nMonth + 9) + 2) / 5 + nDay - 1;
  const unsigned nDayOfEra = nYearOfEra * 365 + nYearOfEra / 4 - nYearOfEra / 100 + nDayOfYear;
  return nEra * 146097 + static_cast<int64_t>(nDayOfEra) - 719468;
}

}  // namespace

bool IsZoneOffset(int nOffsetSteps) { return nOffsetSteps >= MIN_OFFSET_STEPS && nOffsetSteps <= MAX_OFFSET_STEPS; }

bool IsRecordedDate(const ItemRecord& record) {
  return record.byMonth >= 1 && record.byMonth <= 12 && record.byDay >= 1 && record.byDay <= 31 &&
         record.byHour <= 23 && record.byMinute <= 59 && record.bySecond <= 59;
}

bool RecordedMoment(const ItemRecord& record, int nOffsetSteps, int64_t& nSeconds) {
  if (!IsRecordedDate(record)) return false;
  if (!IsZoneOffset(nOffsetSteps)) nOffsetSteps = 0;
  nSeconds = DaysFromCivil(1900 + record.byYear, record.byMonth, record.byDay) * SECONDS_PER_DAY +
             record.byHour * 3600 + record.byMinute * 60 + record.bySecond - nOffsetSteps * SECONDS_PER_STEP;
  return true;
}

namespace {

std::string TimeText(int64_t nSeconds, bool bUtc) {
  const auto moment = static_cast<std::time_t>(nSeconds);
  std::tm broken{};
#ifdef _WIN32
  const std::tm* pBroken = bUtc ? std::gmtime(&moment) : std::localtime(&moment);
  if (!pBroken) return "?";
  broken = *pBroken;
#else
  if (!(bUtc ? gmtime_r(&moment, &broken) : localtime_r(&moment, &broken))) return "?";
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &broken);
  return text;
}

}  // namespace

std::string LocalTimeText(int64_t nSeconds) { return TimeText(nSeconds, false); }

std::string UtcTimeText(int64_t nSeconds) { return TimeText(nSeconds, true); }
