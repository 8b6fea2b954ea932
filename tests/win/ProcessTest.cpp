// Starting processes by full path: the command line, directory and show state
// the child receives, the one handle it inherits, and no waiting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support.h"
#include "adapters/Process.h"

namespace {

using adapters::ProcessStart;
using adapters::StartProcess;
using wintest::ScratchFolder;
using wintest::UniqueWinHandle;
using wintest::Utf8;

Text Ascii(const std::string& text) { return Text(text.begin(), text.end()); }

Text HandleValue(HANDLE handle) {
    return Ascii(std::to_string(reinterpret_cast<std::uintptr_t>(handle)));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        lines.push_back(text.substr(from, at - from));
    }
    return lines;
}

UniqueWinHandle NewEvent(bool inheritable) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, inheritable ? TRUE : FALSE};
    return UniqueWinHandle(::CreateEventW(&attributes, TRUE, FALSE, nullptr));
}

bool IsSet(HANDLE event) { return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

bool IsInheritable(HANDLE handle) {
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT);
}

class ProcessTest : public testing::Test {
protected:
    void SetUp() override { wintest::RequireSealedPrefix(); }

    // Runs this test program as a reporter and returns its report's lines.
    std::vector<std::string> RunReporter(ProcessStart start, const Text& handles = u"") {
        const Text report = scratch_ / u"report.txt";
        ::DeleteFileW(win::W(report));
        start.arguments = Ascii(wintest::kReporterSwitch) + u" \"" + report + u"\" " + handles;
        const adapters::UniqueProcess process = StartProcess(start);
        if (!process) {
            ADD_FAILURE() << "not started, error " << ::GetLastError();
            return {};
        }
        EXPECT_EQ(wintest::WaitForExit(process.get()), DWORD{0});
        return Lines(wintest::ReadTextFile(report).value_or(""));
    }

    const ScratchFolder scratch_{u"process"};
    const Text self_ = wintest::ModulePath();
};

TEST_F(ProcessTest, TheChildGetsTheQuotedPathItsArgumentsTheDirectoryAndTheShowState) {
    // A copy of this program and a directory whose names need the quotes.
    const Text folder = scratch_ / u"Папка с пробелами & (1)";
    wintest::MakeFolders(folder);
    const Text copy = folder + u"\\child.exe";
    ASSERT_TRUE(::CopyFileW(win::W(self_), win::W(copy), FALSE));
    const struct {
        const char* what;
        Text application;
        Text directory;
        int show;
    } cases[] = {
        {"spaces and Cyrillic in both", copy, folder, SW_SHOWMINNOACTIVE},
        {"the system directory, hidden", self_,
         wintest::EnvironmentVariable(u"SystemRoot") + u"\\system32", SW_HIDE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessStart start;
        start.application = c.application;
        start.directory = c.directory;
        start.show = c.show;
        const auto lines = RunReporter(start);
        ASSERT_EQ(lines.size(), 3u);
        const std::string expectedLine = "\"" + Utf8(c.application) + "\" " +
                                         wintest::kReporterSwitch + " \"" +
                                         Utf8(scratch_ / u"report.txt") + "\" ";
        EXPECT_EQ(lines[0], expectedLine);
        EXPECT_EQ(lines[1], Utf8(c.directory));
        EXPECT_EQ(lines[2], std::to_string(c.show));
    }
}

TEST_F(ProcessTest, OnlyTheNamedHandleIsInherited) {
    const struct {
        const char* what;
        bool namedWasInheritable;
        bool nameIt;
    } cases[] = {
        {"nothing named: nothing inherited", false, false},
        {"a handle that was not inheritable", false, true},
        {"a handle that was inheritable already", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UniqueWinHandle named = NewEvent(c.namedWasInheritable);
        const UniqueWinHandle other = NewEvent(true);  // inheritable, but not named
        ASSERT_TRUE(named && other);
        ProcessStart start;
        start.application = self_;
        start.directory = scratch_.Path();
        if (c.nameIt) start.inherit = {named.get()};
        const auto lines =
            RunReporter(start, HandleValue(named.get()) + u' ' + HandleValue(other.get()));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(IsSet(named.get()), c.nameIt);
        EXPECT_FALSE(IsSet(other.get()));
        EXPECT_EQ(IsInheritable(named.get()), c.namedWasInheritable) << "the flag was not restored";
    }
}

TEST_F(ProcessTest, ReturnsWithoutWaitingForTheChild) {
    // The stand-in launcher holds until its folder has "stop" in it.
    const Text markers = scratch_ / u"held";
    ProcessStart start;
    start.application = wintest::StandInLauncher();
    start.arguments = u"--hold \"" + markers + u"\"";
    start.directory = scratch_.Path();
    const adapters::UniqueProcess process = StartProcess(start);
    ASSERT_TRUE(process);
    EXPECT_EQ(::WaitForSingleObject(process.get(), 0), DWORD{WAIT_TIMEOUT});
    EXPECT_TRUE(wintest::WaitUntil([&] { return wintest::Exists(markers + u"\\ready"); }));
    ::CreateDirectoryW(win::W(markers + u"\\stop"), nullptr);
    EXPECT_EQ(wintest::WaitForExit(process.get()), DWORD{0});
}

TEST_F(ProcessTest, NothingStartsWithoutAFullPathOrADirectory) {
    const Text system = wintest::EnvironmentVariable(u"SystemRoot") + u"\\system32";
    const int before = wintest::CountProcesses(u"cmd.exe");
    const struct {
        const char* what;
        Text application;
        Text directory;
    } cases[] = {
        {"no application", u"", system},
        // From this program's folder, C:\tsu, CreateProcessW would find it.
        {"a relative path of a file that is there", u"..\\windows\\system32\\cmd.exe", system},
        {"a missing file", system + u"\\no-such-program.exe", system},
        {"no directory", system + u"\\cmd.exe", u""},
        {"a missing directory", system + u"\\cmd.exe", system + u"\\no-such-folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessStart start;
        start.application = c.application;
        start.arguments = u"/d /c exit 0";
        start.directory = c.directory;
        EXPECT_FALSE(StartProcess(start));
    }
    EXPECT_EQ(wintest::CountProcesses(u"cmd.exe"), before);
}

}  // namespace
