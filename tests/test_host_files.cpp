// vibrel-host and the user's files: results that would replace another
// result, the settings file or a file the model reads are refused; links
// are written through and special files never replaced; `-` is standard
// output, and failing to write it counts; a settings file the user named is
// used only if it is one; names reach the terminal escaped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "testsupport/run_program.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace host_fixture;

// RunArgs puts these in each run. The mass of 1 is what ends up in the settings file as `Gewicht =
// float 1`, so changing it breaks the last check of
// ReplacedFilesKeepTheirModeAndNewOnesFollowTheUmask.
const std::vector<std::string> kSettings = {"--mass", "1",         "--spring-constant",
                                            "100",    "--damping", "2"};

// Puts the extra options last, after the model and the three settings, so a test lists no more
// than what it is about. Paths have to be turned into strings by the caller.
std::vector<std::string> RunArgs(const fs::path& model, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"run", model.string()};
    args.insert(args.end(), kSettings.begin(), kSettings.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

fixture::RunOptions StandardOutputTo(const std::string& file) {
    fixture::RunOptions options;
    options.standardOutput = file;
    return options;
}

// A list that is not empty also changes how ExpectRefused starts the program: it then calls
// RunProgram directly and not Host.
fixture::RunOptions WithEnvironment(std::vector<std::string> changes) {
    fixture::RunOptions options;
    options.environment = std::move(changes);
    return options;
}

// The limit counts for regular files only, so a pipe the run writes to is not held back by it,
// while a standard output that is a file is.
fixture::RunOptions MaxFileBytes(std::uint64_t bytes) {
    fixture::RunOptions options;
    options.maxFileBytes = bytes;
    return options;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". `part` should not be empty, as an empty string matches at each position.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class HostFiles : public VibrelHost {
protected:
    // A rig whose buffer 0 is the file b.bin beside it.
    fs::path RigWithBuffer() {
        // Four bytes, to agree with the byteLength given below; the uri is relative and so leads
        // to this file beside rig.gltf.
        Write("b.bin", "ABCD");
        json document = RigDocument(1);
        document["buffers"] = {{{"byteLength", 4}, {"uri", "b.bin"}}};
        return Write("rig.gltf", document.dump());
    }
    // Every file of the folder and what it holds, to show that nothing changed.
    std::map<std::string, std::string> Snapshot() const {
        // A sorted map keyed by relative name, so that two snapshots compare equal whatever order
        // the folder is listed in.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string name = entry.path().lexically_relative(dir).string();
            // Links have to be tested first, because is_regular_file follows them: a link replaced
            // by a copy of its target would otherwise look unchanged. Recording the target text
            // also works for a link that leads nowhere. Files that are neither links nor regular
            // are not opened, since reading a pipe could block the test.
            if (fs::is_symlink(entry.symlink_status()))
                files[name] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                files[name] = fixture::ReadWhole(entry.path());
            else
                files[name] = "(not a file)";
        }
        return files;
    }
    // `options.environment` set: run as given, with no settings file added.
    void ExpectRefused(const std::vector<std::string>& args, const std::string& message,
                       const fixture::RunOptions& options = {}) {
        // Taken here, after the test has laid out its files, so whatever a test creates between
        // two calls is part of the next call's starting state.
        const auto before = Snapshot();
        const fixture::ProgramResult r =
            options.environment.empty() ? Host(args, options)
                                        : fixture::RunProgram(VIBREL_HOST_PATH, args, dir, options);
        // Status 2 is how the program ends on a refusal. The message is searched for as a part of
        // the error text, so a case may give just its telling words.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // Catches changed contents, new files, removed files and links that were turned into
        // files, including a temporary left behind by a run that gave up late.
        EXPECT_EQ(Snapshot(), before);
    }
};

// ---------------------------------------------------------------- results

struct CollisionCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, and has to differ from the other cases.
    const char* name;
    std::vector<std::string> options;  // "@x" is the file x in the test's folder
    const char* message;
};

// WithParamInterface and not TestWithParam, because HostFiles already brings in the test base
// class and a second one would make it ambiguous.
class Collisions : public HostFiles, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(Collisions, AreRefusedAndChangeNothing) {
    // All files are laid out for each case, whether it uses them or not; the case just picks names
    // among them.
    const fs::path model = RigWithBuffer();
    Write("registry.ini", "[Vibrel HXT]\n");
    Write("old.csv", "old\n");
    // A second name for the same inode. Resolving paths cannot show that hard.gltf and the model
    // are one file; that takes comparing the files' identity.
    fs::create_hard_link(model, dir / "hard.gltf");
    // A relative target is resolved from the folder the link is in, so this leads to b.bin in the
    // test's folder.
    fs::create_symlink("b.bin", dir / "link.bin");
    fs::create_symlink("old.csv", dir / "link.csv");
    std::vector<std::string> more;
    // Expands the names that stand for files: "@b.bin" becomes the full path of b.bin, and "@."
    // the test's folder itself. Options such as "--keys" and the plain "-" pass unchanged.
    for (const std::string& option : GetParam().options)
        more.push_back(option.starts_with("@") ? (dir / option.substr(1)).string() : option);
    ExpectRefused(RunArgs(model, more), GetParam().message);
}

// same.gltf does not exist when its case runs, so two results have to be found equal by name,
// without a file to compare. In the case by link both names exist and lead to old.csv.
INSTANTIATE_TEST_SUITE_P(
    Cases, Collisions,
    ::testing::Values(
        CollisionCase{"TwoResultsOneFile",
                      {"-o", "@same.gltf", "--keys", "@same.gltf"},
                      "name the same file"},
        CollisionCase{"TwoResultsOneFileByLink",
                      {"--keys", "@old.csv", "--report", "@link.csv"},
                      "name the same file"},
        CollisionCase{"ResultIsTheSettingsFile", {"--keys", "@registry.ini"}, "the settings file"},
        CollisionCase{"ResultIsTheModelsBuffer", {"--keys", "@b.bin"}, "a file the model reads"},
        CollisionCase{
            "ResultIsALinkToTheBuffer", {"--plot", "@link.bin"}, "a file the model reads"},
        CollisionCase{"ResultIsTheModelByHardLink", {"--keys", "@hard.gltf"}, "the model itself"},
        CollisionCase{"ResultIsAFolder", {"--keys", "@."}, "is a folder"},
        CollisionCase{"SceneToStandardOutput", {"-o", "-"}, "standard output takes"},
        CollisionCase{"TwoResultsOnStandardOutput",
                      {"--keys", "-", "--report", "-"},
                      "both name standard output"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HostFiles, SpecialFilesAreNeverReplaced) {
    const fs::path model = Rig();
    // Nothing reads from this pipe, and a plain open for writing would wait for a reader, so the
    // refusal has to come before such an open.
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0644), 0);
    ExpectRefused(RunArgs(model, {"--keys", (dir / "pipe.csv").string()}), "not a regular file");
    // Made after the first check, as ExpectRefused compares the folder before and after its own
    // run only. The refusal must look at what the link leads to, not at the link.
    fs::create_symlink(dir / "pipe.csv", dir / "to-pipe.csv");
    ExpectRefused(RunArgs(model, {"--keys", (dir / "to-pipe.csv").string()}), "not a regular file");
    // Needed besides the snapshots, which write "(not a file)" for a pipe and for a folder alike.
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.csv"));
}

TEST_F(HostFiles, ALinkIsWrittenThroughAndStays) {
    const fs::path model = Rig();
    fs::create_directories(dir / "real");
    Write("real/keys.csv", "old\n");
    fs::create_symlink("real/keys.csv", dir / "keys-link.csv");
    // The target is missing but its folder exists, so the run has to create real/new.json by way
    // of the link.
    fs::create_symlink("real/new.json", dir / "report-link.json");  // nothing there yet
    const fixture::ProgramResult r =
        Host(RunArgs(model, {"--keys", (dir / "keys-link.csv").string(), "--report",
                             (dir / "report-link.json").string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    // is_symlink looks at the name itself without following it. It would fail if the result had
    // been renamed over the link rather than over the link's target.
    EXPECT_TRUE(fs::is_symlink(dir / "keys-link.csv"));
    // A search with rfind from position 0 can match only at the very start, so this asks whether
    // the file begins with the header row, with nothing of "old" left before it.
    EXPECT_EQ(fixture::ReadWhole(dir / "real/keys.csv").rfind("bone,tick,x,y,z\n", 0), 0u);
    EXPECT_TRUE(fs::is_symlink(dir / "report-link.json"));
    EXPECT_TRUE(json::accept(fixture::ReadWhole(dir / "real/new.json")));
}

TEST_F(HostFiles, ResultsGoToStandardOutputAndTheSummaryToStandardError) {
    const fs::path model = Rig();
    // This run gives the reference that the piped one is compared with, byte for byte. Both use
    // the same model and settings, so a summary line mixed into standard output would show as a
    // difference.
    const fixture::ProgramResult file =
        Host(RunArgs(model, {"--keys", (dir / "keys.csv").string()}));
    ASSERT_EQ(file.status, 0) << file.err;
    const fixture::ProgramResult piped = Host(RunArgs(model, {"--keys", "-"}));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, fixture::ReadWhole(dir / "keys.csv"));
    EXPECT_NE(piped.err.find("wrote --keys to standard output"), std::string::npos) << piped.err;
}

// ---------------------------------------------------------------- descriptors

struct DescriptorCase {
    const char* name;
    const char* option;
    // A std::string and not a char pointer, since the test asks it for its first character and
    // cuts that off.
    std::string path;        // "@x" is the file x in the test's folder
    bool onStandardError;    // the result goes to the log through stderr
    const char* resultHead;  // how the result starts
};

// GoogleTest finds this by the type's namespace and uses it to show the parameter. Without it the
// object would be printed as raw bytes, pointers included.
void PrintTo(const DescriptorCase& c, std::ostream* os) {
    *os << c.name;
}

class Descriptors : public HostFiles, public ::testing::WithParamInterface<DescriptorCase> {};

// A name of standard output or error is written through it, as `-` is:
// appended to what the shell opened, never put in place of it.
TEST_P(Descriptors, AreWrittenThroughNeverReplaced) {
    const DescriptorCase& c = GetParam();
    const fs::path model = Rig();
    // The old line must survive at the front of the log; it would be lost if the file were
    // truncated or replaced.
    const fs::path log = Write("log.txt", "precious\n");
    // /proc/self means the process that follows the link, so inside the run this is the run's own
    // descriptor 1, not the one of the test.
    fs::create_symlink("/proc/self/fd/1", dir / "out-link");
    fs::create_symlink("/proc/self/fd/2", dir / "err-link");
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    fixture::RunOptions options;
    // Opens the log as `>>` does. The next line gives the log to one of the two streams; the other
    // stays captured, which is where the summary is looked for further down.
    options.append = true;
    (c.onStandardError ? options.standardError : options.standardOutput) = log.string();
    const std::string path = c.path.starts_with("@") ? (dir / c.path.substr(1)).string() : c.path;
    const fixture::ProgramResult r = Host(RunArgs(model, {c.option, path}), options);
    // Prints both captured streams, because the one that is sent to the log has nothing to show
    // here.
    ASSERT_EQ(r.status, 0) << r.err << r.out;

    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    // Writing to a temporary and renaming it over the log would give the name a new inode, even if
    // the contents came out right.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the log was replaced";
    const std::string written = fixture::ReadWhole(log);
    // The result has to start directly after the old line. For DevStdout the log must begin with
    // "precious\nbone,tick,x,y,z\n".
    EXPECT_EQ(written.rfind(std::string("precious\n") + c.resultHead, 0), 0u) << written;
    // The summary goes to the stream that carries no result.
    const std::string& summary = c.onStandardError ? r.out : r.err;
    EXPECT_NE(summary.find(" keys in "), std::string::npos) << summary;
    EXPECT_EQ(written.find(" keys in "), std::string::npos) << written;
}

// The two cases with "@log.txt" name the log by its ordinary path. Nothing in that name tells of a
// descriptor, so the program has to notice that its standard output or error is open on the same
// file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Descriptors,
    ::testing::Values(
        DescriptorCase{"DevStdout", "--keys", "/dev/stdout", false, "bone,tick,x,y,z\n"},
        DescriptorCase{"DevFd1", "--keys", "/dev/fd/1", false, "bone,tick,x,y,z\n"},
        DescriptorCase{"ProcSelfFd1", "--plot", "/proc/self/fd/1", false, "<"},
        DescriptorCase{"LinkToProcSelfFd1", "--keys", "@out-link", false, "bone,tick,x,y,z\n"},
        DescriptorCase{"TheFileStandardOutputIsOn", "--keys", "@log.txt", false,
                       "bone,tick,x,y,z\n"},
        DescriptorCase{"DevStderr", "--report", "/dev/stderr", true, "{"},
        DescriptorCase{"LinkToProcSelfFd2", "--report", "@err-link", true, "{"},
        DescriptorCase{"TheFileStandardErrorIsOn", "--keys", "@log.txt", true,
                       "bone,tick,x,y,z\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HostFiles, DescriptorsThatCannotTakeAResultAreRefused) {
    const fs::path model = Rig();
    // The message repeats each option as it was typed, so the user can see that two different
    // spellings mean the same stream.
    ExpectRefused(RunArgs(model, {"--keys", "-", "--report", "/dev/stdout"}),
                  "--keys - and --report /dev/stdout both name standard output");
    ExpectRefused(RunArgs(model, {"--keys", "/dev/fd/1", "--plot", "/proc/self/fd/1"}),
                  "both name standard output");
    ExpectRefused(RunArgs(model, {"-o", "/dev/stdout"}), "-o /dev/stdout names standard output");
    // Depends on descriptor 9 not being open in the run; a test runner that leaked one would
    // change the message.
    ExpectRefused(RunArgs(model, {"--keys", "/dev/fd/9"}),
                  "--keys /dev/fd/9 names descriptor 9, which is not open");
    // Descriptor 0 is open here but not for writing, which is a different refusal from that for a
    // descriptor that is not open at all.
    ExpectRefused(RunArgs(model, {"--keys", "/dev/stdin"}),
                  "--keys /dev/stdin names descriptor 0, which is not open for writing");
    // A link of the test's own: were it replaced, it would not be /dev's.
    fs::create_symlink("/proc/self/fd/1", dir / "out-link");
    // The settings file is held to the same rule as a result: it may not lead to standard output,
    // even by way of a link.
    registry = dir / "out-link";
    ExpectRefused(RunArgs(model), "--registry " + registry.string() + " names standard output");
}

// A descriptor the run inherits, open on `file` (to append, as `3>>file`)
// or on the writing end of a pipe.
class InheritedDescriptor {
public:
    // The file has to exist, as there is no O_CREAT. O_CLOEXEC is left out on purpose in effect:
    // with it the descriptor would be closed when the program starts, and Name would lead to
    // nothing there.
    explicit InheritedDescriptor(const fs::path& file)
        : fd_(::open(file.c_str(), O_WRONLY | O_APPEND)) {}
    InheritedDescriptor() {
        int fds[2] = {-1, -1};
        // If no pipe can be made, both members keep their -1 and the destructor closes nothing.
        if (::pipe(fds) == 0) {
            // The reading end is set not to block, because this object keeps the writing end open:
            // there is no end of file to wait for, and Received would hang on an empty pipe.
            read_ = fds[0];
            fd_ = fds[1];
            ::fcntl(read_, F_SETFL, O_NONBLOCK);
        }
    }
    ~InheritedDescriptor() {
        // A descriptor opened on a file has no reading end, so read_ is still -1 then and is
        // skipped.
        for (const int fd : {fd_, read_})
            if (fd >= 0)
                ::close(fd);
    }
    // An inherited descriptor keeps its number, so the name made here holds in the run as well. It
    // is valid as long as this object lives.
    std::string Name() const { return "/dev/fd/" + std::to_string(fd_); }
    // What came through the pipe so far.
    std::string Received() const {
        std::string text;
        char chunk[4096];
        // Stops at the first read that gives nothing: 0 at the end of file, or -1 when the pipe is
        // empty for now.
        for (ssize_t got; (got = ::read(read_, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(got));
        return text;
    }

private:
    int fd_ = -1;
    int read_ = -1;
};

// Replacing the file a descriptor is open on would lose what goes through
// the descriptor with the old file, whichever descriptor it is.
TEST_F(HostFiles, AResultThroughADescriptorOnAnotherResultsFileIsRefused) {
    const fs::path model = Rig();
    // Written first, since InheritedDescriptor opens only a file that is there. Being empty, it
    // also looks the same to the snapshots after it is opened as standard output below.
    const fs::path same = Write("same.txt", "");
    const InheritedDescriptor onSame(same);
    ExpectRefused(
        RunArgs(model, {"--keys", same.string(), "--report", onSame.Name()}),
        "--report " + onSame.Name() + " and --keys " + same.string() + " name the same file");
    // Here neither result names same.txt. One goes through the inherited descriptor and one
    // through standard output, and both are open on that file.
    ExpectRefused(RunArgs(model, {"--keys", onSame.Name(), "--plot", "/dev/stdout"}),
                  "name the same file", StandardOutputTo(same.string()));
}

// A file that cannot be written fails the run before anything is streamed,
// and the message says where the file is.
TEST_F(HostFiles, NothingIsStreamedForARunWhoseFileFails) {
    const fs::path model = Rig();
    // A pipe keeps what it was sent, so it shows whether any keys went out before the scene file
    // failed.
    const InheritedDescriptor pipe;
    // The scene is larger than the 16 KiB allowed, so writing it fails. The pipe is not subject to
    // that limit, so an empty pipe is due to the order of the steps and not to the limit.
    const fixture::ProgramResult r =
        Host(RunArgs(model, {"--keys", pipe.Name(), "-o", (dir / "out.gltf").string()}),
             MaxFileBytes(16 * 1024));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find((dir / "out.gltf").string() +
                         ": cannot be written (File too large); nothing written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(pipe.Received(), "");
    // Neither a partial scene nor an empty file may be left under the result's name.
    EXPECT_FALSE(fs::exists(dir / "out.gltf"));
}

TEST_F(HostFiles, ALongNameThatTheFileSystemAllowsIsWritable) {
    // 245 letters and the 4 of ".csv" make 249, which leaves 6 bytes. A temporary named by adding
    // a longer suffix to the result's name would not fit, though the result itself does.
    const std::string name = std::string(245, 'k') + ".csv";  // 249 of the 255 bytes allowed
    const fixture::ProgramResult r = Host(RunArgs(Rig(), {"--keys", (dir / name).string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir / name));
}

// ---------------------------------------------------------------- links and modes

// The settings file is written as the results are: through a link, to the
// file it leads to, and the link stays.
TEST_F(HostFiles, TheSettingsFileIsWrittenThroughALink) {
    const fs::path model = Rig();
    fs::create_directories(dir / "real");
    // Starts at 1 while the run below sets 2, so the file has to be written for the test to pass.
    Write("real/settings.ini", "[Vibrel HXT]\nGewicht = float 1\n");
    fs::create_symlink("real/settings.ini", dir / "link.ini");
    registry = dir / "link.ini";
    // Spelled out rather than taken from RunArgs, which would pass a mass of 1 and leave the value
    // as it is.
    const fixture::ProgramResult r =
        Host({"run", model.string(), "--mass", "2", "--spring-constant", "100", "--damping", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_NE(fixture::ReadWhole(dir / "real/settings.ini").find("Gewicht = float 2\n"),
              std::string::npos)
        << fixture::ReadWhole(dir / "real/settings.ini");
    // Looks in the target's folder, since a temporary that is to be renamed over the target has to
    // be on the same file system and is best put beside it.
    for (const auto& entry : fs::directory_iterator(dir / "real"))
        EXPECT_EQ(entry.path().filename(), "settings.ini") << "a temporary was left";
}

// A file that is replaced keeps its mode and its group; a new one gets
// 0666 less the umask.
TEST_F(HostFiles, ReplacedFilesKeepTheirModeAndNewOnesFollowTheUmask) {
    const fs::path model = Rig();
    const std::vector<std::string> files = {"settings.ini", "keys.csv", "out.gltf", "out.glb"};
    // Points `registry` at settings.ini, and it stays so for runGlb, which does not set it. That
    // is why run comes first both times.
    const auto run = [&] {
        registry = dir / "settings.ini";
        return Host(RunArgs(
            model, {"--keys", (dir / "keys.csv").string(), "-o", (dir / "out.gltf").string()}));
    };
    const auto runGlb = [&] { return Host(RunArgs(model, {"-o", (dir / "out.glb").string()})); };
    // Uses EXPECT because ASSERT returns without a value and so cannot be used in a function that
    // returns one. The mask 07777 keeps the set-id and sticky bits in the comparison.
    const auto modeOf = [](const fs::path& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
    };
    // The run inherits this umask. 0666 less 027 is 0640, which a program that fixed its modes at
    // 0644 or 0600 would miss. It is put back before the files are changed further down.
    const mode_t previous = ::umask(027);
    ASSERT_EQ(run().status, 0);
    ASSERT_EQ(runGlb().status, 0);
    ::umask(previous);
    for (const std::string& file : files)
        EXPECT_EQ(modeOf(dir / file), 0640u) << file << " is new";

    // A group the file is not in yet: any when the tests run as root, else
    // one of the user's own, if there are two.
    gid_t groups[64];
    // Gives -1 if the user is in more than 64 groups; the next line then falls back on the current
    // group, and the group check still holds but shows less.
    const int count = ::getgroups(64, groups);
    const gid_t group = ::geteuid() == 0 ? 1 : (count > 1 ? groups[1] : ::getegid());
    for (const std::string& file : files) {
        // 0604 differs from the 0640 the files were created with, so finding it after the second
        // run means it was carried over and not worked out anew.
        ASSERT_EQ(::chmod((dir / file).c_str(), 0604), 0);
        // An owner of -1 leaves the owner as it is and changes the group alone.
        ASSERT_EQ(::chown((dir / file).c_str(), static_cast<uid_t>(-1), group), 0) << file;
    }
    // The mode and group are set again after this, so that the check does not depend on how Write
    // puts the file in place.
    Write("settings.ini", "[Vibrel HXT]\nGewicht = float 3\n");  // so the run changes it
    ::chmod((dir / "settings.ini").c_str(), 0604);
    ::chown((dir / "settings.ini").c_str(), static_cast<uid_t>(-1), group);
    ASSERT_EQ(run().status, 0);
    ASSERT_EQ(runGlb().status, 0);
    for (const std::string& file : files) {
        EXPECT_EQ(modeOf(dir / file), 0604u) << file << " is replaced";
        struct stat info {};
        ASSERT_EQ(::stat((dir / file).c_str(), &info), 0);
        EXPECT_EQ(info.st_gid, group) << file;
    }
    // The mass is back from 3 to 1, which proves that the run did write the settings file; an
    // untouched file would have kept its mode and group trivially.
    EXPECT_NE(fixture::ReadWhole(dir / "settings.ini").find("Gewicht = float 1\n"),
              std::string::npos);
}

// ---------------------------------------------------------------- write errors

TEST_F(HostFiles, AFullStandardOutputIsAnError) {
    // Covers a report on the model, the help text and a result sent to `-`. Output this short can
    // sit in a buffer until the end, so an error that shows only when the buffer is flushed has to
    // count too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", Rig().string()}, std::vector<std::string>{"--help"},
          RunArgs(Rig(), {"--report", "-"})}) {
        // Each write to /dev/full fails with "No space left on device", without needing a disk
        // that is really full.
        const fixture::ProgramResult r = Host(args, StandardOutputTo("/dev/full"));
        EXPECT_EQ(r.status, 2) << args[0] << "\n" << r.err;
        EXPECT_NE(r.err.find("cannot write to standard output (No space left on device)"),
                  std::string::npos)
            << r.err;
    }
}

// Past the largest file the run may write (`ulimit -f`) the write fails and
// says so; the signal the system sends then ends nothing.
TEST_F(HostFiles, AWriteErrorNamesTheFileAndTheReason) {
    // Keys for 100 s, far more than the 16 KiB the run may write; the first
    // run stores the settings that the second then only repeats.
    const fs::path model = Rig();
    const std::vector<std::string> args =
        RunArgs(model, {"--stop-at-end", "--end", "2500", "--keys", (dir / "keys.csv").string()});
    // Has no size limit, so it also proves that these arguments work and that the failure below
    // comes from the limit alone.
    ASSERT_EQ(Host(args).status, 0);
    // Puts a short known text in place of the large result, so that ExpectRefused would notice a
    // file that was cut off or removed.
    Write("keys.csv", "old keys\n");
    ExpectRefused(args, "keys.csv: cannot be written (File too large); nothing written",
                  MaxFileBytes(16 * 1024));

    fixture::RunOptions options = MaxFileBytes(16 * 1024);
    // Standard output is a regular file here because the limit does not touch pipes. ExpectRefused
    // is no use for this run: what was streamed before the limit stays in piped.csv, so the folder
    // does change.
    options.standardOutput = (dir / "piped.csv").string();
    const fixture::ProgramResult piped =
        Host(RunArgs(model, {"--stop-at-end", "--end", "2500", "--keys", "-"}), options);
    EXPECT_EQ(piped.status, 2) << piped.err;
    EXPECT_NE(piped.err.find("--keys -: cannot write to standard output (File too large)"),
              std::string::npos)
        << piped.err;
}

TEST_F(HostFiles, AFailedSettingsSaveIsToldOnce) {
    Write("blocker", "a file where the settings folder should be");
    // A path below a regular file cannot be created by anyone, root included, whereas taking away
    // write permission would not stop root.
    registry = dir / "blocker" / "registry.ini";
    const fixture::ProgramResult r = Host(RunArgs(Rig()));
    // Settings that cannot be saved do not fail the run; they are reported, once, and the status
    // stays 0.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.err, "Cannot save the registry"), 1u) << r.err;
}

// ---------------------------------------------------------------- settings file

struct ForeignSettingsCase {
    const char* name;
    // The test makes a folder when this is empty, so an empty settings file cannot be expressed as
    // a case.
    std::string contents;  // "" for a folder
    const char* message;
};

class ForeignSettings : public HostFiles,
                        public ::testing::WithParamInterface<ForeignSettingsCase> {};

TEST_P(ForeignSettings, NamedAreRefusedAndLeftAsTheyAre) {
    const ForeignSettingsCase& c = GetParam();
    const fs::path model = Rig();
    const fs::path named = dir / "settings";
    if (c.contents.empty())
        fs::create_directory(named);
    else
        Write("settings", c.contents);
    // The same file is named in three ways: by the option, by the variable for `run`, and by the
    // variable for `info`. The refusal must be the same in each, and the file must be left alone.
    registry = named;
    ExpectRefused(RunArgs(model), c.message);
    registry = dir / "registry.ini";
    ExpectRefused(RunArgs(model), c.message,
                  WithEnvironment({"VIBREL_REGISTRY=" + named.string()}));
    // info writes no results, yet a bad settings file that was named by the user stops it as well.
    ExpectRefused({"info", model.string()}, c.message,
                  WithEnvironment({"VIBREL_REGISTRY=" + named.string()}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignSettings,
    ::testing::Values(ForeignSettingsCase{"TheModel", RigDocument(1).dump(),
                                          "not a settings file: line 1"},
                      ForeignSettingsCase{"AFolder", "", "not a regular file"},
                      ForeignSettingsCase{"OverOneMiB", "# " + std::string(1024 * 1024, 'x') + "\n",
                                          "larger than 1 MiB"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HostFiles, TheModelIsNeverTheSettingsFile) {
    const fs::path model = Rig();
    registry = model;
    // Looks just for the option with the path it was given; the snapshot shows that the model was
    // not overwritten with settings.
    ExpectRefused(RunArgs(model), "--registry " + model.string());
}

TEST_F(HostFiles, AnUnreadableFileInTheUsualPlaceIsKeptAside) {
    const fs::path config = dir / "config";
    fs::create_directories(config / "vibrel");
    Write("config/vibrel/registry.ini", "this is not a settings file\n");
    std::vector<std::string> args = RunArgs(Rig());
    // Calls RunProgram itself because Host would add a settings file, and the usual place is
    // looked at only when none is named.
    const fixture::ProgramResult r = fixture::RunProgram(
        VIBREL_HOST_PATH, args, dir,
        WithEnvironment({"VIBREL_REGISTRY", "XDG_CONFIG_HOME=" + config.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.err, "vibrel-host: "), 1u) << r.err;
    // The old text must be found whole under the new name, and a fresh registry.ini in its place,
    // so nothing the user had is lost.
    EXPECT_EQ(fixture::ReadWhole(config / "vibrel/registry.ini.corrupt"),
              "this is not a settings file\n");
    EXPECT_TRUE(fs::is_regular_file(config / "vibrel/registry.ini"));
}

// In the usual place the config folder ($XDG_CONFIG_HOME or ~/.config) is
// made when it is missing, private as the XDG rule asks, and the vibrel
// folder in it; a missing home folder, or whatever a missing config folder
// would sit in, is never made, and the run goes on without saving, told
// once.
TEST_F(HostFiles, TheConfigFolderIsMadeButNeverTheHomeFolder) {
    const struct {
        const char* name;
        std::vector<std::string> environment;  // "@x" is the folder x in the test's folder
        const char* made;                      // the settings file written, "" for none
        bool configMade;                       // and its config folder with it
    } cases[] = {
        {"no home", {"HOME=@gone/home"}, "", false},
        {"a home without .config", {"HOME=@home"}, "home/.config/vibrel/registry.ini", true},
        {"a home with .config", {"HOME=@home2"}, "home2/.config/vibrel/registry.ini", false},
        {"a config folder", {"XDG_CONFIG_HOME=@config"}, "config/vibrel/registry.ini", false},
        {"a missing config folder",
         {"XDG_CONFIG_HOME=@home/config"},
         "home/config/vibrel/registry.ini",
         true},
        {"no folder for the config folder",
         {"XDG_CONFIG_HOME=@gone/config", "HOME=@home"},
         "",
         false},
    };
    const fs::path model = Rig();
    for (const auto& c : cases) {
        // Each case starts from the same folders, because a run may have made some that the next
        // case needs to be missing. "gone" is removed and not made again.
        fs::remove_all(dir / "gone");
        fs::remove_all(dir / "home");
        fs::remove_all(dir / "home2");
        fs::remove_all(dir / "config");
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "home2/.config");
        fs::create_directories(dir / "config");
        // The case's own changes come after these, so a case that gives XDG_CONFIG_HOME a value
        // has the last word on it.
        std::vector<std::string> environment = {"VIBREL_REGISTRY", "XDG_CONFIG_HOME"};
        for (const std::string& change : c.environment) {
            // For "HOME=@gone/home" this is 4: the first 5 characters, "HOME=", are kept, and
            // "gone/home" from position 6 is put below the test's folder.
            const std::size_t at = change.find("=@");
            environment.push_back(change.substr(0, at + 1) +
                                  (dir / change.substr(at + 2)).string());
        }
        const fixture::ProgramResult r = fixture::RunProgram(VIBREL_HOST_PATH, RunArgs(model), dir,
                                                             WithEnvironment(environment));
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        // Holds for all cases: the folder that a home or config folder would sit in must not
        // appear.
        EXPECT_FALSE(fs::exists(dir / "gone")) << c.name;
        if (*c.made != 0) {
            EXPECT_TRUE(fs::is_regular_file(dir / c.made)) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
            // The vibrel folder is made by the run in each case that saves, so its mode is always
            // checked. Its parent is checked only if the run made it too; one that the test made
            // has the mode the test's umask gave it.
            std::vector<fs::path> made = {(dir / c.made).parent_path()};
            if (c.configMade)
                made.push_back(made[0].parent_path());
            for (const fs::path& folder : made) {
                struct stat info {};
                ASSERT_EQ(::stat(folder.c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name << ": " << folder;
            }
        } else {
            // In the last case HOME is usable, but XDG_CONFIG_HOME is set and takes precedence:
            // the run must not fall back on ~/.config when the folder named there cannot be made.
            EXPECT_FALSE(fs::exists(dir / "home/.config")) << c.name;
            EXPECT_EQ(Count(r.err, "vibrel-host: "), 1u) << c.name << "\n" << r.err;
            EXPECT_NE(
                r.err.find("does not exist (it is not created); settings stay in memory only"),
                std::string::npos)
                << c.name << "\n"
                << r.err;
        }
    }
}

// ---------------------------------------------------------------- names

TEST_F(HostFiles, ControlCharactersInNamesAreShownEscaped) {
    // ESC ] 2 ; up to BEL is the sequence that sets a terminal's title, and c2 9b is U+009B in
    // UTF-8. The comma is there for the CSV check below, where it forces the name into quotes.
    const std::string evil = "FS\x1b]2;owned\x07,3\xc2\x9b";  // ESC, BEL, C1 CSI
    json document = RigDocument(1);
    for (json& node : document["nodes"])
        if (node["name"] == "FS_0003_1")
            node["name"] = evil;
    const fs::path model = Write("rig.gltf", document.dump());

    const fixture::ProgramResult info = Host({"info", model.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("FS\\x1b]2;owned\\x07,3\\u009b"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos);

    const fixture::ProgramResult run = Host(
        RunArgs(model, {"--keys", (dir / "keys.csv").string(), "-o", (dir / "out.gltf").string()}));
    ASSERT_EQ(run.status, 0) << run.err;
    // Escaping is for the terminal alone. In the file the name keeps its bytes and is merely
    // quoted for its comma; the match starts at a line break and ends with tick 0, so it is a
    // whole first column.
    EXPECT_NE(fixture::ReadWhole(dir / "keys.csv").find("\n\"" + evil + "\",0,"),
              std::string::npos);
    const json written = json::parse(fixture::ReadWhole(dir / "out.gltf"));
    // The scene has to carry the raw name too, or it would no longer match the model it came from.
    bool kept = false;
    for (const json& node : written["nodes"])
        kept = kept || node["name"] == evil;
    EXPECT_TRUE(kept);

    json twice = RigDocument(1);
    // The two names differ only in the case of their last letter, which makes info refuse the
    // model and quote a name in its error. That puts the escaping of error text to the test, not
    // just that of normal output.
    twice["nodes"].push_back({{"name", "FS_\x1b[2J"}});
    twice["nodes"].push_back({{"name", "FS_\x1b[2j"}});
    const fixture::ProgramResult refused =
        Host({"info", Write("twice.gltf", twice.dump()).string()});
    EXPECT_EQ(refused.status, 2);
    // Stops before the last letter, so it holds whichever of the two names the message quotes.
    EXPECT_NE(refused.err.find("\\x1b[2"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find('\x1b'), std::string::npos) << refused.err;
}

// Characters that show nothing but turn or hide the text around them.
TEST_F(HostFiles, FormatCharactersInNamesAreShownEscaped) {
    const struct {
        const char* utf8;
        const char* shown;
    } cases[] = {
        {"\xe2\x80\xae", "\\u202e"},  // right-to-left override
        {"\xe2\x80\xaa", "\\u202a"},  // left-to-right embedding
        {"\xe2\x81\xa6", "\\u2066"},  // left-to-right isolate
        {"\xe2\x81\xa9", "\\u2069"},  // pop directional isolate
        {"\xe2\x80\x8b", "\\u200b"},  // zero-width space
        {"\xe2\x80\x8f", "\\u200f"},  // right-to-left mark
        {"\xe2\x80\xa8", "\\u2028"},  // line separator
        {"\xe2\x80\xa9", "\\u2029"},  // paragraph separator
        {"\xef\xbb\xbf", "\\ufeff"},  // byte-order mark
    };
    for (const auto& c : cases) {
        json document = RigDocument(1);
        document["nodes"].push_back({{"name", std::string("gpj.") + c.utf8 + "exe"}});
        const fixture::ProgramResult info =
            Host({"info", Write("rig.gltf", document.dump()).string()});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("gpj.") + c.shown + "exe"), std::string::npos)
            << c.shown << "\n"
            << info.out;
        // The raw bytes must be gone as well; the escaped text alone would not rule out that the
        // character is printed somewhere else.
        EXPECT_EQ(info.out.find(c.utf8), std::string::npos) << c.shown;
    }
    // Letters beyond ASCII are no format characters.
    json document = RigDocument(1);
    // The literal is split before the "e" because a hex escape takes all hex digits that follow,
    // and \x9fe would be one number. The dash, e2 80 94, shares its first two bytes with several
    // characters above, so a check of leading bytes alone would escape it wrongly.
    document["nodes"].push_back({{"name",
                                  "Gr\xc3\xb6\xc3\x9f"
                                  "e\xe2\x80\x94\xe6\x97\xa5"}});
    const fixture::ProgramResult info = Host({"info", Write("rig.gltf", document.dump()).string()});
    EXPECT_NE(info.out.find("Gr\xc3\xb6\xc3\x9f"
                            "e\xe2\x80\x94\xe6\x97\xa5"),
              std::string::npos)
        << info.out;
}

}  // namespace
