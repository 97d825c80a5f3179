#include "web/services.h"

#include <gtest/gtest.h>

#include "atlas/test_fixture.h"
#include "web/page.h"
#include "web/settings.h"

namespace ormi {
namespace {

// The pages of one services object share the atlas files' content; those
// of another read their own copy, and a towns file rebuilt on disk reaches
// the next page.
TEST(Services, PagesShareTheirServicesAtlasCacheAndNoOther) {
  testing::TFixtureFolder folder("services-atlas");
  TSettings settings;
  settings.DataFolder = folder.Folder();
  TServices one(settings), two(settings);
  const TPageServices fromOne = one.PageServices(), fromTwo = two.PageServices();
  TformMain first(fromOne), second(fromOne), other(fromTwo);
  const TAtlasFile& shared = first.Towns->File().File();
  EXPECT_EQ(&second.Towns->File().File(), &shared);
  EXPECT_EQ(&second.Towns->Regions(), &first.Towns->Regions());
  EXPECT_NE(&other.Towns->File().File(), &shared);
  EXPECT_NE(&other.Towns->Regions(), &first.Towns->Regions());

  testing::WriteScrambled(folder.Path() / "towns.nd",
                          {"JP@2@3", "[$", "Kobe 9E00 34N41 135E11@@*"});
  TformMain later(fromOne);
  EXPECT_EQ(later.Towns->File().File().LineCount(), 3u);
  EXPECT_GT(shared.LineCount(), 3u) << "the open pages keep the copy they read";
}

}  // namespace
}  // namespace ormi
