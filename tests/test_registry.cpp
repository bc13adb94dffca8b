// The per-user registry in a file: the cases every platform shares, run on
// a file of each test's own, and the file's own: its text, what happens to
// files that do not read, and failed saves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/registry.h"
#include "registry_cases.h"
#include "simhost/fileio/atomic_file.h"
#include "simhost/fileio/fileio.h"

namespace fs = std::filesystem;
using registry_cases::GetFloat;
using registry_cases::GetInt;
using registry_cases::kNonFiniteFloats;
using registry_cases::SetFloat;
using registry_cases::SetInt;
using ::testing::HasSubstr;

namespace {

// Binary mode keeps "\r" and every other byte as stored, so tests compare exact contents. A file
// that cannot be opened reads as an empty string, so tests that need a file to be absent check
// with fs::exists or FolderEntries instead.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content and does not create parent folders. The stream closes on return, so
// the registry can read the text straight afterwards.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A folder of its own per test, the registry pointed into it and every
// report caught.
class RegistryTest : public registry_cases::RegistryRig {
protected:
    void SetUp() override {
        RegistryRig::SetUp();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name holds a slash, as in "CreatesNoFileWhereThereWasNone/Write",
        // which would otherwise become an extra folder level in the path below.
        std::replace(name.begin(), name.end(), '/', '_');
        // The random number keeps two runs of the same test at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() /
                 ("vibrel-registry-" + std::to_string(std::random_device{}()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "registry.ini";
        // Faults are set through a free function and outlast the fixture, so they are cleared here
        // as well as in TearDown, before the registry is given its file.
        simhost::detail::SetAtomicFileFaults({});
        simhost::SetRegistryFile(file);
    }

    // The registry is pointed away from the folder before the folder goes, so no later access
    // works on the removed file. The error_code overload keeps a failed removal from throwing out
    // of the teardown.
    void TearDown() override {
        simhost::detail::SetAtomicFileFaults({});
        RegistryRig::TearDown();
        simhost::SetRegistryFile(folder / "unused.ini");
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Forgets the cache so the next access reads the file again.
    void Reload() override { simhost::SetRegistryFile(simhost::GetRegistryFile()); }
    // Only the registry file itself counts; a set-aside copy next to it does not.
    bool NothingStored() const override { return !fs::exists(file); }

    // Sorted because directory iteration has no fixed order. Tests compare the whole list with
    // {"registry.ini"}, so a leftover temporary or an unexpected kept copy shows up whatever it is
    // called.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Path += appends without a separator, where / would add a folder level: registry.ini with
    // ".corrupt" gives registry.ini.corrupt in the same folder.
    fs::path Kept(const char* suffix) const {
        fs::path kept = file;
        kept += suffix;
        return kept;
    }

    fs::path folder;
    // Stays at this path even when a test points the registry elsewhere, which is why Reload asks
    // GetRegistryFile for the current one.
    fs::path file;
};

}  // namespace

namespace registry_cases {
// The macro uses names that the suite's own registration declared, so it has to stand in the
// suite's namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(File, RegistryCases, RegistryTest);
}  // namespace registry_cases

namespace {

// Sections and keys come out in sorted order, not in the order they were set: Alpha is set last
// and written first. The float is written as 0.1, not as the longer decimal expansion of the
// nearest float. A blank line separates sections and none follows the last.
TEST_F(RegistryTest, WritesTheDocumentedText) {
    ASSERT_EQ(SetInt("Vibrel HXT", "max iterations", 12), 1);
    ASSERT_EQ(SetFloat("Vibrel HXT", "damping", 0.1f), 1);
    ASSERT_EQ(SetInt("Alpha", "x", -3), 1);
    EXPECT_EQ(ReadFile(file),
              "[Alpha]\n"
              "x = int -3\n"
              "\n"
              "[Vibrel HXT]\n"
              "damping = float 0.1\n"
              "max iterations = int 12\n");
}

// Covers what the reader tolerates: comment lines, blank lines, CRLF endings, spaces or tabs
// around names and values, no space at the equals sign, an empty section, and a section that is
// opened twice, whose keys are merged.
TEST_F(RegistryTest, ReadsAHandEditedFile) {
    const std::string text =
        "# written by hand\n"
        "; another comment\n"
        "\n"
        "[Vibrel HXT]\r\n"
        "  max iterations   =   int   12  \r\n"
        "\tdamping=float 0.25\n"
        "[ Other ]\n"
        "x = int -0\n"
        "[Vibrel HXT]\n"
        "scale = float 1e3\n"
        "[Empty]\n"
        "   \n";
    WriteFile(file, text);
    EXPECT_EQ(GetInt("Vibrel HXT", "max iterations", 0), 12);
    EXPECT_EQ(GetFloat("Vibrel HXT", "damping", 0.0f), 0.25f);
    EXPECT_EQ(GetFloat("Vibrel HXT", "scale", 0.0f), 1000.0f);
    // The default is 5, so a result of 0 shows that "-0" was really read.
    EXPECT_EQ(GetInt("Other", "x", 5), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadFile(file), text) << "reading must not rewrite the file";
}

// "#" and ";" matter only at the start of a name, and a run of inner spaces is kept as it is. The
// reload makes the second loop read the names back from the file instead of from the cache.
TEST_F(RegistryTest, UnusualButValidNamesRoundTrip) {
    const char* const names[] = {"Vibrel HXT", "a#b", "x;y", "Gr\u00f6\u00dfe", "a  b"};
    for (const char* name : names)
        ASSERT_EQ(SetInt(name, name, 1), 1) << name;
    Reload();
    for (const char* name : names)
        EXPECT_EQ(GetInt(name, name, 0), 1) << name;
    EXPECT_TRUE(messages.empty());
}

// Each name would be read back differently or not at all: empty, blank at either end, holding a
// bracket, an equals sign or a line break, or starting like a comment. Set answers 0 and Get hands
// back the caller's default, whether the bad name is the section or the key.
TEST_F(RegistryTest, NamesThatWouldBreakTheFileAreRefused) {
    const char* const badNames[] = {"",     " lead", "trail ", "a[b",   "a]b",  "a=b",
                                    "a\nb", "a\rb",  "tab\t",  "#hash", ";semi"};
    for (const char* bad : badNames) {
        // PrintToString escapes control characters, so a failure for "a\nb" is readable in the
        // trace.
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        EXPECT_EQ(SetInt(bad, "key", 1), 0);
        EXPECT_EQ(SetInt("Section", bad, 1), 0);
        EXPECT_EQ(SetFloat(bad, "key", 1.0f), 0);
        EXPECT_EQ(SetFloat("Section", bad, 1.0f), 0);
        EXPECT_EQ(GetInt(bad, "key", 8), 8);
        EXPECT_EQ(GetInt("Section", bad, 8), 8);
        EXPECT_EQ(GetFloat("Section", bad, 8.0f), 8.0f);
    }
    EXPECT_FALSE(fs::exists(file));
}

// Tried on a key that exists and on a new one. The reader treats "nan" and "inf" as corrupt, so a
// single such value in the file would cost the user all the other settings at the next load.
TEST_F(RegistryTest, ARefusedFloatLeavesTheFileAsItWas) {
    ASSERT_EQ(SetFloat("S", "k", 1.5f), 1);
    const std::string before = ReadFile(file);
    for (const float value : kNonFiniteFloats) {
        EXPECT_EQ(SetFloat("S", "k", value), 0);
        EXPECT_EQ(SetFloat("S", "other", value), 0);
    }
    EXPECT_EQ(ReadFile(file), before);
}

// Two folder levels are missing here, and the save has to create both.
TEST_F(RegistryTest, CreatesTheFolderWhenMissing) {
    const fs::path nested = folder / "a" / "b" / "registry.ini";
    simhost::SetRegistryFile(nested);
    ASSERT_EQ(SetInt("S", "k", 1), 1);
    EXPECT_EQ(ReadFile(nested), "[S]\nk = int 1\n");
}

// The text is a view so that it can carry a NUL byte. The name becomes part of the test's name, so
// it must be unique and hold only letters, digits or underscores.
struct CorruptCase {
    const char* name;
    std::string_view text;
};

// Googletest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const CorruptCase& c, std::ostream* out) {
    *out << c.name;
}

class CorruptFileTest : public RegistryTest, public ::testing::WithParamInterface<CorruptCase> {};

// One bad line condemns the whole file: in DuplicateKey the first "k = int 1" is valid, yet the
// Get still returns its default of 7. The first access moves the file away and reports it, so the
// two reads after it add no message.
TEST_P(CorruptFileTest, IsSetAsideReportedOnceAndDefaultsUsed) {
    const std::string text(GetParam().text);
    WriteFile(file, text);
    EXPECT_EQ(GetInt("S", "k", 7), 7);
    EXPECT_EQ(GetFloat("S", "k", 7.5f), 7.5f);
    EXPECT_EQ(GetInt("S", "other", 3), 3);
    // ASSERT, not EXPECT, because the next lines index into messages and must not run when it is
    // empty.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(file.string()));
    EXPECT_THAT(messages[0], HasSubstr(Kept(".corrupt").string()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadFile(Kept(".corrupt")), text);
}

// Some cases sit right at a rule. 2147483648 is one more than a 32-bit int holds, and 1e39 is
// beyond the largest float, about 3.4e38. A comment may not follow a value. A section may be
// opened twice, but a key may not repeat in it, even with another form. NulByte passes its length
// of 15 because a view built from the bare literal would end at the NUL.
const CorruptCase kCorruptCases[] = {
    {"Garbage", "this is not a registry\n"},
    {"ValueBeforeSection", "k = int 1\n[S]\n"},
    {"UnclosedHeader", "[S\nk = int 1\n"},
    {"EmptyHeader", "[]\n"},
    {"HeaderWithBadName", "[a=b]\n"},
    {"UnknownForm", "[S]\nk = double 1\n"},
    {"MissingNumber", "[S]\nk = int\n"},
    {"MissingForm", "[S]\nk = 1\n"},
    {"NoGapAfterForm", "[S]\nk = int1\n"},
    {"TrailingText", "[S]\nk = int 1 2\n"},
    {"TrailingComment", "[S]\nk = int 1 # one\n"},
    {"NotAnInt", "[S]\nk = int 4x\n"},
    {"FloatForInt", "[S]\nk = int 1.5\n"},
    {"IntOutOfRange", "[S]\nk = int 2147483648\n"},
    {"FloatOutOfRange", "[S]\nk = float 1e39\n"},
    {"NaN", "[S]\nk = float nan\n"},
    {"Infinity", "[S]\nk = float inf\n"},
    {"HexFloat", "[S]\nk = float 0x1p3\n"},
    {"EmptyKey", "[S]\n= int 1\n"},
    {"DuplicateKey", "[S]\nk = int 1\nk = int 2\n"},
    {"DuplicateKeyOtherForm", "[S]\nk = int 1\n[S]\nk = float 2\n"},
    {"NulByte", std::string_view("[S]\nk\0 = int 1\n", 15)},
};

// Uses the case names as test name suffixes, so a failure or a filter names the case rather than
// an index.
INSTANTIATE_TEST_SUITE_P(Cases, CorruptFileTest, ::testing::ValuesIn(kCorruptCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The Set is the first access, so loading, setting aside and saving all happen inside it. Nothing
// is salvaged from the bad file: its valid line "kept = int 5" survives only in the .corrupt copy.
TEST_F(RegistryTest, NextSetAfterCorruptionWritesAFreshFileAndKeepsTheOldBytes) {
    const std::string bad = "[S]\nk = int oops\nkept = int 5\n";
    WriteFile(file, bad);
    ASSERT_EQ(SetInt("S", "k", 1), 1);
    EXPECT_EQ(ReadFile(file), "[S]\nk = int 1\n");
    EXPECT_EQ(ReadFile(Kept(".corrupt")), bad);
    EXPECT_EQ(messages.size(), 1u);
}

// Each reload meets a new bad file while the earlier copies still exist, so the names run
// .corrupt, .corrupt.1, .corrupt.2. Each corruption gets a report of its own, which makes three.
TEST_F(RegistryTest, LaterCorruptionsNeverReplaceAnEarlierKeptCopy) {
    const char* const bad[] = {"bad one\n", "bad two\n", "bad three\n"};
    for (const char* text : bad) {
        WriteFile(file, text);
        // Without this the second and third bad files would go unseen, since the registry would
        // answer from its cache.
        Reload();
        EXPECT_EQ(GetInt("S", "k", 0), 0);
    }
    EXPECT_EQ(ReadFile(Kept(".corrupt")), bad[0]);
    EXPECT_EQ(ReadFile(Kept(".corrupt.1")), bad[1]);
    EXPECT_EQ(ReadFile(Kept(".corrupt.2")), bad[2]);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_THAT(messages[2], HasSubstr(Kept(".corrupt.2").string()));
}

// If the bad file cannot be set aside, saving over it would destroy the only copy of its bytes, so
// saving is off until the file is loaded again.
TEST_F(RegistryTest, WhenACorruptFileCannotBeMovedItIsNeverWritten) {
    const std::string bad = "not a registry\n";
    WriteFile(file, bad);
    simhost::detail::AtomicFileFaults faults;
    faults.failMove = true;
    simhost::detail::SetAtomicFileFaults(faults);

    EXPECT_EQ(GetInt("S", "k", 0), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(file.string()));
    EXPECT_EQ(SetInt("S", "k", 4), 0);
    EXPECT_EQ(GetInt("S", "k", 0), 4) << "the session keeps working in memory";
    EXPECT_EQ(ReadFile(file), bad);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.ini"});
    // The refused Set adds no second report; the one from loading covers it.
    EXPECT_EQ(messages.size(), 1u);

    // With moves working again, the reload finds the same bad file and sets it aside. The 4 lived
    // only in memory, so it is gone and the default comes back.
    simhost::detail::SetAtomicFileFaults({});
    Reload();
    EXPECT_EQ(GetInt("S", "k", 0), 0);
    EXPECT_EQ(ReadFile(Kept(".corrupt")), bad);
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsReportedAndLeftAlone) {
    // A folder at the file's path exists but cannot be read as a file. Unlike a corrupt file it is
    // not moved away, and Set returns 0 instead of replacing it.
    fs::create_directory(file);
    EXPECT_EQ(GetInt("S", "k", 2), 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(file.string()));
    EXPECT_EQ(SetInt("S", "k", 3), 0);
    EXPECT_TRUE(fs::is_directory(file));
}

// A file a person named may be any file of theirs: it is never moved or
// written, and the session's settings stay in memory.
TEST_F(RegistryTest, ANamedFileThatIsNoSettingsFileIsLeftAlone) {
    const std::string model = "{\"asset\": {\"version\": \"2.0\"}}\n";
    WriteFile(file, model);
    // The same path as in SetUp; the second argument is what turns off setting the file aside.
    simhost::SetRegistryFile(file, simhost::ForeignFile::LeaveAlone);
    EXPECT_EQ(GetInt("S", "k", 5), 5);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("left as it is"));
    EXPECT_EQ(SetInt("S", "k", 6), 0);
    // The default is 0, so the 6 comes from memory although the Set before it returned 0.
    EXPECT_EQ(GetInt("S", "k", 0), 6);
    EXPECT_EQ(ReadFile(file), model);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.ini"});
    std::string reason;
    // The check gives its reason in words and names the line that did not parse.
    EXPECT_FALSE(simhost::IsUsableRegistryFile(file, reason));
    EXPECT_THAT(reason, HasSubstr("not a settings file: line 1"));
}

// The file is well formed and opens with a good value, so only its size can be the reason for
// refusing it: the comment line alone holds kMaxRegistryBytes letters and the rest adds 17 bytes.
// The Get returns 0 and not 7, so no part of it is used. It is then set aside like a corrupt file,
// with its bytes intact.
TEST_F(RegistryTest, AFileOverOneMiBIsNotRead) {
    const std::string large =
        "[S]\nk = int 7\n# " + std::string(simhost::kMaxRegistryBytes, 'x') + "\n";
    WriteFile(file, large);
    std::string reason;
    EXPECT_FALSE(simhost::IsUsableRegistryFile(file, reason));
    EXPECT_EQ(reason, "larger than 1 MiB");
    EXPECT_EQ(GetInt("S", "k", 0), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("larger than 1 MiB"));
    EXPECT_EQ(ReadFile(Kept(".corrupt")), large);
    // A file that does not exist yet counts as usable, since the first save can create it.
    EXPECT_TRUE(simhost::IsUsableRegistryFile(folder / "absent.ini", reason));
}

// 255 characters is the longest file name on common file systems. A temporary named by adding a
// suffix to it would be too long, so this fails if the save builds its temporary's name that way.
TEST_F(RegistryTest, AnyNameTheFileSystemAllowsCanBeSaved) {
    const fs::path named = folder / std::string(255, 'r');
    simhost::SetRegistryFile(named);
    EXPECT_EQ(SetInt("S", "k", 3), 1) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(ReadFile(named), "[S]\nk = int 3\n");
}

TEST_F(RegistryTest, ASaveThatKeepsFailingIsToldOnce) {
    // A plain file where a folder is needed makes each save fail without any injected fault.
    WriteFile(folder / "blocker", "in the way");
    simhost::SetRegistryFile(folder / "blocker" / "registry.ini");
    for (int value = 0; value < 8; ++value)
        EXPECT_EQ(SetInt("S", "k", value), 0);
    EXPECT_EQ(messages.size(), 1u);
    // The last of the eight values, 0 to 7, is kept in memory although none of them was saved.
    EXPECT_EQ(GetInt("S", "k", -1), 7);
}

// What a press of OK does: the settings in a row. Held, they reach the
// file in one save when the last hold ends, and not before.
TEST_F(RegistryTest, HeldValuesReachTheFileTogetherWhenTheLastHoldEnds) {
    ASSERT_EQ(SetInt("S", "before", 1), 1);
    const std::string before = ReadFile(file);
    {
        const simhost::RegistrySaveHold outer;
        {
            const simhost::RegistrySaveHold inner;
            // During a hold Set returns 1 for a value that is accepted but not yet in the file.
            for (int value = 0; value < 8; ++value)
                EXPECT_EQ(SetInt("S", ("k" + std::to_string(value)).c_str(), value), 1);
        }
        // The inner hold has ended here, but the outer one still defers the save. Reads already
        // see the new values from memory.
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_EQ(GetInt("S", "k7", -1), 7);
    }
    EXPECT_TRUE(messages.empty());
    // Reading the file again proves that the values were saved and not just cached.
    Reload();
    for (int value = 0; value < 8; ++value)
        EXPECT_EQ(GetInt("S", ("k" + std::to_string(value)).c_str(), -1), value);
    EXPECT_EQ(GetInt("S", "before", -1), 1);
}

// A failing write shows whether a save was tried: none for a Set that
// leaves the text as it is, none for a hold in which nothing was set.
TEST_F(RegistryTest, NothingIsWrittenWhenTheTextStaysTheSame) {
    ASSERT_EQ(SetInt("S", "a", 1), 1);
    ASSERT_EQ(SetFloat("S", "b", 0.1f), 1);
    simhost::detail::AtomicFileFaults faults;
    // With this fault a save that is tried returns 0 and leaves a message, so a result of 1 with
    // no message means that none was tried.
    faults.failWrite = true;
    simhost::detail::SetAtomicFileFaults(faults);
    EXPECT_EQ(SetInt("S", "a", 1), 1);
    EXPECT_EQ(SetFloat("S", "b", 0.1f), 1);
    { const simhost::RegistrySaveHold hold; }
    EXPECT_TRUE(messages.empty());
    // The counter-check: a changed value does reach the failing write, so the fault was active
    // during the quiet calls above.
    EXPECT_EQ(SetInt("S", "a", 2), 0);
    EXPECT_EQ(messages.size(), 1u);
}

// A file read with a comment is rewritten at the next change, as always;
// the same values set again after a reload write nothing.
TEST_F(RegistryTest, AFileReadBackIsTheTextItWasSavedAs) {
    WriteFile(file, "# mine\n[S]\na = int 1\n");
    // The value is unchanged, but the text the registry would write lacks the comment and so
    // differs from the file. That difference triggers the save, and the comment is lost.
    EXPECT_EQ(SetInt("S", "a", 1), 1);
    EXPECT_EQ(ReadFile(file), "[S]\na = int 1\n");
    Reload();
    simhost::detail::AtomicFileFaults faults;
    // After the reload the file matches what would be written, so this fault must never be met.
    faults.failRename = true;
    simhost::detail::SetAtomicFileFaults(faults);
    EXPECT_EQ(SetInt("S", "a", 1), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RegistryTest, AHeldSaveThatFailsIsToldOnceAndKeepsTheOldFile) {
    ASSERT_EQ(SetInt("S", "a", 1), 1);
    const std::string before = ReadFile(file);
    simhost::detail::AtomicFileFaults faults;
    faults.failRename = true;
    simhost::detail::SetAtomicFileFaults(faults);
    {
        const simhost::RegistrySaveHold hold;
        // Held Sets return 1 even though the save will fail later. The failure comes when the hold
        // ends, where there is no return value to carry it, so the message is the only sign of it.
        EXPECT_EQ(SetInt("S", "a", 2), 1);
        EXPECT_EQ(SetInt("S", "b", 3), 1);
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(ReadFile(file), before);
    // The rename fails after the temporary was written, so this shows that the temporary is
    // cleaned up.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.ini"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(file.string()));
    EXPECT_EQ(GetInt("S", "a", 0), 2);
}

// A file of someone else's, left alone for the session, takes nothing
// during a hold either.
TEST_F(RegistryTest, AHoldOnAFileLeftAloneWritesNothing) {
    const std::string foreign = "not a settings file\n";
    WriteFile(file, foreign);
    simhost::SetRegistryFile(file, simhost::ForeignFile::LeaveAlone);
    {
        const simhost::RegistrySaveHold hold;
        // Unlike other held Sets this returns 0 at once, because no later save could store the
        // value.
        EXPECT_EQ(SetInt("S", "a", 1), 0);
    }
    EXPECT_EQ(ReadFile(file), foreign);
    EXPECT_EQ(messages.size(), 1u);  // told once, at loading
}

}  // namespace

namespace simhost::detail {
// Stands in the namespace of AtomicFileFaults because googletest looks for PrintTo by
// argument-dependent lookup.
void PrintTo(const AtomicFileFaults& faults, std::ostream* out) {
    *out << (faults.failWrite ? "write fails" : faults.failRename ? "rename fails" : "no fault");
}
}  // namespace simhost::detail

namespace {

// The parameter is the fault to inject. Each test sets it itself, after any preparation that needs
// a working save.
class FailedSaveTest : public RegistryTest,
                       public ::testing::WithParamInterface<simhost::detail::AtomicFileFaults> {};

// Chosen behaviour: the Set returns 0 but the session keeps the value, and
// the next save that works writes it.
TEST_P(FailedSaveTest, KeepsTheOldFileAndLeavesNoTemporary) {
    ASSERT_EQ(SetInt("S", "a", 1), 1);
    const std::string before = ReadFile(file);
    simhost::detail::SetAtomicFileFaults(GetParam());

    EXPECT_EQ(SetInt("S", "b", 2), 0);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.ini"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(file.string()));
    // The word comes from the injected fault, so the report passes on the cause and not just the
    // path.
    EXPECT_THAT(messages[0], HasSubstr("injected"));
    EXPECT_EQ(GetInt("S", "b", 0), 2);

    simhost::detail::SetAtomicFileFaults({});
    // Setting c saves everything held in memory, so b reaches the file too, although its own save
    // failed.
    ASSERT_EQ(SetInt("S", "c", 3), 1);
    Reload();
    EXPECT_EQ(GetInt("S", "a", 0), 1);
    EXPECT_EQ(GetInt("S", "b", 0), 2);
    EXPECT_EQ(GetInt("S", "c", 0), 3);
}

// The very first save fails, so the folder must stay empty: neither a registry file nor a
// temporary.
TEST_P(FailedSaveTest, CreatesNoFileWhereThereWasNone) {
    simhost::detail::SetAtomicFileFaults(GetParam());
    EXPECT_EQ(SetInt("S", "a", 1), 0);
    EXPECT_TRUE(FolderEntries().empty());
    EXPECT_EQ(messages.size(), 1u);
}

// The fault values go by position, and the first one must be failWrite for the names and printed
// texts to match.
INSTANTIATE_TEST_SUITE_P(Steps, FailedSaveTest,
                         ::testing::Values(simhost::detail::AtomicFileFaults{true, false, false},
                                           simhost::detail::AtomicFileFaults{false, true, false}),
                         [](const auto& param) {
                             // Whatever is not a write fault is named Rename. Another kind of
                             // fault would need its own name here, since googletest does not
                             // accept duplicates.
                             return std::string(param.param.failWrite ? "Write" : "Rename");
                         });

TEST_F(RegistryTest, AFolderThatIsAFileFailsTheSaveWithAReport) {
    const fs::path blocker = folder / "blocker";
    WriteFile(blocker, "in the way");
    const fs::path inside = blocker / "registry.ini";
    simhost::SetRegistryFile(inside);
    EXPECT_EQ(GetInt("S", "k", 6), 6);
    EXPECT_TRUE(messages.empty()) << "a file that cannot exist is just missing";
    // Reading treated the impossible path as a missing file and stayed silent; only the attempt to
    // save brings the report.
    EXPECT_EQ(SetInt("S", "k", 1), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(inside.string()));
    EXPECT_EQ(ReadFile(blocker), "in the way");
}

// Sets and restores the variables behind the default location.
class EnvironmentGuard {
public:
    // Copies each value, because the pointer from getenv may not survive a later change to the
    // environment. An unset variable is kept as nullopt, apart from one set to an empty string.
    EnvironmentGuard() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved.push_back(value == nullptr ? std::nullopt : std::optional<std::string>(value));
        }
    }
    // Matches saved to kNames by index and unsets what was unset before. Being a destructor, it
    // also runs when an ASSERT leaves the test early.
    ~EnvironmentGuard() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            Set(kNames[i], saved[i] ? saved[i]->c_str() : nullptr);
        }
    }
    // A copy would restore the same variables a second time, at the end of its own life.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    // Null unsets the variable.
    static void Set(const char* name, const char* value) {
#if !defined(_WIN32)
        if (value == nullptr) {
            unsetenv(name);
        } else {
            // The last argument asks setenv to overwrite an existing value.
            setenv(name, value, 1);
        }
#else
        // On Windows an empty value removes the variable, so empty and unset are the same there.
        _putenv_s(name, value == nullptr ? "" : value);
#endif
    }

    // A test may change only these variables under a guard, since no others are restored.
    static constexpr const char* kNames[] = {"VIBREL_REGISTRY", "XDG_CONFIG_HOME", "HOME"};

private:
    std::vector<std::optional<std::string>> saved;
};

// VIBREL_REGISTRY is taken whole as the file's path, while the other two are base folders that get
// vibrel/registry.ini added. An empty value counts as unset, and a relative XDG_CONFIG_HOME is
// passed over for .config under HOME. With none of the three set, the result is an empty path.
TEST(DefaultRegistryFileTest, FollowsTheEnvironment) {
    const struct {
        const char* vibrel;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/chosen/reg.ini", "/xdg", "/home/u", "/chosen/reg.ini"},
        {"", "/xdg", "/home/u", "/xdg/vibrel/registry.ini"},
        {nullptr, "/xdg", "/home/u", "/xdg/vibrel/registry.ini"},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.config/vibrel/registry.ini"},
        {nullptr, "", "/home/u", "/home/u/.config/vibrel/registry.ini"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/vibrel/registry.ini"},
        {nullptr, nullptr, nullptr, ""},
    };
    const EnvironmentGuard guard;
    for (const auto& c : cases) {
        EnvironmentGuard::Set("VIBREL_REGISTRY", c.vibrel);
        EnvironmentGuard::Set("XDG_CONFIG_HOME", c.xdg);
        EnvironmentGuard::Set("HOME", c.home);
        EXPECT_EQ(simhost::DefaultRegistryFile(), fs::path(c.expected))
            << "VIBREL_REGISTRY=" << (c.vibrel ? c.vibrel : "(unset)")
            << " XDG_CONFIG_HOME=" << (c.xdg ? c.xdg : "(unset)")
            << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

TEST_F(RegistryTest, AnEmptyLocationMeansTheDefaultFile) {
    const EnvironmentGuard guard;
    const fs::path chosen = folder / "from-env" / "registry.ini";
    // Set before the empty path is passed, so that the default is worked out from this value. The
    // from-env folder does not exist yet; the save creates it.
    EnvironmentGuard::Set("VIBREL_REGISTRY", chosen.c_str());
    simhost::SetRegistryFile({});
    EXPECT_EQ(simhost::GetRegistryFile(), chosen);
    ASSERT_EQ(SetInt("S", "k", 1), 1);
    EXPECT_EQ(ReadFile(chosen), "[S]\nk = int 1\n");
}

// With no path to save to, Set returns 0 and reports once, but the value can still be read in this
// session.
TEST_F(RegistryTest, WithNoLocationAtAllValuesStayInMemory) {
    const EnvironmentGuard guard;
    for (const char* name : EnvironmentGuard::kNames)
        EnvironmentGuard::Set(name, nullptr);
    simhost::SetRegistryFile({});
    EXPECT_EQ(SetInt("S", "k", 1), 0);
    EXPECT_EQ(GetInt("S", "k", 0), 1);
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
