#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/Exceptions.h"

namespace {

TEST(ErrorDisplayText, FullStopOnlyAfterCharactersPastIt) {
    struct Case {
        Text message;
        Text shown;
    };
    const Case cases[] = {
        {u"", u""},
        {u"Resource font not found", u"Resource font not found."},
        {u"Not enough timers available", u"Not enough timers available."},
        {u"Invalid data type for 'DisplayIcon'", u"Invalid data type for 'DisplayIcon'"},
        {u"Done.", u"Done."},
        {u"Stop!", u"Stop!"},
        {u"(closed)", u"(closed)"},
        {u"-", u"-"},
        {u"1", u"1."},
        {u"Ошибка", u"Ошибка."},
    };
    for (const Case& c : cases) EXPECT_EQ(base::DisplayText(c.message), c.shown);
}

TEST(Format, FillsTheFirstPlaceholder) {
    EXPECT_EQ(base::Format(u"Resource %s not found", u"TTessarine"),
              u"Resource TTessarine not found");
    EXPECT_EQ(base::Format(u"Failed to get data for '%s'", u"%s"), u"Failed to get data for '%s'");
    EXPECT_EQ(base::Format(u"none", u"x"), u"none");
}

}  // namespace
