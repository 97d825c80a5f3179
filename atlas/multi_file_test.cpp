/*
 * Tests the towns file from the bottom up: the scrambling of a line, the parsing of stored bytes,
 * the reading of sections and the sharing of loaded files through a cache. Tests of parsing and
 * reading hand scrambled text straight to the TAtlasFile constructor, which does not run Check, so
 * they can use indexes that Open would refuse. The tests of errors and sharing go through Open
 * with files on disk.
 */
#include "atlas/multi_file.h"

#include <gtest/gtest.h>

#include <thread>

#include "atlas/scramble.h"
#include "atlas/test_fixture.h"

namespace ormi {
namespace {

using testing::TFixtureFolder;

TEST(Scramble, KeyBytesFollowTheFixedSequence) {
  // k(p) = 1 + ((p - 1) * 11 + 5) mod 31, worked out by hand for p = 1..7 and 32.
  const unsigned char expected[] = {6, 17, 28, 8, 19, 30, 10};
  // The fourth key is the first to wrap: 1 + (33 + 5) mod 31 = 8.
  for (std::size_t p = 1; p <= 7; ++p) EXPECT_EQ(ScrambleKey(p), expected[p - 1]) << p;
  // 31 steps of 11 are a multiple of 31, so the sequence starts over at position 32.
  EXPECT_EQ(ScrambleKey(32), ScrambleKey(1));
  EXPECT_EQ(ScrambleLine("AAA"), std::string({'A' ^ 6, 'A' ^ 17, 'A' ^ 28}));
}

// The keys run from 1 to 31 and so touch only the low five bits: a character from 32 up stays at
// 32 or above, and a scrambled line can never hold a CR or LF that would split it. Applying the
// same XOR twice restores the text.
TEST(Scramble, KeepsPrintableTextPrintableAndIsItsOwnInverse) {
  std::string line;
  for (int i = 0; i < 400; ++i) line += static_cast<char>(32 + i % 95);
  std::string stored = ScrambleLine(line);
  for (char c : stored) {
    ASSERT_GE(static_cast<unsigned char>(c), 32);
    ASSERT_LT(static_cast<unsigned char>(c), 128);
  }
  EXPECT_NE(stored, line);
  EXPECT_EQ(ScrambleLine(stored), line);
}

TEST(AtlasFile, ReadsCrLfAndLfLinesAndStopsTheIndexAtTheFirstSectionLine) {
  std::string stored;
  for (const char* line : {"A@2@3", "B[$@0@1", "C@3@4", "[$X", "D@0@1", "last"}) {
    // Only the "C" line gets a bare LF, so both kinds of line end occur in one file.
    stored += ScrambleLine(line) + (line[0] == 'C' ? "\n" : "\r\n");
  }
  // The constructor takes such a text, while Open would refuse it as cut short.
  stored.resize(stored.size() - 2);  // the last line has no line end
  TAtlasFile file("mem", stored);
  ASSERT_EQ(file.LineCount(), 6u);
  EXPECT_EQ(file.Line(2), "C@3@4");
  EXPECT_EQ(file.Line(3), "[$X");
  EXPECT_EQ(file.Line(5), "last");
  // "B[$..." contains "[$" and is left out; "D..." comes after the index.
  ASSERT_EQ(file.Index().size(), 2u);
  EXPECT_EQ(file.Index()[0], "A@2@3");
  EXPECT_EQ(file.Index()[1], "C@3@4");
}

TEST(MultiFile, SeeksSectionsByKeyAndLineNumber) {
  // An index line JP@120@180 reads lines 120..179: the first is the 121st line of the file.
  std::vector<std::string> lines = {"JPN@1@2", "JP@120@180", "[$"};
  while (lines.size() < 200) lines.push_back("line " + std::to_string(lines.size() + 1));
  TMultiFile reader(std::make_shared<TAtlasFile>("mem", [&] {
    std::string s;
    for (const std::string& l : lines) s += ScrambleLine(l) + "\r\n";
    return s;
  }()));
  // Position and section end both start at -1, which already counts as the end.
  EXPECT_TRUE(reader.EndOfSection()) << "no section before the first seek";

  reader.SeekSection("JP");  // not JPN: the key must be followed by '@'
  std::vector<std::string> read;
  while (!reader.EndOfSection()) read.push_back(reader.ReadLine());
  ASSERT_EQ(read.size(), 60u);
  EXPECT_EQ(read.front(), "line 121");
  EXPECT_EQ(read.back(), "line 180");

  struct TCase {
    const char* key;
    long start, end;
  };
  // "J" begins the line JP@120@180 but is followed by "P" instead of "@", and an empty key would
  // need a line starting with "@". Neither is found, which leaves an empty section at 0.
  for (TCase c : {TCase{"JPN", 1, 2}, TCase{"J", 0, 0}, TCase{"", 0, 0}, TCase{"XX", 0, 0}}) {
    reader.SeekSection(c.key);
    EXPECT_EQ(reader.CurrentLine(), c.start) << c.key;
    EXPECT_EQ(reader.SectionEnd(), c.end) << c.key;
  }
}

TEST(MultiFile, ASectionEndPastTheFileStopsAtTheFileEnd) {
  TMultiFile reader(std::make_shared<TAtlasFile>(
      "mem", ScrambleLine("A@1@2000000000") + "\r\n" + ScrambleLine("B@-5@1") + "\r\n" +
                 ScrambleLine("[$") + "\r\n" + ScrambleLine("x") + "\r\n"));
  reader.SeekSection("A");
  std::vector<std::string> read;
  while (!reader.EndOfSection()) read.push_back(reader.ReadLine());
  EXPECT_EQ(read, (std::vector<std::string>{"B@-5@1", "[$", "x"}));
  reader.SeekSection("B");
  EXPECT_EQ(reader.ReadLine(), "A@1@2000000000");
  EXPECT_TRUE(reader.EndOfSection());
  // ReadLine is bounded by the file and not by the section; stopping at the section's end is up to
  // the caller's EndOfSection loop.
  EXPECT_EQ(reader.ReadLine(), "B@-5@1") << "reading on past a section end is harmless";
}

TEST(MultiFile, AMissingOrUnreadableFileIsAnErrorNamingIt) {
  TFixtureFolder folder("multifile-errors");
  TSharedFileCache<TAtlasFile> cache(2);
  std::string missing = folder.Folder() + "/none.nd";
  try {
    TMultiFile reader(missing, cache);
    FAIL() << "no error";
  } catch (const TAtlasFileError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  // Opening a folder for reading can succeed, so it is the file type test after the open that
  // refuses it.
  EXPECT_THROW(TMultiFile(folder.Folder(), cache), TAtlasFileError)
      << "a folder is not a towns file";
  // The loader throws before it has a file to hand to the cache.
  EXPECT_EQ(cache.Size(), 0u) << "a refused file is not kept";
}

TEST(MultiFile, EveryReaderSharesOneCopyUntilTheFileChanges) {
  TFixtureFolder folder("multifile-shared");
  std::string name = folder.Folder() + "/towns.nd";
  TSharedFileCache<TAtlasFile> cache(2);
  std::shared_ptr<const TAtlasFile> first = TAtlasFile::Open(name, cache);
  std::vector<std::thread> threads;
  std::vector<const TAtlasFile*> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own element of a vector sized beforehand, so no lock is needed.
    // The readers are gone after the statement, but `first` keeps the shared copy alive, so the
    // pointers stay good to compare.
    threads.emplace_back([&, i] { seen[i] = &TMultiFile(name, cache).File(); });
  }
  for (std::thread& t : threads) t.join();
  for (const TAtlasFile* f : seen) EXPECT_EQ(f, first.get());

  // Three lines are far shorter than the fixture's file, so the size gives the change away even if
  // both writes carry the same modification time. The new content must be a whole towns file, as
  // Open checks it again.
  testing::WriteScrambled(name, {"K@2@3", "[$", "New 1E00 10N00 10E00@@*"});
  std::shared_ptr<const TAtlasFile> second = TAtlasFile::Open(name, cache);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(second->LineCount(), 3u);
  EXPECT_GT(first->LineCount(), 3u) << "an older copy stays whole for whoever holds it";
  EXPECT_EQ(cache.Size(), 1u) << "the new copy replaces the old one";
}

TEST(MultiFile, TwoCachesKeepTheirOwnCopies) {
  TFixtureFolder folder("multifile-two-caches");
  std::string name = folder.Folder() + "/towns.nd";
  TSharedFileCache<TAtlasFile> a(2), b(2);
  std::shared_ptr<const TAtlasFile> fromA = TAtlasFile::Open(name, a);
  std::shared_ptr<const TAtlasFile> fromB = TAtlasFile::Open(name, b);
  // Both copies are still held here, so different addresses do mean two separate loads.
  EXPECT_NE(fromA.get(), fromB.get());
  EXPECT_EQ(TAtlasFile::Open(name, a).get(), fromA.get());
  EXPECT_EQ(TAtlasFile::Open(name, b).get(), fromB.get());
}

TEST(MultiFile, ACacheKeepsAtMostItsFilesDroppingTheLeastRecentlyAsked) {
  // Three folders give three file names, and so three entries competing for two places.
  TFixtureFolder one("multifile-bound-1"), two("multifile-bound-2"), three("multifile-bound-3");
  const std::string first = one.Folder() + "/towns.nd", second = two.Folder() + "/towns.nd",
                    third = three.Folder() + "/towns.nd";
  TSharedFileCache<TAtlasFile> cache(2);
  std::shared_ptr<const TAtlasFile> held = TAtlasFile::Open(first, cache);
  // Held on purpose: while this copy lives, a newly loaded one cannot get its address, so the
  // comparison after the reload is reliable.
  std::shared_ptr<const TAtlasFile> secondCopy = TAtlasFile::Open(second, cache);
  EXPECT_EQ(TAtlasFile::Open(first, cache).get(), held.get()) << "asked again: now the most recent";
  // The second file is now the one asked for longest ago and makes room for the third.
  TAtlasFile::Open(third, cache);
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_EQ(TAtlasFile::Open(first, cache).get(), held.get()) << "kept";
  // This load in turn drops the third file, as the first was asked for again just before, so the
  // size stays at 2.
  EXPECT_NE(TAtlasFile::Open(second, cache), secondCopy) << "dropped, so loaded anew";
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_GT(held->LineCount(), 3u);
}

}  // namespace
}  // namespace ormi
