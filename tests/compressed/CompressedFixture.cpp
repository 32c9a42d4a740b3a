/*
 * Builds the volume and cue sheets that the compressed image tests start from, and opens, reads
 * and patches the images made of them. A test packs the volume with a writer or chdman, opens the
 * result through one of the two templates and compares what ReadAll returns with the bytes it
 * began with. Outcomes come back through a status argument or a gtest failure.
 */
#include "CompressedFixture.h"

#include <gtest/gtest.h>

#include "image/ByteInputs.h"
#include "image/ChdSource.h"
#include "image/CsoSource.h"
#include "image/EcmSource.h"
#include "support/ImageWriter.h"
#include "support/TestSupport.h"

namespace torva_test {

std::string DistinctVolume(IsoPlacement* pPlacement) {
  // Over 100 blocks: chdman 0.251 writes CD images of fewer frames whose
  // map it cannot read back itself.
  IsoImage image;
  std::string contents(240000, '\0');
  // 2048 * 13 is a multiple of 256, so i * 13 alone would repeat in each block; i / 2048 adds the
  // block's number. Block 0 starts 0, 13, 26 and block 1 starts 1, 14, 27.
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 13 + i / 2048);
  image.root.children = {IsoFile("A.BIN;1", contents), IsoDir("DOCS", {IsoFile("B.TXT;1", Pattern(5000, 7))})};
  return WriteImage(image, pPlacement);
}

std::vector<DiscCase> CueDiscs(const std::string& volume) {
  CueTrackPlan mode1{"MODE1/2352", "data.bin", volume};
  CueTrackPlan mode2{"MODE2/2352", "data.bin", volume};
  CueTrackPlan cooked{"MODE1/2048", "data.iso", volume};
  CueTrackPlan audio{"AUDIO", "audio.bin", "", 77};
  CueTrackPlan lateData{"MODE1/2352", "data.bin", volume, 0, 77 + 150, 150};
  CueTrackPlan secondAudio{"AUDIO", "more.bin", "", 40, 0, 0, 0, 0};
  // Tests pick entries by position: one takes entry 3 for its two tracks, another pairs each entry
  // with a list of five codecs, which must grow with this one.
  return {
      {"one data track", {mode1}},
      {"mode 2", {mode2}},
      {"cooked", {cooked}},
      {"audio first", {audio, lateData}},
      {"several files", {mode1, secondAudio, audio}},
  };
}

template <typename Source>
std::unique_ptr<Source> OpenBytes(const std::string& bytes, SourceStatus& status) {
  std::unique_ptr<Source> pSource;
  status = Source::Open(std::make_unique<CMemoryInput>(bytes), pSource);
  return pSource;
}

template <typename Source>
std::unique_ptr<Source> OpenPath(const std::string& path, SourceStatus& status) {
  auto pInput = std::make_unique<CFileInput>();
  std::unique_ptr<Source> pSource;
  status = pInput->Open(path) ? Source::Open(std::move(pInput), pSource) : SourceStatus::readFailed;
  return pSource;
}

// The templates' bodies are seen only here, so a source class needs a line for each template it is
// used with, or the tests do not link.
template std::unique_ptr<CChdSource> OpenBytes<CChdSource>(const std::string&, SourceStatus&);
template std::unique_ptr<CCsoSource> OpenBytes<CCsoSource>(const std::string&, SourceStatus&);
template std::unique_ptr<CEcmSource> OpenBytes<CEcmSource>(const std::string&, SourceStatus&);
template std::unique_ptr<CChdSource> OpenPath<CChdSource>(const std::string&, SourceStatus&);
template std::unique_ptr<CCsoSource> OpenPath<CCsoSource>(const std::string&, SourceStatus&);

std::string ReadAll(CSectorSource& source, SourceStatus& status) {
  std::string out(source.UnitCount() * source.UnitSize(), '\0');
  // Several units a read, across block ends, as a disc reads runs.
  constexpr uint32_t RUN = 7;
  status = SourceStatus::ok;
  for (uint64_t n = 0; n < source.UnitCount(); n += RUN) {
    const uint32_t nUnits = static_cast<uint32_t>(std::min<uint64_t>(RUN, source.UnitCount() - n));
    const CSourceRead read = source.Read(n, nUnits, reinterpret_cast<unsigned char*>(&out[n * source.UnitSize()]));
    if (read.status != SourceStatus::ok) {
      status = read.status;
      // Units of earlier runs count too: a failure at n = 7 after 2 good units keeps 9.
      out.resize((n + read.nUnits) * source.UnitSize());
      return out;
    }
  }
  return out;
}

void PutBE32(std::string& bytes, size_t nAt, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) bytes[nAt + i] = static_cast<char>(nValue >> (24 - 8 * i));
}

void PutLE32(std::string& bytes, size_t nAt, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) bytes[nAt + i] = static_cast<char>(nValue >> (8 * i));
}

void Chdman(const std::string& arguments) {
  // ASSERT_EQ leaves only this function, so the caller goes on after a failure. A shell reads the
  // command, so callers quote their paths.
  ASSERT_EQ(Run("chdman " + arguments + " >/dev/null 2>&1"), 0) << "chdman " << arguments;
}

}  // namespace torva_test
