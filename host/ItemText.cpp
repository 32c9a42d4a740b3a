#include "ItemText.h"

#include <cstdio>
#include <cstring>

#include "JsonText.h"
#include "PlugInLocale.h"
#include "RecordedTime.h"

namespace {

void PutRecordedDate(COutput& out, const ItemRecord& item, char separator) {
  out.PutNumber(1900u + item.byYear).Put('-').PutTwoDigits(item.byMonth).Put('-').PutTwoDigits(item.byDay);
  out.Put(separator).PutTwoDigits(item.byHour).Put(':').PutTwoDigits(item.byMinute);
  out.Put(':').PutTwoDigits(item.bySecond);
}

}  // namespace

void PutDate(COutput& out, const ItemRecord& item, const int* pOffsetSteps, bool bUtc) {
  if (!IsRecordedDate(item)) {
    out.PutSpaces(DATE_COLUMN);
    return;
  }
  int64_t nSeconds = 0;
  if (pOffsetSteps && RecordedMoment(item, *pOffsetSteps, nSeconds))
    out.Put(bUtc ? UtcTimeText(nSeconds) : LocalTimeText(nSeconds));
  else
    PutRecordedDate(out, item, ' ');
}

void PutJsonDate(COutput& out, const ItemRecord& item, const int* pOffsetSteps) {
  PutRecordedDate(out, item, 'T');
  if (!pOffsetSteps || !IsZoneOffset(*pOffsetSteps)) return;
  const int nMinutes = *pOffsetSteps * 15;
  const int nAbsolute = nMinutes < 0 ? -nMinutes : nMinutes;
  out.Put(nMinutes < 0 ? '-' : '+').PutTwoDigits(static_cast<unsigned>(nAbsolute / 60)).Put(':');
  out.PutTwoDigits(static_cast<unsigned>(nAbsolute % 60));
}

std::string LinkTarget(const ItemRecord& item) {
  if (item.byReserved != ITEM_LINK) return std::string();
  const size_t nName = std::strlen(item.szName);
  if (nName + 1 >= sizeof item.szName) return std::string();
  const char* pTarget = item.szName + nName + 1;
  return std::string(pTarget, strnlen(pTarget, sizeof item.szName - nName - 1));
}

void PutFlags(COutput& out, const ItemRecord& item) {
  const char cKind = item.bDirectory                   ? 'd'
                     : item.byReserved == ITEM_LINK    ? 'l'
                     : item.byReserved == ITEM_SPECIAL ? 's'
                                                       : '-';
  const char flags[4] = {cKind, item.bHidden ? 'h' : '-', item.bAssociated ? 'a' : '-', item.bMultiExtent ? 'm' : '-'};
  out.Put(flags, sizeof flags);
}

void PutJsonFlags(COutput& out, const ItemRecord& item) {
  const char* names[3];
  size_t nCount = 0;
  if (item.bHidden) names[nCount++] = "\"hidden\"";
  if (item.bAssociated) names[nCount++] = "\"associated\"";
  if (item.bMultiExtent) names[nCount++] = "\"multiExtent\"";
  out.Put('[');
  for (size_t i = 0; i < nCount; ++i) {
    if (i) out.Put(',');
    out.Put(names[i]);
  }
  out.Put(']');
}

void PutJsonString(COutput& out, const char* pText, size_t nLength) {
  out.Put('"').Put(JsonText(pText, nLength)).Put('"');
}

std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return ToUserText(text);
}

std::string HumanSize(uint64_t nBytes) {
  static const char* const UNITS[] = {"KiB", "MiB", "GiB", "TiB"};
  if (nBytes < 1024) return std::to_string(nBytes) + (nBytes == 1 ? " byte" : " bytes");
  double value = static_cast<double>(nBytes) / 1024;
  size_t nUnit = 0;
  while (value >= 1024 && nUnit + 1 < sizeof UNITS / sizeof UNITS[0]) {
    value /= 1024;
    ++nUnit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[nUnit]);
  return text;
}

std::string ShortSize(uint64_t nBytes) {
  static const char UNITS[] = "KMGTPE";
  constexpr uint64_t STEP = 1024;
  if (nBytes < STEP) return std::to_string(nBytes);
  char text[32];
  uint64_t nDivisor = STEP;
  for (size_t nUnit = 0;; ++nUnit, nDivisor *= STEP) {
    const uint64_t nWhole = nBytes / nDivisor, nRest = nBytes % nDivisor;
    // Tenths, rounded up, while the value is below 10; then whole units.
    // The rest is below 2^60, so eleven times it stays in 64 bits.
    if (nWhole < 10) {
      const uint64_t nTenths = nWhole * 10 + (nRest * 10 + nDivisor - 1) / nDivisor;
      if (nTenths < 100) {
        std::snprintf(text, sizeof text, "%u.%u%c", static_cast<unsigned>(nTenths / 10),
                      static_cast<unsigned>(nTenths % 10), UNITS[nUnit]);
        return text;
      }
    }
    const uint64_t nUp = nWhole + (nRest != 0);
    if (nUp < STEP || nUnit + 2 == sizeof UNITS) {
      std::snprintf(text, sizeof text, "%llu%c", static_cast<unsigned long long>(nUp), UNITS[nUnit]);
      return text;
    }
  }
}

std::string Counted(uint64_t nCount, const char* pszNoun) {
  return std::to_string(nCount) + " " + pszNoun + (nCount == 1 ? "" : "s");
}
