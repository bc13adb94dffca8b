// A fresh host session, a registry of its own and a headless user for every
// test that opens the plug-in's dialogs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "host/registry.h"
#include "rig_fixture.h"
#include "simhost/fileio/fileio.h"
#include "ui/headless/headless.h"

namespace fixture {

// Gives each test a temporary folder that holds its registry file. SetUp notes the count of live
// host strings and TearDown compares against it, so a derived fixture that overrides either must
// call it.
class DialogTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ui::headless::Reset();
        simhost::ClearLaunchRequests();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Names of parameterized tests contain '/', which would split the folder name into nested
        // folders.
        std::replace(name.begin(), name.end(), '/', '_');
        // The random number keeps apart runs of the same test that overlap.
        folder = std::filesystem::temp_directory_path() /
                 ("vibrel-dialog-" + std::to_string(std::random_device{}()) + "-" + name);
        std::filesystem::create_directories(folder);
        simhost::SetRegistryFile(folder / "registry.ini");
        // Taken last, so strings still alive from the setup itself are not blamed on the test.
        stringsBefore = simhost::GetStringStats().liveBuffers;
    }

    void TearDown() override {
        // Every host string the plug-in made has been given back.
        EXPECT_EQ(simhost::GetStringStats().liveBuffers, stringsBefore);
        // Read before the Reset below starts the headless user afresh.
        EXPECT_EQ(ui::headless::StepProblems(), std::vector<std::string>{});
        ui::headless::Reset();
        simhost::SetRegistryFile(folder / "unused.ini");
        // With an error code, a folder that cannot be removed neither throws nor fails the test.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        HostTest::TearDown();
    }

    bool RegistryWritten() const { return std::filesystem::exists(folder / "registry.ini"); }

    static float StoredFloat(const char* key) {
        const String section("Vibrel HXT");
        const String name(key);
        // The unlikely fallback tells a missing key from a stored 0; its float type picks the
        // overload, as the plain integer does in StoredInt.
        return GetLocalRegistryValue(section, name, -12345.0f);
    }
    static int StoredInt(const char* key) {
        const String section("Vibrel HXT");
        const String name(key);
        return GetLocalRegistryValue(section, name, -12345);
    }
    // The argument's type picks the overload: 1 is stored as an int, 1.0f as a float, and a double
    // such as 1.0 is ambiguous and does not compile.
    static void Store(const char* key, float value) {
        const String section("Vibrel HXT");
        const String name(key);
        SetLocalRegistryValue(section, name, value);
    }
    static void Store(const char* key, int value) {
        const String section("Vibrel HXT");
        const String name(key);
        SetLocalRegistryValue(section, name, value);
    }

    // The texts of the message boxes shown so far.
    static std::vector<std::string> MessageTexts() {
        std::vector<std::string> texts;
        for (const auto& box : ui::headless::MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    std::filesystem::path folder;
    std::size_t stringsBefore = 0;
};

}  // namespace fixture
