// The atlas files from arbitrary bytes: the region index and the towns file
// written to a folder and read as a page reads them, every region, country
// and town walked.
//
// Input: separator byte, the region index (towns.ndx as stored), separator,
// the towns file in plain text; its lines are scrambled on the way out as
// the stored file holds them, so the fuzzer works on readable lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "atlas/multi_file.h"
#include "atlas/scramble.h"
#include "atlas/towns.h"
#include "fuzz/fuzz_check.h"
#include "util/moment.h"

namespace {

constexpr int MaxRegions = 16;
constexpr int MaxCountries = 16;
constexpr std::size_t MaxTowns = 64;

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// Writes the file with a modification time taken from its content: the
// process-wide atlas cache reloads a file whose size or time changed, so two
// inputs of one size written within the clock's resolution still differ.
void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
  }
  const std::uint64_t h = Fnv1a(bytes);
  const timespec times[2] = {{static_cast<time_t>(1'000'000'000 + h % 100'000'000),
                              static_cast<long>((h >> 32) % 1'000'000'000)},
                             {static_cast<time_t>(1'000'000'000 + h % 100'000'000),
                              static_cast<long>((h >> 32) % 1'000'000'000)}};
  FUZZ_CHECK(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

// The plain lines scrambled, each keeping its line end (LF or CR LF).
std::string Scrambled(std::string_view plain) {
  std::string stored;
  while (!plain.empty()) {
    const std::size_t end = plain.find('\n');
    std::string_view line = plain.substr(0, end);
    plain.remove_prefix(end == std::string_view::npos ? plain.size() : end + 1);
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.remove_suffix(1);
    stored += ormi::ScrambleLine(line);
    if (end != std::string_view::npos) stored += crlf ? "\r\n" : "\n";
  }
  return stored;
}

void CheckTowns(ormi::T_Towns& towns, ormi::TMoment moment) {
  const auto& regions = towns.Regions();
  for (const ormi::TRegions& r : regions) {
    FUZZ_CHECK(r.Name.size() <= 50);
    FUZZ_CHECK(r.Name.view().find_first_of("[]") == std::string_view::npos);
    for (const std::string& line : r.Countries) {
      FUZZ_CHECK(line.find('[') == std::string::npos);
      FUZZ_CHECK(line.find("EUROPE") == std::string::npos);
    }
  }
  towns.SelectRegion(-1);
  FUZZ_CHECK(towns.Countries().empty());
  towns.SelectRegion(static_cast<int>(regions.size()));
  FUZZ_CHECK(towns.Countries().empty());

  const std::size_t lineCount = towns.File().File().LineCount();
  for (std::string_view line : towns.File().File().Index()) {
    FUZZ_CHECK(line.find("[$") == std::string_view::npos);
  }
  for (int i = 0; i < static_cast<int>(regions.size()) && i < MaxRegions; ++i) {
    towns.SelectRegion(i);
    FUZZ_CHECK(towns.Countries().size() == regions[static_cast<std::size_t>(i)].Countries.size());
    for (const ormi::TCountryItem& c : towns.Countries()) {
      FUZZ_CHECK(c.Name.find('@') == std::string::npos);
      FUZZ_CHECK(c.Key.Value.find('@') == std::string::npos);
    }
    towns.SelectCountry(-1);
    FUZZ_CHECK(towns.Towns().empty() && towns.RuleLines().empty());
    const int countries = static_cast<int>(towns.Countries().size());
    for (int j = 0; j < countries && j < MaxCountries; ++j) {
      towns.SelectCountry(j);
      FUZZ_CHECK(towns.Towns().size() + towns.RuleLines().size() <= lineCount);
      std::size_t n = 0;
      for (std::string_view town : towns.Towns()) {
        FUZZ_CHECK(!town.empty() && static_cast<unsigned char>(town[0]) >= 4);
        FUZZ_CHECK(town != "[$TIME]");
        FUZZ_CHECK(town.find("[$COUNTRY=") == std::string_view::npos);
        if (n++ == MaxTowns) break;
        const ormi::TTownPlace p = towns.TownPlace(town, moment);
        FUZZ_CHECK(p.Found == (p.Latitude != ormi::NoValue));
        if (p.Found) FUZZ_CHECK(std::isfinite(p.Latitude) && std::isfinite(p.Longitude));
        FUZZ_CHECK(p.Zone == ormi::NoValue || std::isfinite(p.Zone));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = ormi::fuzz::AsText(data, size);
  if (input.empty()) return 0;
  const char separator = input[0];
  input.remove_prefix(1);
  const std::size_t at = input.find(separator);
  const std::string_view index = input.substr(0, at);
  const std::string_view plain =
      at == std::string_view::npos ? std::string_view{} : input.substr(at + 1);

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ormi-fuzz-towns-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  WriteFile(folder / "towns.ndx", index);
  WriteFile(folder / "towns.nd", Scrambled(plain));
  try {
    ormi::TAtlasCache cache;
    ormi::T_Towns towns(folder.string(), cache);
    CheckTowns(towns, ormi::DateToMoment(1987, 10, 1, 12));
  } catch (const ormi::TAtlasFileError&) {
    // A refused atlas is an answer; the message names the file.
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
