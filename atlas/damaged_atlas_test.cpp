// A damaged atlas is refused when its files are first read, with a message
// naming the file and the first bad line, rather than read into wrong towns.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atlas/test_fixture.h"
#include "atlas/towns.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;
using testing::TFixtureFolder;

// The message of the TAtlasFileError that opening the folder's atlas raises.
std::string Refusal(const fs::path& folder) {
  // The text stays "no error" when the atlas opens without a throw, so a damage that goes
  // unnoticed fails the callers' searches and shows up as such in their output.
  std::string message = "no error";
  testing::Promptly(folder.c_str(), [&] {
    try {
      // A new cache for each call makes the files be read and checked anew, so no copy loaded by
      // an earlier call can answer for a damaged one.
      TAtlasCache cache;
      T_Towns towns(folder.string(), cache);
    } catch (const TAtlasFileError& e) {
      message = e.what();
    }
  });
  return message;
}

// Binary mode keeps CR LF and control bytes as given. The temporary stream is closed at the end of
// the statement, so the bytes are written out before the atlas opens the file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lines are scrambled one by one and their ends added plain, as TAtlasFile splits the stored text
// at its line ends before it unscrambles each line.
std::string ScrambledText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += ScrambleLine(line) + "\r\n";
  return text;
}

struct TDamage {
  // Printed only when an expectation fails, to tell which damage it was.
  const char* What;
  std::string Bytes;  // the file as stored
  std::string Named;  // in the message, after the file's name
};

// Each damage in place of the fixture's file `name` is refused with a
// message naming the file and saying what is wrong where.
void ExpectRefused(const char* name, const std::vector<TDamage>& damages) {
  for (const TDamage& d : damages) {
    // A new folder for each damage, so that the one file written below is all that differs from
    // the fixture.
    TFixtureFolder folder("damaged");
    WriteBytes(folder.Path() / name, d.Bytes);
    const std::string message = Refusal(folder.Path());
    // The space after the path matters: "towns.nd" is also how "towns.ndx" begins, and without it
    // a message about the region index would pass for one about the towns file.
    EXPECT_NE(message.find((folder.Path() / name).string() + " "), std::string::npos)
        << d.What << ": " << message;
    EXPECT_NE(message.find(d.Named), std::string::npos) << d.What << ": " << message;
  }
}

// The other tests rest on this one: were the fixture refused as it stands, their refusals would
// prove nothing about the damage they add.
TEST(DamagedAtlas, TheBundledAtlasAndTheFixtureAreWhole) {
  TAtlasCache cache;
  EXPECT_NO_THROW(T_Towns towns(ORMI_SOURCE_DIR "/data/atlas", cache));
  TFixtureFolder folder("damaged-none");
  EXPECT_NO_THROW(T_Towns towns(folder.Folder(), cache));
}

TEST(DamagedAtlas, ADamagedTownsFileIsRefusedNamingTheFirstBadLine) {
  const std::vector<std::string> whole = testing::FixtureTownLines();
  const std::string stored = ScrambledText(whole);
  auto with = [&](std::size_t line, const std::string& text) {
    std::vector<std::string> lines = whole;
    lines[line] = text;
    return ScrambledText(lines);
  };
  // Line 24 (index 23) is "Ulaanbaatar 8E00 47N55 106E55@TIME1@1396288".
  const std::size_t ulaanbaatar = stored.find(ScrambleLine(whole[23]));
  ExpectRefused(
      "towns.nd",
      {
          {"cut within a town line", stored.substr(0, ulaanbaatar + 20),
           "ends within line 24, which has no line end"},
          {"cut after a line", stored.substr(0, ulaanbaatar),
           "line 4: the section MN@22@28 ends past the file's 23 lines"},
          {"empty", "", "is empty"},
          {"no index end", ScrambledText({"JP@1@2", "Tokyo 9E00 35N41 139E45@@*"}),
           "no line begins with [$"},
          {"a section inside the index", with(1, "JP@0@19"), "line 2: the section JP@0@19 starts"},
          {"garbage in the index", with(3, "M\x01N#22!28"),
           "line 4: not an index line Key@Start@End"},
          {"an empty index line", with(3, ""), "line 4: not an index line"},
          {"a section ending before it starts", with(4, "KA@30@28"),
           "line 5: the section KA@30@28"},
          {"a number that is no number", with(4, "KA@28@3x"), "line 5: not an index line"},
          {"a town line without its fields", with(23, "Abadla 1E00 31N0108"),
           "line 24: a town line needs three fields"},
          // A second section that starts after the first one's "[$TIME]": its towns are rule lines.
          {"overlapping sections", with(2, "JP@17@19"), "line 18: a town line needs three fields"},
          {"a town line with too many", with(29, "Poseidonis 0W25 48N51 2W20@TIME1@*@*"),
           "line 30: a town line needs three fields"},
      });
}

TEST(DamagedAtlas, ADamagedRegionIndexIsRefusedNamingTheFirstBadLine) {
  // The region index is handled as plain text, so its damages are written without ScrambledText.
  const std::string whole = testing::ReadText(ORMI_SOURCE_DIR "/atlas/testdata/towns.ndx");
  // Dropping the last three bytes takes away the final line end and at least one character before
  // it, so the text stops inside its last line, the tenth.
  ExpectRefused("towns.ndx",
                {
                    {"cut within a line", whole.substr(0, whole.size() - 3), "ends within line 10"},
                    {"empty", "", "holds no region"},
                    {"no region", "Japan@JP\r\n", "holds no region"},
                    {"a country without its key", "[Asia]\r\nJapan\r\n",
                     "line 2: not a country line Name@Key"},
                    {"an empty line", "[Asia]\r\n\r\nJapan@JP\r\n", "line 2: not a country line"},
                    {"control bytes", "[Asia]\r\nJa\x02pan@JP\r\n", "line 2: control characters"},
                });
}

TEST(DamagedAtlas, OnlyRegularFilesOfABoundedSizeAreRead) {
  for (const char* name : {"towns.nd", "towns.ndx"}) {
    TFixtureFolder folder("damaged-kind");
    const fs::path path = folder.Path() / name;
    // The fixture's file has to go first, since mkfifo fails on a path that exists.
    fs::remove(path);
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait on it without
    // end.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_NE(Refusal(folder.Path()).find(path.string() + ": not a regular file"),
              std::string::npos)
        << name;

    fs::remove(path);
    // The open follows the link, so it is the device that gets judged, and reading that one would
    // never reach an end.
    fs::create_symlink("/dev/zero", path);
    EXPECT_NE(Refusal(folder.Path()).find(path.string() + ": not a regular file"),
              std::string::npos)
        << name;

    // Without this removal the stream and the resize below would follow the link and act on the
    // device instead of a new file.
    fs::remove(path);
    std::ofstream(path).close();
    // 65 MB is one above the bound of 64 MB, and the size alone is enough for the refusal, before
    // a byte is read.
    fs::resize_file(path, std::uintmax_t(65) << 20);  // sparse: no disk needed
    EXPECT_NE(Refusal(folder.Path()).find(path.string() + ": larger than 64 MB"), std::string::npos)
        << name;
  }
}

}  // namespace
}  // namespace ormi
