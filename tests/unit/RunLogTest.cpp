#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/Resolution.h"
#include "uninstall/RunLog.h"

namespace {

using uninstall::Rule;
using uninstall::RunLog;

// What opening a log comes to: its final path, or the rule or error that
// refused it; and what was in the file afterwards.
struct Opening {
    std::optional<Text> path;
    Rule rule = Rule::None;
    std::uint32_t code = 0;
};

class RunLogTest : public testing::Test, protected fakes::Machine {
protected:
    void SetUp() override { files.AddFolder(u"C:\\Logs"); }

    Opening Open(const Text& path) {
        auto place = RunLog::Find(files, path);
        if (!place) return {std::nullopt, uninstall::RuleOf(place.error()), place.error().Code()};
        auto opened = RunLog::Open(files, *std::move(place));
        if (!opened) {
            return {std::nullopt, uninstall::RuleOf(opened.error()), opened.error().Code()};
        }
        opened->Line({"line"});
        return {opened->Path()};
    }

    std::string Content(const Text& path) { return files.nodes.at(path).content; }
};

// The log's folder is resolved as a removed folder is, the file opened
// relative to it: a plain file with one name, or a new one. Nothing is
// written to anything else.
TEST_F(RunLogTest, OnlyAPlainFileWithOneNameOrANewOneIsWritten) {
    for (const char16_t* name : {u"old.log", u"shared.log"}) {
        fakes::Node written = fakes::FileNode();
        written.content = "before\r\n";
        files.Add(Text(u"C:\\Logs\\") + name, written);
    }
    files.AddHardLink(u"C:\\ProgramData\\Microsoft\\Crypto\\twin.dat", u"C:\\Logs\\shared.log");
    files.AddLink(u"C:\\Logs\\link.log", u"C:\\windows\\system32\\drivers\\etc\\hosts", false);
    files.AddUnixLink(u"C:\\Logs\\unix.log", u"C:\\windows\\system32\\drivers\\etc\\hosts");
    files.AddFolder(u"C:\\Logs\\folder.log");
    files.AddLink(u"C:\\Logs\\Junction", u"C:\\windows\\system32");
    fakes::Node sealed = fakes::FolderNode();
    sealed.writeError = uninstall::kErrorAccessDenied;
    files.Add(u"C:\\Sealed", sealed);
    const struct {
        const char* what;
        Text path;
        std::optional<Text> opened;
        Rule rule;
        std::uint32_t code;
    } rows[] = {
        {"a new file", u"C:\\Logs\\new.log", u"C:\\Logs\\new.log", Rule::None, 0},
        {"an existing file", u"C:\\Logs\\old.log", u"C:\\Logs\\old.log", Rule::None, 0},
        {"by its folder's short name", u"C:\\PROGRA~2\\u.log", u"C:\\ProgramData\\u.log",
         Rule::None, 0},
        {"at a drive's root", u"C:\\u.log", u"C:\\u.log", Rule::None, 0},
        {"with forward slashes", u"C:/Logs/new.log", u"C:\\Logs\\new.log", Rule::None, 0},
        {"a file with another name", u"C:\\Logs\\shared.log", std::nullopt, Rule::MoreNames, 0},
        {"a link", u"C:\\Logs\\link.log", std::nullopt, Rule::Link, 0},
        {"a link the system does not report", u"C:\\Logs\\unix.log", std::nullopt,
         Rule::UnreportedLink, 0},
        {"a folder", u"C:\\Logs\\folder.log", std::nullopt, Rule::WrongKind, 0},
        {"through a link", u"C:\\Logs\\Junction\\u.log", std::nullopt, Rule::LinkOnTheWay, 0},
        {"in a folder that cannot be written", u"C:\\Sealed\\u.log", std::nullopt, Rule::None,
         uninstall::kErrorAccessDenied},
        {"in a folder that is not there", u"C:\\Nowhere\\u.log", std::nullopt, Rule::None,
         uninstall::kErrorFileNotFound},
        // As every program that writes it by that name: the system drops the dot.
        {"a name ending in a dot", u"C:\\Logs\\u.log.", u"C:\\Logs\\u.log", Rule::None, 0},
        {"a share", u"\\\\server\\logs\\u.log", std::nullopt, Rule::NotALocalPath, 0},
        {"a device", u"C:\\Logs\\CON", std::nullopt, Rule::NotALocalPath, 0},
    };
    const auto hosts = Content(u"C:\\windows\\system32\\drivers\\etc\\hosts");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Opening opened = Open(row.path);
        EXPECT_EQ(opened.path, row.opened);
        EXPECT_EQ(opened.rule, row.rule);
        EXPECT_EQ(opened.code, row.code);
        if (row.opened) {
            EXPECT_TRUE(Content(*row.opened).ends_with("line\r\n"));
        }
    }
    EXPECT_EQ(Content(u"C:\\Logs\\old.log"), "before\r\nline\r\n");
    EXPECT_EQ(Content(u"C:\\Logs\\shared.log"), "before\r\n");
    EXPECT_EQ(Content(u"C:\\windows\\system32\\drivers\\etc\\hosts"), hosts);
    EXPECT_FALSE(files.Has(u"C:\\windows\\system32\\u.log"));
    EXPECT_FALSE(files.Has(u"C:\\Sealed\\u.log"));
}

}  // namespace
