// The host programs' output files: complete or not at all, nameless while
// they are written, links written through, special files never replaced, and
// every failure naming the file and the system's reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "apps/common/output_file.h"

namespace fs = std::filesystem;
using vibrel::files::OutputFile;
using vibrel::files::OutputFileError;

namespace {

// Reads the bytes unchanged. A file that cannot be opened also gives an empty string, so a test
// that expects no content should check the size or existence as well.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in separate
        // directories. The id can come round again, so whatever an earlier run left under this
        // name is removed first.
        dir = fs::temp_directory_path() /
              ("vibrel-output-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Whatever a test did, no temporary is left behind.
    void TearDown() override {
        // The look for ".tmp" names must come before remove_all, which would wipe out the
        // evidence. Only the top level is searched, not subdirectories.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
        fs::remove_all(dir);
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    fs::path dir;
};

// Runs f and turns its OutputFileError into the bare reason. Unwinding has already destroyed an
// OutputFile created inside f when the reason is returned. An exception of another type passes
// through and fails the test.
template <class F>
std::string ReasonOf(F&& f) {
    try {
        f();
    } catch (const OutputFileError& e) {
        return e.Reason();
    }
    return "(no error)";
}

// Writes past RLIMIT_FSIZE fail with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal has to be ignored before the limit is lowered, because its default action
        // ends the process.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    // A copy would put the saved limit back a second time, possibly while the original is still
    // meant to hold it down.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

TEST_F(OutputFileTest, HasNoNameUntilItIsPutInPlace) {
    // O_TMPFILE takes a directory and opens a file without a name in it. Where that fails, the
    // empty directory expected below cannot be demanded, so the test is skipped.
    const int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "this file system refuses unnamed files";
    ::close(probe);
    {
        OutputFile file(dir / "out.txt");
        file.Write("complete");
        file.Finish();
        // Finish alone must not create the name; that is left to Commit.
        EXPECT_TRUE(Entries().empty()) << "a run killed now leaves nothing";
        file.Commit();
    }
    EXPECT_EQ(Entries(), std::set<std::string>{"out.txt"});
    EXPECT_EQ(ReadText(dir / "out.txt"), "complete");
    {
        // Leaving the scope without Commit discards the new text, and the file committed before
        // keeps its content.
        OutputFile abandoned(dir / "out.txt");
        abandoned.Write("never seen");
    }
    EXPECT_EQ(ReadText(dir / "out.txt"), "complete");
}

TEST_F(OutputFileTest, AnyNameTheFileSystemAllowsIsWritable) {
    // 251 + 4 = 255 bytes, the usual limit for one name on Linux. A temporary name made by adding
    // a suffix to the target's would no longer fit.
    const fs::path target = dir / (std::string(251, 'n') + ".csv");  // 255 bytes
    OutputFile file(target);
    file.Write("x");
    file.Commit();
    EXPECT_EQ(ReadText(target), "x");
}

TEST_F(OutputFileTest, ALinkIsWrittenThroughAndStays) {
    fs::create_directory(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "real.csv") << "old";
    // A relative link target is resolved from the link's own directory, so it needs no dir prefix.
    fs::create_symlink("elsewhere/real.csv", dir / "link.csv");
    fs::create_symlink("link.csv", dir / "link-to-link.csv");
    OutputFile file(dir / "link-to-link.csv");
    file.Write("new");
    file.Commit();
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-link.csv"));
    EXPECT_EQ(ReadText(dir / "elsewhere" / "real.csv"), "new");
    EXPECT_EQ(Entries(), (std::set<std::string>{"elsewhere", "link-to-link.csv", "link.csv"}));
}

TEST_F(OutputFileTest, SpecialFilesAndLinkLoopsAreRefused) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    // Nothing is written in the lambda, so the refusal has to come from the constructor.
    EXPECT_EQ(ReasonOf([&] { OutputFile file(dir / "pipe"); }),
              "is not a regular file; it is never replaced");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    fs::create_symlink("loop", dir / "loop");
    EXPECT_EQ(ReasonOf([&] { OutputFile file(dir / "loop"); }),
              "cannot be written (Too many levels of symbolic links)");
}

TEST_F(OutputFileTest, AFailedWriteGivesTheSystemsReason) {
    std::ofstream(dir / "out.txt") << "old";
    const std::string chunk(64 * 1024, 'x');
    {
        // A single 64 KiB chunk is enough to cross the 16 KiB limit. The inner scope lifts the
        // limit again before the old content is checked.
        const FileSizeLimit limit(16 * 1024);
        EXPECT_EQ(ReasonOf([&] {
                      OutputFile file(dir / "out.txt");
                      file.Write(chunk.data(), chunk.size());
                      file.Commit();
                  }),
                  "cannot be written (File too large)");
        // Through the stream too: the reason is kept, not only "a write failed".
        EXPECT_EQ(ReasonOf([&] {
                      OutputFile file(dir / "out.txt");
                      // 20 chunks of 64 KiB make 1280 KiB.
                      for (int i = 0; i < 20; ++i)
                          file.Stream() << chunk;
                      file.Commit();
                  }),
                  "cannot be written (File too large)");
    }
    EXPECT_EQ(ReadText(dir / "out.txt"), "old");
}

// A large file written around the file cache holds every byte in its place,
// whatever the sizes of the writes, through the stream and directly, with an
// end that is no whole block; a small one is written as any other.
TEST_F(OutputFileTest, AFileWrittenAroundTheCacheHoldsEveryByte) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        std::size_t bytes;
        std::size_t piece;  // the writes' size; every third goes through the stream
    };
    const Case cases[] = {
        {0, 1},
        {100, 7},
        {kMiB, kMiB},
        {kMiB + 1, 4097},
        {3 * kMiB, kMiB},
        {17 * kMiB + 4095, 3 * kMiB + 1},
        {24 * kMiB, 8 * kMiB},
    };
    std::string expected(24 * kMiB + 4095 * 2, '\0');
    // The value depends on the offset: byte 0 is 0 and byte 1 is 187 (2654435761 >> 13 = 324027,
    // of which the low eight bits are kept).
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (const Case& c : cases) {
        {
            OutputFile file(dir / "out.bin", vibrel::files::Caching::Bypassed);
            int n = 0;
            for (std::size_t at = 0; at < c.bytes; at += c.piece, ++n) {
                // The last piece may be shorter: 100 bytes in sevens are 14 full pieces and one of
                // 2 bytes.
                const std::size_t size = std::min(c.piece, c.bytes - at);
                // Pieces 2, 5, 8 and so on, counted from 0, take the stream. Its bytes must land
                // between those of the direct writes before and after them.
                if (n % 3 == 2)
                    file.Stream().write(expected.data() + at, static_cast<std::streamsize>(size));
                else
                    file.Write(expected.data() + at, size);
            }
            file.Commit();
            // The count covers both routes and must still be readable after Commit.
            EXPECT_EQ(file.Written(), c.bytes);
        }
        const std::string written = ReadText(dir / "out.bin");
        ASSERT_EQ(written.size(), c.bytes) << c.bytes;
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of data.
        EXPECT_TRUE(written == expected.substr(0, c.bytes)) << c.bytes << " in " << c.piece;
    }
}

TEST_F(OutputFileTest, AFailedWriteAroundTheCacheGivesTheSystemsReason) {
    std::ofstream(dir / "out.bin") << "old";
    const std::string chunk(3 << 20, 'x');
    {
        // Twelve writes of 3 MiB make 36 MiB; the seventh takes the total from 18 to 21 MiB and so
        // past the limit of 20.
        const FileSizeLimit limit(20 << 20);
        EXPECT_EQ(ReasonOf([&] {
                      OutputFile file(dir / "out.bin", vibrel::files::Caching::Bypassed);
                      for (int i = 0; i < 12; ++i)
                          file.Write(chunk.data(), chunk.size());
                      file.Commit();
                  }),
                  "cannot be written (File too large)");
    }
    EXPECT_EQ(ReadText(dir / "out.bin"), "old");
}

}  // namespace
