/*
 * Runs KnownFolderPaths against a fake folder manager whose list each test fills in first. An
 * entry holds a category, a path and, optionally, the path its definition gives. The function
 * returns the usable paths in the manager's order, or no list when the manager cannot give one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "Results.h"
#include "uninstall/KnownFolders.h"

namespace {

using testing::ElementsAre;
using uninstall::FolderCategory;
using uninstall::KnownFolderPaths;

TEST(KnownFolders, EveryFolderWithAPathButTheVirtualOnesInTheManagersOrder) {
    fakes::FakeKnownFolderManager manager;
    manager.folders = {
        {FolderCategory::Fixed, u"C:\\Windows"},
        {FolderCategory::Virtual, std::nullopt},
        {FolderCategory::PerUser, u"C:\\users\\root\\Downloads"},
        {FolderCategory::Virtual, u"C:\\Windows\\System32"},  // a path it should not have
        {FolderCategory::Fixed, std::nullopt},                // ProgramFilesX64 in 32 bits
        {FolderCategory::Common, u"C:\\users\\Public\\Desktop"},
        {FolderCategory::PerUser, u""},
        {std::nullopt, u"C:\\users\\root\\Saved Games"},  // category unreadable: kept
        {FolderCategory::PerUser, u"C:\\Windows"},
    };
    // Five of the nine entries remain: the two virtual ones, the fixed one without a path and the
    // one with an empty path drop out. C:\Windows comes twice because duplicates are not merged.
    EXPECT_THAT(testkit::OptionalOf(KnownFolderPaths(manager)),
                testing::Optional(ElementsAre(u"C:\\Windows", u"C:\\users\\root\\Downloads",
                                              u"C:\\users\\Public\\Desktop",
                                              u"C:\\users\\root\\Saved Games", u"C:\\Windows")));
}

// Wine lists the user's program files and the libraries without a path:
// they are kept where their definitions put them.
TEST(KnownFolders, AFolderWithoutAPathIsKeptWhereItsDefinitionPutsIt) {
    fakes::FakeKnownFolderManager manager;
    const Text local = u"C:\\users\\root\\AppData\\Local";
    manager.folders = {
        {FolderCategory::PerUser, std::nullopt, local + u"\\Programs"},
        {FolderCategory::PerUser, u"", local + u"\\Programs\\Common"},
        {FolderCategory::PerUser, std::nullopt, std::nullopt},  // no definition either
        {FolderCategory::Virtual, std::nullopt, u"C:\\Windows"},  // virtual: left out
        {FolderCategory::PerUser, local, local + u"\\Elsewhere"},  // its path comes first
    };
    EXPECT_THAT(testkit::OptionalOf(KnownFolderPaths(manager)),
                testing::Optional(
                    ElementsAre(local + u"\\Programs", local + u"\\Programs\\Common", local)));
}

TEST(KnownFolders, AListThatCannotBeReadIsNoList) {
    fakes::FakeKnownFolderManager manager;
    // The list is filled first, so the missing result can come only from listed being false.
    // Emptying it and listing again gives an empty list, which a caller can tell from no list at
    // all.
    manager.folders = fakes::MachineKnownFolders();
    manager.listed = false;
    EXPECT_EQ(testkit::OptionalOf(KnownFolderPaths(manager)), std::nullopt);
    manager.folders.clear();
    manager.listed = true;
    EXPECT_THAT(testkit::OptionalOf(KnownFolderPaths(manager)),
                testing::Optional(testing::IsEmpty()));
}

}  // namespace
