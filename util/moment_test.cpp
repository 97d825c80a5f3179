#include "util/moment.h"

#include <gtest/gtest.h>

namespace ormi {

TEST(Moment, MeanMonthIsTheYearDividedByTwelve) {
  EXPECT_DOUBLE_EQ(MeanMonthDays * 12, TropicalYearDays);
}

}  // namespace ormi
