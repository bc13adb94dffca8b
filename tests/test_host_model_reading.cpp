// How vibrel-host reads a model: within a limit of nodes and within the
// run's memory (counted before anything large is read, so that a small file
// cannot make it read gigabytes and no allocation failure ends in an
// abort), buffer URIs decoded as URIs are, and files larger than 256 MiB
// read when the memory allows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "testsupport/run_program.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace host_fixture;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A document of `count` nodes that are nobody's children, written as text:
// millions of them would take a JSON tree far longer to build.
std::string ManyNodes(std::size_t count) {
    std::string text = R"({"asset":{"version":"2.0"},"nodes":[)";
    text.reserve(text.size() + count * 16);
    for (std::size_t i = 0; i < count; ++i)
        text.append(i > 0 ? ",{\"name\":\"n" : "{\"name\":\"n")
            .append(std::to_string(i))
            .append("\"}");
    return text + "]}";
}

// A one-spring rig whose buffers are the given (URI, byteLength) pairs.
std::string RigWithBuffers(const std::vector<std::pair<std::string, std::uint64_t>>& buffers) {
    json document = RigDocument(1);
    document["buffers"] = json::array();
    for (const auto& [uri, length] : buffers)
        document["buffers"].push_back({{"byteLength", length}, {"uri", uri}});
    return document.dump();
}

// A run of `model` with settings that need no dialog.
std::vector<std::string> RunOf(const fs::path& model, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"run", model.string(), "--mass", "1", "--spring-constant",
                                     "100", "--damping",    "2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

fixture::RunOptions AddressSpace(std::uint64_t bytes) {
    fixture::RunOptions options;
    options.addressSpaceBytes = bytes;
    return options;
}

class ModelReading : public VibrelHost {
public:
    // For the cases' set-ups.
    using VibrelHost::Write;
    // A file of `bytes` zeros that takes no room on the disk.
    void Sparse(const std::string& name, std::uint64_t bytes) {
        Write(name, "");
        fs::resize_file(dir / name, bytes);
    }
};

struct LimitCase {
    const char* name;
    std::function<void(ModelReading&)> setUp;  // writes rig.gltf and what it reads
    std::uint64_t addressSpace;                // fixture::kNoLimit: none
    std::string message;                       // a part of the message on stderr
};

class Limits : public ModelReading, public ::testing::WithParamInterface<LimitCase> {};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

const LimitCase kLimits[] = {
    {"OneNodeMoreThanTheLimit", [](ModelReading& t) { t.Write("rig.gltf", ManyNodes(1'000'001)); },
     fixture::kNoLimit,
     "rig.gltf: it has more than 1000000 nodes; models of at most 1000000 nodes are read"},
    {"MillionsOfNodesUnderAnAddressSpaceLimit",
     [](ModelReading& t) { t.Write("rig.gltf", ManyNodes(6'000'000)); }, 3'000'000 * 1024ull,
     "rig.gltf: it has more than 1000000 nodes"},
    {"OneFileListedTwentyTimes",
     [](ModelReading& t) {
         t.Sparse("big.bin", 30 * kMiB);
         t.Write("rig.gltf", RigWithBuffers(std::vector<std::pair<std::string, std::uint64_t>>(
                                 20, {"big.bin", 30 * kMiB})));
     },
     1 * kGiB, "rig.gltf: its buffers would need "},
    {"AHundredReferencesToA256MiBFile",
     [](ModelReading& t) {
         t.Sparse("huge.bin", 256 * kMiB);
         t.Write("rig.gltf", RigWithBuffers(std::vector<std::pair<std::string, std::uint64_t>>(
                                 100, {"huge.bin", 256 * kMiB})));
     },
     8 * kGiB, "of memory, more than the "},
    {"AJsonTreeLargerThanTheMemory",
     [](ModelReading& t) {
         json document = RigDocument(1);
         document["extras"] = "@";
         std::string text = document.dump();
         std::string lists = "[";
         for (int i = 0; i < 10'000'000; ++i)
             lists += i > 0 ? ",[]" : "[]";
         text.replace(text.find("\"@\""), 3, lists + "]");
         t.Write("rig.gltf", text);
     },
     1 * kGiB, "rig.gltf: its JSON would need "},
};

TEST_P(Limits, RefuseWithAMessageAndStatus2) {
    const LimitCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (c.addressSpace != fixture::kNoLimit)
        GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
    c.setUp(*this);
    const fixture::ProgramResult result =
        Host(WithOutputs(RunOf(dir / "rig.gltf")), AddressSpace(c.addressSpace));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(ModelReading, Limits, ::testing::ValuesIn(kLimits),
                         [](const auto& test) { return std::string(test.param.name); });

struct UriCase {
    const char* name;
    std::string uri;
    std::string message;  // "" when the model is read
};

class Uris : public ModelReading, public ::testing::WithParamInterface<UriCase> {};

void PrintTo(const UriCase& c, std::ostream* os) {
    *os << c.name;
}

const UriCase kUris[] = {
    {"PlusIsAPlus", "a+b.bin", ""},
    {"EscapedSpace", "a%20b.bin", ""},
    {"DotDotInsideTheFolder", "sub/../buf.bin", ""},
    {"DotSegments", "./sub/./../buf.bin", ""},
    {"MalformedEscape", "buf%zz.bin",
     "rig.gltf: buffer 0 has a malformed escape \"%zz\" in its URI (\"buf%zz.bin\")"},
    {"EscapeCutOff", "buf.bin%2",
     "rig.gltf: buffer 0 has a malformed escape \"%2\" in its URI (\"buf.bin%2\")"},
    {"DotDotAboveTheFolder", "sub/../../buf.bin",
     "rig.gltf: buffer 0 refers to a file outside the model's folder (\"sub/../../buf.bin\")"},
    {"ALinkInsideTheFolder", "link.bin",
     "rig.gltf: buffer 0 refers to a file outside the model's folder (\"link.bin\")"},
};

TEST_P(Uris, AreDecodedAsUrisAndResolvedInsideTheFolder) {
    const UriCase& c = GetParam();
    // Each name holds other bytes, so that only the right file passes.
    Write("a+b.bin", "PLUS");
    Write("a b.bin", "SPACE!");
    Write("buf.bin", "BUFF");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "buf.bin", dir / "link.bin");
    const std::uint64_t length = c.name == std::string("EscapedSpace") ? 6 : 4;
    Write("rig.gltf", RigWithBuffers({{c.uri, length}}));
    const fixture::ProgramResult result = Host({"info", (dir / "rig.gltf").string()});
    if (c.message.empty()) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "vibrel-host: " + c.message + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(ModelReading, Uris, ::testing::ValuesIn(kUris),
                         [](const auto& test) { return std::string(test.param.name); });

// Its own .glb of over 256 MiB (a large buffer carried through) is read back.
TEST_F(ModelReading, FilesOver256MiBThatItWroteAreReadBack) {
    Sparse("big.bin", 300 * kMiB);
    Write("rig.gltf", RigWithBuffers({{"big.bin", 300 * kMiB}}));
    const fs::path out = dir / "big.glb";
    const fixture::ProgramResult run = Host(RunOf(dir / "rig.gltf", {"-o", out.string()}));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GT(fs::file_size(out), 256 * kMiB);
    const fixture::ProgramResult info = Host({"info", out.string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("rig check: passed"), std::string::npos) << info.out;
}

}  // namespace
