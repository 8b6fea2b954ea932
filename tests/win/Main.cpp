// The Windows tests' entry point. The same program also reports what it was
// started with, for the tests of starting processes (kReporterSwitch).

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Support.h"
#include "adapters/OwnImage.h"

namespace {

// What a started process was given: its command line, current directory and
// show state, one per line; and each handle value named is set as an event,
// which only an inherited one can be.
int RunAsReporter(const char* reportFile, int count, char** handles) {
    STARTUPINFOW startup{};
    ::GetStartupInfoW(&startup);
    std::string report = wintest::Utf8(win::FromW(::GetCommandLineW())) + "\n";
    report += wintest::Utf8(wintest::CurrentDirectory()) + "\n";
    report += std::to_string(startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : -1);
    report += "\n";
    for (int i = 0; i < count; ++i) {
        const auto value = static_cast<std::uintptr_t>(std::strtoul(handles[i], nullptr, 10));
        ::SetEvent(reinterpret_cast<HANDLE>(value));
    }
    // The tests name an ASCII file.
    wintest::WriteTextFile(Text(reportFile, reportFile + std::strlen(reportFile)), report);
    return 0;
}

// Whether the program's way of holding its own image holds it here, and
// whether the image can be renamed afterwards. With a folder named, first
// says "ready" there and waits for "go", so that a test can change the image
// in between.
int RunAsImageHolder(const char* reportFile, const char* folder) {
    if (folder) {
        const Text markers(folder, folder + std::strlen(folder));
        wintest::MakeFolders(markers + u"\\ready");
        wintest::WaitUntil([&] { return wintest::Exists(markers + u"\\go"); });
    }
    adapters::HoldOwnImage();
    std::string report = adapters::HeldOwnImage() ? "held\n" : "not held\n";
    Text image(MAX_PATH, u'\0');
    image.resize(::GetModuleFileNameW(nullptr, win::W(image), MAX_PATH));
    const Text moved = image + u".moved";
    report += ::MoveFileW(win::W(image), win::W(moved)) ? "renamed\n" : "not renamed\n";
    wintest::WriteTextFile(Text(reportFile, reportFile + std::strlen(reportFile)), report);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], wintest::kReporterSwitch) == 0) {
        return RunAsReporter(argv[2], argc - 3, argv + 3);
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], wintest::kImageHolderSwitch) == 0) {
        return RunAsImageHolder(argv[2], argc == 4 ? argv[3] : nullptr);
    }
    // As on the program's user-interface thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ::CoUninitialize();
    return result;
}
