#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/Text.h"

namespace {

TEST(DecimalTest, WritesEveryValueAsTheCLibraryWould) {
    for (const long long value : {0LL, 7LL, 9LL, 10LL, 100LL, 1603LL, -1LL, -10LL,
                                  static_cast<long long>(INT_MAX), 4294967295LL, 4294967296LL,
                                  42949672959LL, 99999999999LL, 1000000000000000000LL,
                                  -4294967296LL, LLONG_MAX, LLONG_MIN}) {
        SCOPED_TRACE(value);
        const std::string expected = std::to_string(value);
        EXPECT_EQ(base::Decimal<std::string>(value), expected);
        EXPECT_EQ(base::Decimal<std::wstring>(value),
                  std::wstring(expected.begin(), expected.end()));
        EXPECT_EQ(base::Decimal(value), Text(expected.begin(), expected.end()));
    }
}

}  // namespace
