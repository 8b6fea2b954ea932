#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormTree.h"
#include "Results.h"
#include "base/Error.h"
#include "base/Reports.h"
#include "vcl/FormText.h"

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

// Every failure that the error display shows, as its maker words it, and the
// exact text of the box.
TEST(ErrorDisplayText, EveryReportAsShown) {
    namespace reports = base::reports;
    const std::string form = "object A: TA\n  Caption = 'open\nend\n";
    const std::string cut = std::string("object A: TA\nend\n") + '\0' + "a.png";
    const struct {
        const char* failure;
        base::Error error;
        Text shown;
    } cases[] = {
        {"no form description", reports::ResourceNotFound(u"TTessarine"),
         u"Resource TTessarine not found."},
        {"no typeface", reports::ResourceNotFound(u"font"), u"Resource font not found."},
        {"DisplayIcon not text", reports::InvalidDataType(u"DisplayIcon"),
         u"Invalid data type for 'DisplayIcon'"},
        {"InstallLocation not text", reports::InvalidDataType(u"InstallLocation"),
         u"Invalid data type for 'InstallLocation'"},
        {"DisplayIcon unreadable", reports::FailedToGetData(u"DisplayIcon"),
         u"Failed to get data for 'DisplayIcon'"},
        {"InstallLocation unreadable", reports::FailedToGetData(u"InstallLocation"),
         u"Failed to get data for 'InstallLocation'"},
        {"no timer left", reports::NotEnoughTimers(), u"Not enough timers available."},
        {"a picture the codecs refuse", reports::PictureUnreadable(),
         u"The picture cannot be read."},
        {"no bitmap", reports::OutOfSystemResources(), u"Out of system resources."},
        {"no window", reports::WindowNotCreated(), u"Error creating window."},
        {"no window class", reports::ClassNotRegistered(), u"Error registering window class."},
        {"a malformed description", testkit::ParseForm(form).error(),
         u"Form description, line 2: unterminated text."},
        {"a description cut short", vcl::UnpackForm(cut).error(),
         u"Form description: a file is cut short."},
        {"a picture not in the description", vcl::FormPackage{}.File("logo.png").error(),
         u"Form description: no file logo.png."},
        {"malformed UTF-8", vcl::FromUtf8("\xFF").error(), u"Malformed UTF-8 text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        EXPECT_FALSE(c.error.IsSilent());
        EXPECT_EQ(base::DisplayText(c.error.Message()), c.shown);
    }
    EXPECT_TRUE(base::Error::Silent().IsSilent());
}

TEST(Result, HoldsTheValueOrTheError) {
    const base::Result<Text> value(Text(u"C:\\Games"));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, u"C:\\Games");
    const base::Result<Text> failed(base::reports::NotEnoughTimers());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message(), u"Not enough timers available");
    const base::Status done;
    EXPECT_TRUE(done);
    const base::Status refused(base::Error::Silent());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().IsSilent());
}

// The first failure ends the steps after it and comes back unchanged.
base::Result<int> Steps(std::vector<std::string>& done, int failAt) {
    const auto step = [&](int n) -> base::Result<int> {
        done.push_back("step " + std::to_string(n));
        if (n == failAt) return base::Error(u"step " + Text(1, char16_t(u'0' + n)));
        return n;
    };
    TSU_ASSIGN(const int first, step(1));
    TSU_ASSIGN(const int second, step(2));
    TSU_TRY(step(3));
    return first + second;
}

TEST(Result, TheFirstFailureEndsTheSteps) {
    for (int failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE(failAt);
        std::vector<std::string> done;
        const auto result = Steps(done, failAt);
        EXPECT_EQ(done.size(), static_cast<std::size_t>(std::min(failAt, 3)));
        if (failAt <= 3) {
            EXPECT_EQ(testkit::ErrorOf(result), u"step " + Text(1, char16_t(u'0' + failAt)));
        } else {
            EXPECT_EQ(testkit::ValueOf(result), 3);
        }
    }
}

// A failure of the system keeps its code and stays silent on its way out,
// through copies, assignments and both macros; a named result that a
// TSU_TRY hands on keeps its own error.
TEST(Result, TheSystemsErrorCodeTravelsWithTheError) {
    const base::Error sharing = base::Error::System(32);
    EXPECT_TRUE(sharing.IsSilent());
    EXPECT_EQ(sharing.Code(), 32u);
    EXPECT_EQ(sharing.Message(), u"");
    EXPECT_EQ(base::Error::Silent().Code(), 0u);
    EXPECT_EQ(base::reports::NotEnoughTimers().Code(), 0u);

    base::Result<Text> held(base::Error::System(5));
    const base::Result<Text> copied = held;
    held = Text(u"C:\\Games");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().Code(), 5u);
    EXPECT_EQ(testkit::ValueOf(held), u"C:\\Games");
    held = copied;
    EXPECT_EQ(held.error().Code(), 5u);

    const auto open = [](std::uint32_t code) -> base::Result<int> {
        if (code) return base::Error::System(code);
        return 1;
    };
    const auto assign = [&](std::uint32_t code) -> base::Status {
        TSU_ASSIGN(const int opened, open(code));
        return opened == 1 ? base::Status() : base::Error::Silent();
    };
    base::Status kept(base::Error(u"kept"));
    const auto tryNamed = [&]() -> base::Result<Text> {
        TSU_TRY(kept);
        return Text();
    };
    EXPECT_TRUE(assign(0));
    EXPECT_EQ(assign(145).error().Code(), 145u);
    EXPECT_TRUE(assign(145).error().IsSilent());
    EXPECT_EQ(testkit::ErrorOf(tryNamed()), u"kept");
    EXPECT_EQ(kept.error().Message(), u"kept") << "a named result lost its error";
    const base::Error shown(u"Resource font not found");
    const base::Error copy = shown;
    EXPECT_EQ(copy.Message(), u"Resource font not found");
    EXPECT_EQ(shown.Message(), u"Resource font not found");
}

// Each error says its kind: only the shown one has a message for the error
// display, only the system's carries a code, and a refusal is told by its
// kind, not by a code of 0: a system call that failed with code 0 is no
// refusal.
TEST(Error, SaysItsKind) {
    using Kind = base::Error::Kind;
    const struct {
        const char* what;
        base::Error error;
        Kind kind;
        bool silent;
        bool refused;
        std::uint32_t code;
    } rows[] = {
        {"shown", base::Error(u"Not enough timers available"), Kind::Shown, false, false, 0},
        {"shown, empty", base::Error(u""), Kind::Shown, false, false, 0},
        {"silent", base::Error::Silent(), Kind::Silent, true, false, 0},
        {"a system failure", base::Error::System(32), Kind::System, true, false, 32},
        {"a system failure with no code", base::Error::System(0), Kind::System, true, false, 0},
        {"refused", base::Error::Refused(), Kind::Refused, true, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const base::Error& error : {row.error, base::Error(row.error)}) {
            EXPECT_EQ(error.GetKind(), row.kind);
            EXPECT_EQ(error.IsSilent(), row.silent);
            EXPECT_EQ(error.IsRefused(), row.refused);
            EXPECT_EQ(error.Code(), row.code);
        }
    }
}

// Two assignments on one line each have a name of their own.
base::Result<int> TwoOnALine(base::Result<int> a, base::Result<int> b) {
    // clang-format off
    TSU_ASSIGN(const int x, std::move(a)); TSU_ASSIGN(const int y, std::move(b));
    // clang-format on
    return x + y;
}

TEST(Result, TwoAssignmentsOnOneLine) {
    EXPECT_EQ(testkit::ValueOf(TwoOnALine(2, 3)), 5);
    EXPECT_EQ(TwoOnALine(2, base::Error(u"second")).error().Message(), u"second");
}

// Reading the side a result does not hold stops the program.
TEST(ResultDeathTest, ReadingTheSideItDoesNotHoldStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const base::Result<Text> failed(base::Error::System(5));
    const base::Result<Text> value(Text(u"C:\\Games"));
    const base::Status done;
    EXPECT_DEATH((void)*failed, "the value");
    EXPECT_DEATH((void)failed->size(), "the value");
    EXPECT_DEATH((void)value.error(), "the error");
    EXPECT_DEATH((void)done.error(), "the error");
    EXPECT_DEATH((void)*base::Result<int>(base::Error::Refused()), "the value");
}

}  // namespace
