#include "support/SheetWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/CdSectors.h"

namespace torva_test {
namespace {

constexpr size_t BLOCK = 2048;
constexpr size_t RAW = 2352;
constexpr size_t SUBCHANNEL = 96;
constexpr uint32_t LEAD_IN = 150;

// Without the test support, so that the fuzz seed maker can write sheets.
void Save(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

unsigned char Bcd(uint32_t n) { return static_cast<unsigned char>(((n / 10) << 4) | (n % 10)); }

struct Msf {
  uint32_t nMinute, nSecond, nFrame;
};
Msf MsfOf(uint32_t nBlock) {
  const uint32_t nFrames = nBlock + LEAD_IN;
  return {nFrames / (60 * 75), nFrames / 75 % 60, nFrames % 75};
}

void PutLE16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void PutLE32(std::string& s, size_t at, uint32_t v) {
  PutLE16(s, at, v & 0xFFFF);
  PutLE16(s, at + 2, v >> 16);
}
void PutLE64(std::string& s, size_t at, uint64_t v) {
  PutLE32(s, at, static_cast<uint32_t>(v));
  PutLE32(s, at + 4, static_cast<uint32_t>(v >> 32));
}
void AppendBE(std::string& s, uint64_t v, int nBytes) {
  for (int i = nBytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void AppendChunk(std::string& s, const char* pszId, const std::string& data) {
  s.append(pszId, 4);
  AppendBE(s, data.size(), 4);
  s += data;
}

uint32_t BlocksOf(const std::string& plain) { return static_cast<uint32_t>((plain.size() + BLOCK - 1) / BLOCK); }

// One track as every writer sees it. Offsets are those of files that hold
// the tracks one after the other; CloneCD images also hold the gap.
struct TrackInfo {
  bool bAudio, bMode2;
  int nSession;
  uint32_t nAddress, nBlocks, nSectorSize;
  uint64_t nOffset;
  const std::string* pPlain;
};

std::vector<TrackInfo> TracksOf(const SheetDisc& disc) {
  std::vector<TrackInfo> tracks;
  uint64_t nOffset = 0;
  auto add = [&](bool bAudio, int nSession, uint32_t nAddress, uint32_t nBlocks, uint32_t nSize, const std::string* p) {
    tracks.push_back({bAudio, !bAudio && disc.bMode2, nSession, nAddress, nBlocks, nSize, nOffset, p});
    nOffset += uint64_t{nBlocks} * nSize;
  };
  if (disc.nAudioBlocks > 0) add(true, 1, 0, disc.nAudioBlocks, RAW, nullptr);
  if (!disc.plain.empty())
    add(false, 1, DataTrackAddress(disc), DataTrackBlocks(disc), disc.nDataSectorSize, &disc.plain);
  if (!disc.secondSession.empty())
    add(false, 2, SecondSessionAddress(disc), BlocksOf(disc.secondSession), disc.nDataSectorSize, &disc.secondSession);
  return tracks;
}

int LastSession(const std::vector<TrackInfo>& tracks) { return tracks.back().nSession; }

uint32_t LeadOutOf(const std::vector<TrackInfo>& tracks, int nSession) {
  uint32_t nEnd = 0;
  for (const TrackInfo& track : tracks)
    if (track.nSession == nSession) nEnd = track.nAddress + track.nBlocks;
  return nEnd;
}

// Audio samples that never look like a sync field or a volume.
std::string AudioSectors(uint32_t nBlocks) {
  std::string out(nBlocks * RAW, '\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return out;
}

// A track's sectors as a drive returns them, error codes included.
std::string SectorsOf(const TrackInfo& track) {
  if (track.bAudio) return AudioSectors(track.nBlocks);
  const std::string& plain = *track.pPlain;
  if (track.nSectorSize == BLOCK) {
    std::string out = plain;
    out.resize(size_t{track.nBlocks} * BLOCK, '\0');
    return out;
  }
  std::string out;
  out.reserve(size_t{track.nBlocks} * track.nSectorSize);
  for (uint32_t n = 0; n < track.nBlocks; ++n) {
    const size_t nAt = size_t{n} * BLOCK;
    const std::string data = plain.substr(nAt, std::min(BLOCK, plain.size() - nAt));
    out += track.bMode2 ? Mode2Form1Sector(track.nAddress + n, data) : Mode1Sector(track.nAddress + n, data);
    if (track.nSectorSize == RAW + SUBCHANNEL) out.append(SUBCHANNEL, '\0');
  }
  return out;
}

// Every track's sectors, one after the other; with bGaps the blocks between
// sessions too, as zeros, so that block n lies at n sectors.
std::string AllSectors(const SheetDisc& disc, bool bGaps) {
  std::string out;
  for (const TrackInfo& track : TracksOf(disc)) {
    if (bGaps) out.resize(size_t{track.nAddress} * track.nSectorSize, '\0');
    out += SectorsOf(track);
  }
  return out;
}

std::string CcdEntry(int nEntry, int nSession, int nPoint, int nControl, uint32_t nPlba) {
  const Msf msf = MsfOf(nPlba);
  char text[512];
  std::snprintf(text, sizeof text,
                "[Entry %d]\r\nSession=%d\r\nPoint=0x%02x\r\nADR=0x01\r\nControl=0x%02x\r\nTrackNo=0\r\nAMin=0\r\n"
                "ASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPMin=%u\r\nPSec=%u\r\nPFrame=%u\r\nPLBA=%u\r\n",
                nEntry, nSession, nPoint, nControl, msf.nMinute, msf.nSecond, msf.nFrame, nPlba);
  return text;
}

int ControlOf(const TrackInfo& track) { return track.bAudio ? 0x00 : 0x04; }

std::string MdsTrackBlock(const TrackInfo& track, int nPoint, uint32_t nIndexBlock, uint32_t nNameBlock) {
  std::string block(0x50, '\0');
  block[0x00] = static_cast<char>(track.bAudio ? 0xA9 : track.bMode2 ? 0xAB : 0xAA);
  block[0x01] = static_cast<char>(track.nSectorSize == 2448 ? 8 : 0);
  block[0x02] = static_cast<char>(track.bAudio ? 0x10 : 0x14);
  block[0x04] = static_cast<char>(nPoint);
  const Msf msf = MsfOf(track.nAddress);
  block[0x09] = static_cast<char>(msf.nMinute);
  block[0x0A] = static_cast<char>(msf.nSecond);
  block[0x0B] = static_cast<char>(msf.nFrame);
  PutLE32(block, 0x0C, nIndexBlock);
  PutLE16(block, 0x10, track.nSectorSize);
  block[0x12] = 2;
  PutLE32(block, 0x24, track.nAddress);
  PutLE64(block, 0x28, track.nOffset);
  PutLE32(block, 0x30, 1);
  PutLE32(block, 0x34, nNameBlock);
  return block;
}

std::string MdsLeadInBlock(int nPoint, uint32_t nValue) {
  std::string block(0x50, '\0');
  block[0x02] = 0x14;
  block[0x04] = static_cast<char>(nPoint);
  block[0x09] = static_cast<char>(nValue);
  return block;
}

std::string NeroCues(const std::vector<TrackInfo>& tracks, int nSession, bool bExtended) {
  std::string cues;
  // Track and index in BCD; the lead-in is track 0, the lead-out 0xAA.
  auto entry = [&](int nControl, unsigned char nTrack, uint32_t nIndex, int64_t nBlock) {
    cues.push_back(static_cast<char>(nControl));
    cues.push_back(static_cast<char>(nTrack));
    cues.push_back(static_cast<char>(Bcd(nIndex)));
    cues.push_back(0);
    if (bExtended) {
      AppendBE(cues, static_cast<uint32_t>(static_cast<int32_t>(nBlock)), 4);
    } else {
      const uint32_t nFrames = static_cast<uint32_t>(nBlock + LEAD_IN);
      cues.push_back(0);
      cues.push_back(static_cast<char>(Bcd(nFrames / (60 * 75))));
      cues.push_back(static_cast<char>(Bcd(nFrames / 75 % 60)));
      cues.push_back(static_cast<char>(Bcd(nFrames % 75)));
    }
  };
  bool bFirst = true;
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].nSession != nSession) continue;
    const int nControl = tracks[i].bAudio ? 0x01 : 0x41;
    if (bFirst) entry(nControl, 0, 0, static_cast<int64_t>(tracks[i].nAddress) - LEAD_IN);
    bFirst = false;
    entry(nControl, Bcd(static_cast<uint32_t>(i + 1)), 0, tracks[i].nAddress);
    entry(nControl, Bcd(static_cast<uint32_t>(i + 1)), 1, tracks[i].nAddress);
  }
  entry(0x01, 0xAA, 1, LeadOutOf(tracks, nSession));
  return cues;
}

int NeroMode(const TrackInfo& track) {
  if (track.bAudio) return 0x07;
  if (track.nSectorSize == 2048) return track.bMode2 ? 0x02 : 0x00;
  if (track.nSectorSize == 2448) return track.bMode2 ? 0x11 : 0x0F;
  return track.bMode2 ? 0x06 : 0x05;
}

std::string NeroDao(const std::vector<TrackInfo>& tracks, int nSession, bool bExtended) {
  std::string dao(22, '\0');
  for (size_t i = 0; i < tracks.size(); ++i) {
    const TrackInfo& track = tracks[i];
    if (track.nSession != nSession) continue;
    if (dao[20] == 0) dao[20] = static_cast<char>(i + 1);
    dao[21] = static_cast<char>(i + 1);
    dao.append(12, '\0');
    AppendBE(dao, track.nSectorSize, 2);
    dao.push_back(static_cast<char>(NeroMode(track)));
    dao += std::string("\0\0\1", 3);
    const uint64_t nEnd = track.nOffset + uint64_t{track.nBlocks} * track.nSectorSize;
    for (uint64_t v : {track.nOffset, track.nOffset, nEnd}) AppendBE(dao, v, bExtended ? 8 : 4);
  }
  const uint32_t nSize = static_cast<uint32_t>(dao.size() + 8);
  for (int i = 0; i < 4; ++i) dao[i] = static_cast<char>((nSize >> (8 * (3 - i))) & 0xFF);
  return dao;
}

// The block of an entry leaves out the pregap of 150 blocks that readers
// put before each track of the chunk after its first; a track that follows
// the one before it closer than that reads as lying a pregap behind it.
std::string NeroTao(const std::vector<TrackInfo>& tracks, int nSession, bool bExtended) {
  std::string tao;
  uint32_t nPregaps = 0;
  for (const TrackInfo& track : tracks) {
    if (track.nSession != nSession) continue;
    AppendBE(tao, track.nOffset, bExtended ? 8 : 4);
    AppendBE(tao, uint64_t{track.nBlocks} * track.nSectorSize, bExtended ? 8 : 4);
    AppendBE(tao, static_cast<uint32_t>(NeroMode(track)), 4);
    AppendBE(tao, track.nAddress >= nPregaps ? track.nAddress - nPregaps : track.nOffset / track.nSectorSize, 4);
    nPregaps += 150;
    // An unknown field, 64 bits wide in ETN2 entries (32 bytes in all).
    AppendBE(tao, 0, bExtended ? 8 : 4);
  }
  return tao;
}

}  // namespace

uint32_t DataTrackAddress(const SheetDisc& disc) { return disc.nAudioBlocks; }
uint32_t DataTrackBlocks(const SheetDisc& disc) { return BlocksOf(disc.plain); }
uint32_t SecondSessionAddress(const SheetDisc& disc) {
  return DataTrackAddress(disc) + DataTrackBlocks(disc) + SESSION_GAP;
}

std::string DataTrackSectors(const SheetDisc& disc) {
  for (const TrackInfo& track : TracksOf(disc))
    if (!track.bAudio && track.nSession == 1) return SectorsOf(track);
  return std::string();
}

std::string CloneCdText(const SheetDisc& disc) {
  const std::vector<TrackInfo> tracks = TracksOf(disc);
  const int nSessions = LastSession(tracks);
  std::string entries, sessions;
  int nEntry = 0;
  for (int nSession = 1; nSession <= nSessions; ++nSession) {
    sessions += "[Session " + std::to_string(nSession) + "]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";
    int nFirst = 0, nLast = 0;
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].nSession == nSession) nLast = static_cast<int>(i + 1), nFirst = nFirst ? nFirst : nLast;
    entries += CcdEntry(nEntry++, nSession, 0xA0, ControlOf(tracks[nFirst - 1]), uint32_t(nFirst * 60) * 75 - LEAD_IN);
    entries += CcdEntry(nEntry++, nSession, 0xA1, ControlOf(tracks[nLast - 1]), uint32_t(nLast * 60) * 75 - LEAD_IN);
    entries += CcdEntry(nEntry++, nSession, 0xA2, 0x04, LeadOutOf(tracks, nSession));
    for (int n = nFirst; n <= nLast; ++n)
      entries += CcdEntry(nEntry++, nSession, n, ControlOf(tracks[n - 1]), tracks[n - 1].nAddress);
  }
  std::string text = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=" + std::to_string(nEntry) +
                     "\r\nSessions=" + std::to_string(nSessions) + "\r\nDataTracksScrambled=0\r\nCDTextLength=0\r\n";
  text += sessions + entries;
  for (size_t i = 0; i < tracks.size(); ++i)
    text += "[TRACK " + std::to_string(i + 1) + "]\r\nMODE=" +
            (tracks[i].bAudio   ? "0"
             : tracks[i].bMode2 ? "2"
                                : "1") +
            "\r\nINDEX 1=" + std::to_string(tracks[i].nAddress) + "\r\n";
  return text;
}

std::string AlcoholSheet(const SheetDisc& disc, const std::string& dataName) {
  const std::vector<TrackInfo> tracks = TracksOf(disc);
  const int nSessions = LastSession(tracks);
  const uint32_t nBlocks = 3 * nSessions + static_cast<uint32_t>(tracks.size());
  const uint32_t nTrackBlocks = 0x58 + nSessions * 0x18, nIndexBlocks = nTrackBlocks + nBlocks * 0x50;
  const uint32_t nNameBlock = nIndexBlocks + nBlocks * 8, nName = nNameBlock + 16;
  std::string sheet(0x58, '\0');
  std::memcpy(&sheet[0], "MEDIA DESCRIPTOR", 16);
  sheet[0x10] = 1;
  sheet[0x11] = 3;
  PutLE16(sheet, 0x14, nSessions);
  sheet[0x16] = 2;
  PutLE32(sheet, 0x50, 0x58);
  std::string blocks, indexes;
  for (int nSession = 1; nSession <= nSessions; ++nSession) {
    std::string session(0x18, '\0');
    uint32_t nFirst = 0, nLast = 0, nStart = UINT32_MAX;
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].nSession == nSession)
        nLast = static_cast<uint32_t>(i + 1), nFirst = nFirst ? nFirst : nLast,
        nStart = std::min(nStart, tracks[i].nAddress);
    PutLE32(session, 0x00, nStart - LEAD_IN);
    PutLE32(session, 0x04, LeadOutOf(tracks, nSession));
    PutLE16(session, 0x08, nSession);
    session[0x0A] = static_cast<char>(3 + nLast - nFirst + 1);
    session[0x0B] = 3;
    PutLE16(session, 0x0C, nFirst);
    PutLE16(session, 0x0E, nLast);
    PutLE32(session, 0x14, nTrackBlocks + static_cast<uint32_t>(blocks.size()));
    sheet += session;
    blocks += MdsLeadInBlock(0xA0, nFirst) + MdsLeadInBlock(0xA1, nLast) +
              MdsLeadInBlock(0xA2, MsfOf(LeadOutOf(tracks, nSession)).nMinute);
    indexes += std::string(3 * 8, '\0');
    for (uint32_t n = nFirst; n <= nLast; ++n) {
      blocks += MdsTrackBlock(tracks[n - 1], static_cast<int>(n), nIndexBlocks + static_cast<uint32_t>(indexes.size()),
                              nNameBlock);
      std::string index(8, '\0');
      PutLE32(index, 4, tracks[n - 1].nBlocks);
      indexes += index;
    }
  }
  std::string nameBlock(16, '\0');
  PutLE32(nameBlock, 0, nName);
  sheet += blocks + indexes + nameBlock + dataName + std::string(1, '\0');
  return sheet;
}

std::string NeroImage(const SheetDisc& disc, int nVersion, bool bTrackAtOnce) {
  const bool bExtended = nVersion == 2;
  const std::vector<TrackInfo> tracks = TracksOf(disc);
  std::string image = AllSectors(disc, false);
  const uint64_t nChain = image.size();
  for (int nSession = 1; nSession <= LastSession(tracks); ++nSession) {
    if (bTrackAtOnce) {
      AppendChunk(image, bExtended ? "ETN2" : "ETNF", NeroTao(tracks, nSession, bExtended));
    } else {
      AppendChunk(image, bExtended ? "CUEX" : "CUES", NeroCues(tracks, nSession, bExtended));
      AppendChunk(image, bExtended ? "DAOX" : "DAOI", NeroDao(tracks, nSession, bExtended));
    }
    std::string count;
    AppendBE(count,
             std::count_if(tracks.begin(), tracks.end(), [&](const TrackInfo& t) { return t.nSession == nSession; }),
             4);
    AppendChunk(image, "SINF", count);
  }
  std::string medium;
  AppendBE(medium, 1, 4);
  AppendChunk(image, "MTYP", medium);
  AppendChunk(image, "END!", "");
  image += bExtended ? "NER5" : "NERO";
  AppendBE(image, nChain, bExtended ? 8 : 4);
  return image;
}

std::string WriteCloneCd(const std::string& stem, const SheetDisc& disc) {
  SheetDisc raw = disc;
  raw.nDataSectorSize = RAW;
  const std::string sectors = AllSectors(raw, true);
  Save(stem + ".img", sectors);
  Save(stem + ".sub", std::string(sectors.size() / RAW * SUBCHANNEL, '\0'));
  Save(stem + ".ccd", CloneCdText(raw));
  return stem + ".ccd";
}

std::string WriteAlcohol(const std::string& stem, const SheetDisc& disc) {
  Save(stem + ".mdf", AllSectors(disc, false));
  Save(stem + ".mds", AlcoholSheet(disc));
  return stem + ".mds";
}

std::string WriteNero(const std::string& stem, const SheetDisc& disc, int nVersion, bool bTrackAtOnce) {
  Save(stem + ".nrg", NeroImage(disc, nVersion, bTrackAtOnce));
  return stem + ".nrg";
}

std::string WriteSheet(SheetFormat format, const std::string& stem, const SheetDisc& disc) {
  switch (format) {
    case SheetFormat::CloneCd: return WriteCloneCd(stem, disc);
    case SheetFormat::Alcohol: return WriteAlcohol(stem, disc);
    case SheetFormat::Nero1: return WriteNero(stem, disc, 1);
    case SheetFormat::Nero2: return WriteNero(stem, disc, 2);
    case SheetFormat::NeroTao1: return WriteNero(stem, disc, 1, true);
    case SheetFormat::NeroTao2: return WriteNero(stem, disc, 2, true);
  }
  return std::string();
}

std::string DataFileOf(SheetFormat format, const std::string& stem) {
  return stem + (format == SheetFormat::CloneCd ? ".img" : format == SheetFormat::Alcohol ? ".mdf" : ".nrg");
}

}  // namespace torva_test
