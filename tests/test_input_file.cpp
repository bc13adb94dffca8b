// Reading the user's files below a folder: only regular files reached
// through no link, each read from the descriptor that was checked, the same
// whether the kernel resolves beneath the folder or the walk goes part by part.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/common/input_file.h"

namespace fs = std::filesystem;
using vibrel::files::FolderReader;
using vibrel::files::ReadFailure;

namespace {

struct BelowCase {
    const char* name;
    const char* relative;
    ReadFailure::Kind kind;  // Unreadable stands for "read"
};

// Every path runs twice: the bool of the parameter picks the part-by-part walk or the kernel's own
// resolution, and the expected outcome is the same for both.
class ReadBelow : public ::testing::TestWithParam<std::tuple<BelowCase, bool>> {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; clearing the folder
        // first removes what a stopped process with the same id left.
        dir = fs::temp_directory_path() / ("vibrel-input-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "folder" / "sub");
        std::ofstream(dir / "outside.bin") << "OUTSIDE";
        std::ofstream(dir / "folder" / "sub" / "in.bin") << "INSIDE";
        std::ofstream(dir / "folder" / "big.bin") << "0123456789";
        fs::create_symlink(dir / "outside.bin", dir / "folder" / "link.bin");
        // A relative target is resolved from the link's own folder, so this one ends at
        // folder/sub/in.bin. It never leaves the folder, yet it must be refused as a link.
        fs::create_symlink("sub/in.bin", dir / "folder" / "inner-link.bin");
        fs::create_directory_symlink(dir, dir / "folder" / "up");
        // The pipe has no writer, so a plain blocking open for reading would hang the test here
        // instead of failing it.
        ASSERT_EQ(::mkfifo((dir / "folder" / "pipe").c_str(), 0644), 0);
        vibrel::files::WalkPartByPartForTests(std::get<1>(GetParam()));
    }
    void TearDown() override {
        // The switch lives outside the fixture, so it is turned back here, or later tests in the
        // process would inherit the walk.
        vibrel::files::WalkPartByPartForTests(false);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_P(ReadBelow, ReadsOnlyRegularFilesThroughNoLink) {
    const BelowCase& c = std::get<0>(GetParam());
    const FolderReader reader(dir / "folder");
    ReadFailure failure;
    // The limit of 8 bytes lies between the two files: "INSIDE" has 6 and is read, big.bin has 10
    // and is TooLarge.
    const auto file = reader.Read(c.relative, 8, failure);
    if (c.kind == ReadFailure::Kind::Unreadable) {
        ASSERT_TRUE(file) << failure.reason;
        EXPECT_EQ(std::string(file->bytes.begin(), file->bytes.end()), "INSIDE");
        // Equal bytes could come from a copy; the identity ties the result to this very file.
        EXPECT_EQ(file->identity, vibrel::files::IdentityOf(dir / "folder" / "sub" / "in.bin"));
    } else {
        ASSERT_FALSE(file);
        EXPECT_EQ(failure.kind, c.kind) << failure.reason;
    }
}

// Twelve paths times two ways give 24 tests. "Climbing" and "LinkedFolder" both lead to the
// existing outside.bin, so their refusal cannot come from a missing file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBelow,
    ::testing::Combine(
        ::testing::Values(
            BelowCase{"Inside", "sub/in.bin", ReadFailure::Kind::Unreadable},
            BelowCase{"InsideWithDots", "./sub//in.bin", ReadFailure::Kind::Unreadable},
            BelowCase{"LinkOut", "link.bin", ReadFailure::Kind::Outside},
            BelowCase{"LinkStayingInside", "inner-link.bin", ReadFailure::Kind::Outside},
            BelowCase{"LinkedFolder", "up/outside.bin", ReadFailure::Kind::Outside},
            BelowCase{"Climbing", "sub/../../outside.bin", ReadFailure::Kind::Outside},
            BelowCase{"Absolute", "/etc/hostname", ReadFailure::Kind::Outside},
            BelowCase{"Missing", "sub/none.bin", ReadFailure::Kind::Missing},
            BelowCase{"FileAsFolder", "big.bin/in.bin", ReadFailure::Kind::Missing},
            BelowCase{"Folder", "sub", ReadFailure::Kind::NotRegular},
            BelowCase{"Fifo", "pipe", ReadFailure::Kind::NotRegular},
            BelowCase{"TooLarge", "big.bin", ReadFailure::Kind::TooLarge}),
        ::testing::Bool()),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "_PartByPart" : "_Beneath");
    });

}  // namespace
