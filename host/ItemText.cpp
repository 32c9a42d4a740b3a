#include "ItemText.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int MINUTES_PER_OFFSET_STEP = 15;
}

void PutDate(COutput& out, const ItemRecord& item, bool bIso) {
  out.PutNumber(1900u + item.byYear).Put('-').PutTwoDigits(item.byMonth).Put('-').PutTwoDigits(item.byDay);
  out.Put(bIso ? 'T' : ' ').PutTwoDigits(item.byHour).Put(':').PutTwoDigits(item.byMinute);
  out.Put(':').PutTwoDigits(item.bySecond);
  if (!bIso) out.Put(' ');
  const int nMinutes = item.byGmtOffset * MINUTES_PER_OFFSET_STEP;
  const unsigned nAbsolute = static_cast<unsigned>(std::abs(nMinutes));
  out.Put(nMinutes < 0 ? '-' : '+').PutTwoDigits(nAbsolute / 60).Put(':').PutTwoDigits(nAbsolute % 60);
}

void PutFlags(COutput& out, const ItemRecord& item) {
  const char flags[4] = {item.bDirectory ? 'd' : '-', item.bHidden ? 'h' : '-', item.bAssociated ? 'a' : '-',
                         item.bMultiExtent ? 'm' : '-'};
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
  static const char HEX[] = "0123456789abcdef";
  out.Put('"');
  size_t nPlain = 0;  // start of the run of bytes that need no escape
  for (size_t i = 0; i < nLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(pText[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.Put(pText + nPlain, i - nPlain);
    nPlain = i + 1;
    if (c == '"' || c == '\\') {
      const char escaped[2] = {'\\', static_cast<char>(c)};
      out.Put(escaped, 2);
    } else {
      const char escaped[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
      out.Put(escaped, 6);
    }
  }
  out.Put(pText + nPlain, nLength - nPlain).Put('"');
}

std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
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
