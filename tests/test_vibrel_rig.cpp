// vibrel-rig as a person runs it: the rigs it writes, read back with tinygltf,
// checked by the plug-in's rig check and by the Khronos validator, and the
// options it refuses.
#include <gtest/gtest.h>

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "apps/gltf/gltf_scene.h"
#include "gltf_validator.h"
#include "rig/rig.h"
#include "rig_fixture.h"
#include "simhost/plugin/scene.h"
#include "testsupport/run_program.h"
#include "vibrel_version.h"

namespace {

namespace fs = std::filesystem;

// The tool ran with acceptable options but could not write its output file; tests keep it apart
// from a refusal so that a full run and a rejected command line can't be confused.
constexpr int kExitWriteFailed = 1;
// Returned when the options are refused before any output is touched: the tests that expect it
// also expect an existing file to keep its old content.
constexpr int kExitBadOptions = 2;
// Options are given in centimetres and glTF stores metres, so positions read from a rig are
// multiplied by this before they are compared with a Shape.
constexpr double kCentimetresPerMetre = 100.0;
constexpr int kTriangles = TINYGLTF_MODE_TRIANGLES;

// A fresh folder per test, removed with everything in it.
class TempFolder {
public:
    // mkdtemp fills in the six X characters in place, so it needs a writable buffer and the string
    // holds the real folder name afterwards. On failure path_ stays empty, which tells the
    // destructor that there is nothing to remove.
    TempFolder() {
        std::string pattern = (fs::path(::testing::TempDir()) / "vibrel-rig-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempFolder() {
        // The error_code overload keeps remove_all from throwing out of a destructor, which would
        // end the test program.
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    // The folder has one owner: a copy's destructor would delete it while the other object still
    // used it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Names only, without the folder, so that a test can compare the whole content with a literal
    // list. An empty list means that a run left nothing behind.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order; sorting makes the comparison with an expected
        // list repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

std::string ReadFile(const fs::path& file) {
    return fixture::ReadWhole(file);
}

struct RunResult {
    // Stays -1 until a run fills it in, so an untouched result can't pass for exit code 0.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `args`, without a shell; its output goes to files in `scratch`.
RunResult RunRig(const std::vector<std::string>& args, const fs::path& scratch) {
    // Callers pass the same folder for scratch and for the rig, and some compare Entries()
    // straight after the run. The captured output files must therefore be gone from scratch when
    // RunProgram returns.
    const fixture::ProgramResult r = fixture::RunProgram(VIBREL_RIG_PATH, args, scratch);
    return {r.status, r.out, r.err};
}

// The tool's options for a rig written to `out`.
struct Shape {
    // Doubles as the test's name suffix, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* name;
    int springs;
    // Bones per spring including both ends, so there are segments - 1 gaps between them and the
    // value must be at least 2.
    int segments;
    double heightCm;
    double spacingCm;
    // Adds one coil node per spring to the rig, which changes the expected node count.
    bool mesh;
    // Compared exactly as a float: a height of 50 cm gives 25 x 0.95 = 23.75, and 10 cm gives
    // 4.75.
    float maximumDeflection;  // 95 % of half the height, as the dialog shows it
};

// std::to_string prints doubles with six decimals, so 40 is passed as "40.000000". A height or
// spacing that needs more decimals would reach the tool rounded and no longer match the Shape it
// is checked against.
std::vector<std::string> Options(const Shape& s, const fs::path& out) {
    std::vector<std::string> args = {"--springs",  std::to_string(s.springs),
                                     "--segments", std::to_string(s.segments),
                                     "--height",   std::to_string(s.heightCm),
                                     "--spacing",  std::to_string(s.spacingCm),
                                     "-o",         out.string()};
    // A flag without a value, which is why it stands outside the list of pairs.
    if (s.mesh)
        args.push_back("--mesh");
    return args;
}

// The extension decides between the binary and the text loader. A failed load is recorded with
// EXPECT, since ASSERT can't be used in a function that returns a value; the caller then goes on
// with whatever model was read.
tinygltf::Model Load(const fs::path& file) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err;
    std::string warn;
    const bool ok = file.extension() == ".glb"
                        ? loader.LoadBinaryFromFile(&model, &err, &warn, file.string())
                        : loader.LoadASCIIFromFile(&model, &err, &warn, file.string());
    EXPECT_TRUE(ok) << err;
    // A warning counts as a failure too, so a rig has to load without any remark from tinygltf.
    EXPECT_EQ(warn, "");
    return model;
}

void ExpectValid(const fs::path& file) {
    fixture::ExpectValidGltf(file, false);
}

// Returns the first node with this name. A miss records a failure and gives -1, which is not a
// usable index, so tests that go on to index with the result assert on it first where a missing
// node is likely to matter.
int FindNode(const tinygltf::Model& m, const std::string& name) {
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].name == name)
            return static_cast<int>(i);
    ADD_FAILURE() << "no node " << name;
    return -1;
}

// Keeps the order of the children array, so a comparison with a literal list checks the order of
// the bones as well as their names.
std::vector<std::string> ChildNames(const tinygltf::Model& m, int node) {
    std::vector<std::string> names;
    for (int c : m.nodes[static_cast<std::size_t>(node)].children)
        names.push_back(m.nodes[static_cast<std::size_t>(c)].name);
    return names;
}

// glTF links nodes from parent to child only. This inverts the links once so that WorldMetres can
// walk upwards; a node that no other node lists as a child keeps -1 and is a root.
std::vector<int> Parents(const tinygltf::Model& m) {
    std::vector<int> parent(m.nodes.size(), -1);
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        for (int c : m.nodes[i].children)
            parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
    return parent;
}

// Rest world position in metres; nodes carry translations only.
std::vector<double> WorldMetres(const tinygltf::Model& m, const std::vector<int>& parent,
                                int node) {
    // Walks from the node to its root and adds up the translations. With --spacing 20 and --height
    // 40, FS_0002_1 gives (0, 0.2, 0) + (0, 0, 0) + (-0.1, 0, 0) = (-0.1, 0.2, 0). A rotation or
    // scale on any ancestor would make this sum wrong.
    std::vector<double> p = {0, 0, 0};
    for (int n = node; n >= 0; n = parent[static_cast<std::size_t>(n)]) {
        const std::vector<double>& t = m.nodes[static_cast<std::size_t>(n)].translation;
        // tinygltf leaves the vector empty when a node has no translation; looping over its own
        // size makes such a node count as zero.
        for (std::size_t a = 0; a < t.size(); ++a)
            p[a] += t[a];
    }
    return p;
}

// The segment number is padded to four digits and the spring number is not: k = 7, n = 3 gives
// "FS_0007_3". Four digits match the tool's limit of 9999 segments.
std::string SegmentName(int k, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "FS_%04d_%d", k, n);
    return name;
}

template <class T>
std::vector<T> ReadAccessor(const tinygltf::Model& m, int index, int componentType,
                            int components) {
    // T must be the C++ type that matches componentType, because the bytes are copied as they are.
    // The type checks only record a failure and don't stop the read.
    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    EXPECT_EQ(a.componentType, componentType);
    EXPECT_EQ(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)), components);
    const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    // A stride of 0 means that the elements follow each other without gaps, which the single
    // memcpy below relies on.
    EXPECT_EQ(v.byteStride, 0u) << "tightly packed";
    const std::vector<unsigned char>& data = m.buffers[static_cast<std::size_t>(v.buffer)].data;
    std::vector<T> out(a.count * static_cast<std::size_t>(components));
    // The accessor's offset counts from the start of its view, and the view's from the start of
    // the buffer, so both are added.
    const std::size_t begin = v.byteOffset + a.byteOffset;
    const std::size_t size = out.size() * sizeof(T);
    // Checked before the copy, so a bad accessor becomes a test failure instead of a read past the
    // buffer. The empty result then shows up in the callers' size checks.
    if (begin + size > data.size() || size > v.byteLength) {
        ADD_FAILURE() << "accessor " << index << " outside its buffer";
        return {};
    }
    std::memcpy(out.data(), data.data() + begin, size);
    return out;
}

// GoogleTest finds this through the namespace of Shape, so the two must stay together. Without it
// a failing parameter would be printed as raw bytes.
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

// ---------------------------------------------------------------------------
// One small rig, every value to the bit.

TEST(VibrelRig, SmallRigHasTheNamedBonesAtTheirPlaces) {
    TempFolder dir;
    const fs::path out = dir / "rig.gltf";
    // The path `out` converts implicitly to std::string in this list, which works because POSIX
    // paths are stored as narrow strings.
    const RunResult r = RunRig(
        {"--springs", "2", "--segments", "3", "--height", "40", "--spacing", "20", "-o", out},
        dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ExpectValid(out);

    const tinygltf::Model m = Load(out);
    // Two springs of seven nodes: a master, two attach bones, a dummy and three segments.
    ASSERT_EQ(m.nodes.size(), 14u);
    EXPECT_TRUE(m.meshes.empty());
    EXPECT_TRUE(m.skins.empty());
    // Without --mesh and without a lift there is nothing to store in binary form, so the file must
    // not carry even an empty buffer.
    EXPECT_TRUE(m.buffers.empty());
    ASSERT_EQ(m.scenes.size(), 1u);
    EXPECT_EQ(m.defaultScene, 0);
    // The scene lists just the masters as roots, in spring order; the other bones hang below them.
    EXPECT_EQ(m.scenes[0].nodes,
              (std::vector<int>{FindNode(m, "FMaster_1"), FindNode(m, "FMaster_2")}));

    using Translation = std::vector<double>;
    // Local translations in metres. 20 cm between two springs puts the masters at -0.1 and 0.1,
    // and 40 cm over two gaps puts the segments at 0, 0.2 and 0.4. The comparison is exact, so the
    // decimals in the file must parse to the same doubles as these literals.
    const std::map<std::string, Translation> expected = {
        {"FMaster_1", {-0.1, 0, 0}}, {"FMaster_2", {0.1, 0, 0}},   {"FAttach_u_1", {0, 0, 0}},
        {"FAttach_u_2", {0, 0, 0}},  {"FAttach_o_1", {0, 0.4, 0}}, {"FAttach_o_2", {0, 0.4, 0}},
        {"FSDummy_1", {0, 0, 0}},    {"FSDummy_2", {0, 0, 0}},     {"FS_0001_1", {0, 0, 0}},
        {"FS_0002_1", {0, 0.2, 0}},  {"FS_0003_1", {0, 0.4, 0}},   {"FS_0001_2", {0, 0, 0}},
        {"FS_0002_2", {0, 0.2, 0}},  {"FS_0003_2", {0, 0.4, 0}}};
    for (const tinygltf::Node& node : m.nodes) {
        SCOPED_TRACE(node.name);
        // Stops at an unexpected name, since at() below would throw on it.
        ASSERT_TRUE(expected.count(node.name));
        // Bones at zero must still have an explicit translation: a node without one would read
        // back as an empty vector and differ from {0, 0, 0}.
        EXPECT_EQ(node.translation, expected.at(node.name));
        EXPECT_TRUE(node.rotation.empty());
        EXPECT_TRUE(node.scale.empty());
        EXPECT_TRUE(node.matrix.empty());
        // -1 is tinygltf's value for a node without a mesh.
        EXPECT_EQ(node.mesh, -1);
    }
    for (const char* n : {"1", "2"}) {
        const std::string s = std::string("_") + n;
        // The order counts here: lower attach bone, upper attach bone, then the dummy that carries
        // the segments.
        EXPECT_EQ(ChildNames(m, FindNode(m, "FMaster" + s)),
                  (std::vector<std::string>{"FAttach_u" + s, "FAttach_o" + s, "FSDummy" + s}));
        EXPECT_EQ(ChildNames(m, FindNode(m, "FSDummy" + s)),
                  (std::vector<std::string>{"FS_0001" + s, "FS_0002" + s, "FS_0003" + s}));
        for (const char* leaf : {"FAttach_u", "FAttach_o"})
            EXPECT_TRUE(m.nodes[static_cast<std::size_t>(FindNode(m, leaf + s))].children.empty());
    }
}

// --lift gives every master a straight lift from its rest, and --sideways
// and --across move it along x and z as it goes: a valid glTF animation that
// vibrel-host takes as the masters' motion.
TEST(VibrelRig, LiftAnimatesEveryMasterFromItsRest) {
    struct Move {
        std::vector<std::string> options;
        float y, dx, z;  // where the masters end, in metres from their rest
    };
    // The options are in centimetres, so 10 becomes 0.1 and -5 becomes -0.05. The second case has
    // no --lift, which shows that a sideways or across move alone also creates the animation and
    // leaves y at 0.
    const Move moves[] = {{{"--lift", "10"}, 0.1f, 0, 0},
                          {{"--sideways", "10", "--across", "-5"}, 0, 0.1f, -0.05f}};
    TempFolder dir;
    for (const Move& move : moves)
        for (const char* name : {"lifted.gltf", "lifted.glb"}) {
            // The second move writes to the same two names as the first, so those runs also
            // replace an existing file.
            const fs::path out = dir / name;
            // The lift time of 0.5 s is the second key time expected below, and --mesh puts the
            // animation data next to the coil data in the same file.
            std::vector<std::string> args = {
                "--springs", "2",      "--segments",  "3",   "--height", "40",        "--spacing",
                "20",        "--mesh", "--lift-time", "0.5", "-o",       out.string()};
            args.insert(args.end(), move.options.begin(), move.options.end());
            const RunResult r = RunRig(args, dir.path());
            ASSERT_EQ(r.exitCode, 0) << r.err;
            ExpectValid(out);
            const tinygltf::Model m = Load(out);
            ASSERT_EQ(m.animations.size(), 1u);
            const tinygltf::Animation& lift = m.animations[0];
            EXPECT_EQ(lift.name, "Lift");
            // One channel per master and none for other bones, in the order of the springs.
            ASSERT_EQ(lift.channels.size(), 2u);
            for (std::size_t n = 0; n < 2; ++n) {
                const tinygltf::AnimationChannel& channel = lift.channels[n];
                EXPECT_EQ(channel.target_node, FindNode(m, "FMaster_" + std::to_string(n + 1)));
                EXPECT_EQ(channel.target_path, "translation");
                const tinygltf::AnimationSampler& sampler =
                    lift.samplers[static_cast<std::size_t>(channel.sampler)];
                EXPECT_EQ(sampler.interpolation, "LINEAR");
                // Reads either kind of accessor used by a sampler: key times are one float per
                // key, translations three. It assumes float components packed without a stride.
                const auto floats = [&m](int accessor) {
                    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(accessor)];
                    const tinygltf::BufferView& v =
                        m.bufferViews[static_cast<std::size_t>(a.bufferView)];
                    const unsigned char* data =
                        m.buffers[static_cast<std::size_t>(v.buffer)].data.data() + v.byteOffset +
                        a.byteOffset;
                    std::vector<float> values(a.count * (a.type == TINYGLTF_TYPE_VEC3 ? 3 : 1));
                    std::memcpy(values.data(), data, values.size() * sizeof(float));
                    return values;
                };
                EXPECT_EQ(floats(sampler.input), (std::vector<float>{0.0f, 0.5f}));
                const float x = n == 0 ? -0.1f : 0.1f;
                // Two keys of three floats: the rest position, then the rest position plus the
                // move. For the second spring and the second move that is 0.1, 0, 0 followed by
                // 0.2, 0, -0.05. Channel values replace the node's translation, so they must
                // include the rest x and not just the offset.
                EXPECT_EQ(floats(sampler.output),
                          (std::vector<float>{x, 0, 0, x + move.dx, move.y, move.z}));
            }
        }
}

TEST(VibrelRig, HelpShowsTheOptionsAndAnExample) {
    TempFolder dir;
    // Help is asked for, not an error: it goes to standard output with exit code 0, and no
    // required option is demanded.
    const RunResult r = RunRig({"--help"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"--springs", "--segments", "--height", "--spacing", "--mesh",
                             "--output", "Example:", "vibrel-rig --springs"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << " in\n" << r.out;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST(VibrelRig, VersionNeedsNoOtherOption) {
    TempFolder dir;
    const RunResult r = RunRig({"--version"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    // The whole output is compared, including the single newline at the end.
    EXPECT_EQ(r.out, std::string("vibrel-rig ") + kVibrelVersion + "\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Rigs of several shapes: hierarchy, positions and the plug-in's rig check.

class RigShapes : public fixture::HostTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(RigShapes, ReadsBackAsTheRigItWasAskedFor) {
    const Shape& s = GetParam();
    TempFolder dir;
    const fs::path out = dir / "rig.gltf";
    // Writes the text format, while the rig check below uses .glb, so the shapes cover both
    // formats.
    const RunResult r = RunRig(Options(s, out), dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectValid(out);
    const tinygltf::Model m = Load(out);
    const std::vector<int> parent = Parents(m);

    // Four fixed bones per spring plus its segments, and one coil node per spring when a mesh is
    // asked for. Example3 gives 3 x (4 + 6) + 3 = 33 nodes.
    const std::size_t rigNodes =
        static_cast<std::size_t>(s.springs) * (4u + static_cast<std::size_t>(s.segments));
    EXPECT_EQ(m.nodes.size(), rigNodes + (s.mesh ? static_cast<std::size_t>(s.springs) : 0u));
    double previousX = 0;
    for (int n = 1; n <= s.springs; ++n) {
        SCOPED_TRACE(n);
        const std::string suffix = "_" + std::to_string(n);
        const int master = FindNode(m, "FMaster" + suffix);
        const int dummy = FindNode(m, "FSDummy" + suffix);
        // A missing node is -1, and both numbers are used as indices further down.
        ASSERT_GE(master, 0);
        ASSERT_GE(dummy, 0);
        EXPECT_EQ(parent[static_cast<std::size_t>(master)], -1);
        const std::vector<double> lower = WorldMetres(m, parent, FindNode(m, "FAttach_u" + suffix));
        const std::vector<double> upper = WorldMetres(m, parent, FindNode(m, "FAttach_o" + suffix));
        const std::vector<double> base = WorldMetres(m, parent, master);
        // Exact, because the lower attach bone sits at zero below its master and adds nothing to
        // the sum.
        EXPECT_EQ(lower, base);
        // The subtraction and the change of unit round a little, hence a tolerance instead of
        // equality.
        EXPECT_NEAR((upper[1] - lower[1]) * kCentimetresPerMetre, s.heightCm, 1e-9);

        // Springs stand side by side along x, evenly spaced and centred on 0.
        const double centred = (n - (s.springs + 1) / 2.0) * s.spacingCm;
        EXPECT_NEAR(base[0] * kCentimetresPerMetre, centred, 1e-9);
        // The first spring has no neighbour to measure from. With a spacing of 0, as in
        // ManySprings, the difference is 0 and the springs share one place.
        if (n > 1) {
            EXPECT_NEAR((base[0] - previousX) * kCentimetresPerMetre, s.spacingCm, 1e-9);
        }
        previousX = base[0];

        // Segments from the lower attach bone to the upper one, evenly spaced.
        std::vector<std::string> names;
        for (int k = 1; k <= s.segments; ++k)
            names.push_back(SegmentName(k, n));
        // ASSERT, because front() and back() below need a list that isn't empty. It also fixes the
        // order, so neighbours in the list are neighbours along the spring.
        ASSERT_EQ(ChildNames(m, dummy), names);
        const std::vector<int>& segments = m.nodes[static_cast<std::size_t>(dummy)].children;
        EXPECT_EQ(WorldMetres(m, parent, segments.front()), lower);
        // Equal to the bit: the last segment must be placed at the full height itself, since
        // adding up rounded gaps could end slightly beside the upper attach bone.
        EXPECT_EQ(WorldMetres(m, parent, segments.back()), upper);
        // There is one gap fewer than there are segments: 50 cm with 6 segments gives 10 cm.
        const double gapCm = s.heightCm / (s.segments - 1);
        for (std::size_t k = 1; k < segments.size(); ++k) {
            const std::vector<double> a = WorldMetres(m, parent, segments[k - 1]);
            const std::vector<double> b = WorldMetres(m, parent, segments[k]);
            EXPECT_NEAR((b[1] - a[1]) * kCentimetresPerMetre, gapCm, 1e-9);
            EXPECT_EQ(b[0], a[0]);
            EXPECT_EQ(b[2], 0.0);
        }
    }
}

TEST_P(RigShapes, PassesThePluginsRigCheck) {
    const Shape& s = GetParam();
    TempFolder dir;
    const fs::path out = dir / "rig.glb";
    const RunResult r = RunRig(Options(s, out), dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectValid(out);
    // Read as the host reads it: every node a bone, pivots in centimetres.
    simhost::Model& model = NewModel();
    vibrel::gltf::ImportModel(out, model);
    // Coil nodes count as bones here too, so a rig with meshes has to pass the check with these
    // extra nodes present.
    EXPECT_EQ(model.Bones().size(), Load(out).nodes.size());

    ParameterSet params;
    params.model = &model;
    // CheckRig also writes to params: multipleSprings, read next, must be set only when there is
    // more than one spring.
    EXPECT_EQ(CheckRig(&model, params), 1);
    EXPECT_EQ(params.multipleSprings, s.springs > 1 ? 1 : 0);
    int springs = 0;
    ForEachSpring(&model, [&](HBone* master, const std::string& name) {
        // Counted before the ASSERT below, which leaves only this callback and not the test, so
        // the total stays right even when a spring is incomplete.
        ++springs;
        const SpringBones bones = FindSpringBones(&model, name.c_str());
        ASSERT_TRUE(bones.Complete()) << name;
        EXPECT_EQ(CountSegments(bones.dummy), s.segments) << name;
        float deflection = 0;
        EXPECT_EQ(ComputeMaximumDeflection(&model, master, deflection), 1);
        // Exact float equality: the result must be the very value listed in the Shape, not one
        // close to it.
        EXPECT_EQ(deflection, s.maximumDeflection) << name;
    });
    EXPECT_EQ(springs, s.springs);
}

// The three committed examples among them, and the name limits.
INSTANTIATE_TEST_SUITE_P(
    VibrelRig, RigShapes,
    ::testing::Values(Shape{"OneSpringTwoSegments", 1, 2, 10, 30, false, 4.75f},
                      Shape{"Example1", 1, 5, 50, 30, true, 23.75f},
                      Shape{"Example3", 3, 6, 50, 30, true, 23.75f},
                      Shape{"Example12", 12, 8, 40, 25, true, 19.0f},
                      Shape{"FourDigitSegments", 1, 9999, 40, 30, false, 19.0f},
                      Shape{"ManySprings", 100, 2, 40, 0, false, 19.0f}),
    [](const ::testing::TestParamInfo<Shape>& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------------------
// The coil.

struct Coil {
    // Flat arrays as stored in the file: vertex v has its position at v * 3, and the normals are
    // laid out the same way.
    std::vector<float> positions;
    std::vector<float> normals;
    // Four per vertex. The numbers index the skin's joint list, not the model's nodes, so they
    // must go through skin.joints to find a bone.
    std::vector<std::uint16_t> joints;
    std::vector<float> weights;
    // Three per triangle, each a vertex number.
    std::vector<std::uint32_t> indices;
    // Sixteen floats per joint, column by column, in the order of the skin's joint list.
    std::vector<float> inverseBind;
};

// Reads the first primitive only. The at() calls throw when the primitive or an attribute is
// missing, which GoogleTest reports as a failure of the test. Component types are fixed: 16-bit
// joints and 32-bit indices, whatever the size of the coil.
Coil ReadCoil(const tinygltf::Model& m, const tinygltf::Node& node) {
    Coil c;
    const tinygltf::Primitive& p = m.meshes[static_cast<std::size_t>(node.mesh)].primitives.at(0);
    EXPECT_EQ(p.mode, kTriangles);
    EXPECT_GE(p.material, 0);
    c.positions =
        ReadAccessor<float>(m, p.attributes.at("POSITION"), TINYGLTF_COMPONENT_TYPE_FLOAT, 3);
    c.normals = ReadAccessor<float>(m, p.attributes.at("NORMAL"), TINYGLTF_COMPONENT_TYPE_FLOAT, 3);
    c.joints = ReadAccessor<std::uint16_t>(m, p.attributes.at("JOINTS_0"),
                                           TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 4);
    c.weights =
        ReadAccessor<float>(m, p.attributes.at("WEIGHTS_0"), TINYGLTF_COMPONENT_TYPE_FLOAT, 4);
    c.indices = ReadAccessor<std::uint32_t>(m, p.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, 1);
    const tinygltf::Skin& skin = m.skins[static_cast<std::size_t>(node.skin)];
    c.inverseBind =
        ReadAccessor<float>(m, skin.inverseBindMatrices, TINYGLTF_COMPONENT_TYPE_FLOAT, 16);
    return c;
}

TEST(VibrelRig, CoilIsSkinnedToItsSpringsSegments) {
    // These constants repeat the values in the command line below and must be changed together
    // with them. --spacing is left out, so the springs' x is read from the rig instead of being
    // assumed.
    constexpr int kSprings = 2;
    constexpr int kSegments = 4;
    constexpr double kHeightM = 0.5;
    TempFolder dir;
    const fs::path out = dir / "coil.gltf";
    const RunResult r = RunRig(
        {"--springs", "2", "--segments", "4", "--height", "50", "--mesh", "-o", out}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectValid(out);
    const tinygltf::Model m = Load(out);
    const std::vector<int> parent = Parents(m);
    ASSERT_EQ(m.skins.size(), static_cast<std::size_t>(kSprings));
    ASSERT_EQ(m.meshes.size(), static_cast<std::size_t>(kSprings));
    // The coils share one material however many springs there are.
    ASSERT_EQ(m.materials.size(), 1u);

    for (int n = 1; n <= kSprings; ++n) {
        SCOPED_TRACE(n);
        const std::string suffix = "_" + std::to_string(n);
        const int index = FindNode(m, "Coil" + suffix);
        ASSERT_GE(index, 0);
        const tinygltf::Node& node = m.nodes[static_cast<std::size_t>(index)];
        // A root without a transform of its own, as a skinned mesh asks.
        EXPECT_EQ(parent[static_cast<std::size_t>(index)], -1);
        EXPECT_NE(std::find(m.scenes[0].nodes.begin(), m.scenes[0].nodes.end(), index),
                  m.scenes[0].nodes.end());
        EXPECT_TRUE(node.translation.empty() && node.rotation.empty() && node.scale.empty() &&
                    node.matrix.empty());
        ASSERT_GE(node.mesh, 0);
        ASSERT_GE(node.skin, 0);

        const tinygltf::Skin& skin = m.skins[static_cast<std::size_t>(node.skin)];
        const int dummy = FindNode(m, "FSDummy" + suffix);
        // Same nodes in the same order, so joint number k is the spring's segment k + 1. The
        // neighbour check and the blended heights below depend on this order.
        EXPECT_EQ(skin.joints, m.nodes[static_cast<std::size_t>(dummy)].children);
        const Coil c = ReadCoil(m, node);
        const std::size_t vertices = c.positions.size() / 3;
        ASSERT_GT(vertices, 0u);
        ASSERT_EQ(c.weights.size(), vertices * 4);
        ASSERT_EQ(c.normals.size(), vertices * 3);
        // One matrix for each segment; the loop below takes pointers into this array, so a short
        // one has to stop the test here.
        ASSERT_EQ(c.inverseBind.size(), static_cast<std::size_t>(kSegments) * 16);

        // Each bind matrix undoes its segment's rest world position.
        std::vector<std::vector<double>> jointWorld;
        for (std::size_t k = 0; k < skin.joints.size(); ++k) {
            jointWorld.push_back(WorldMetres(m, parent, skin.joints[k]));
            // The matrix is stored by columns: elements 0 to 11 are the three axis columns, and 12
            // to 14 the translation. The four joints stand at y = 0, 0.1667, 0.3333 and 0.5, so
            // element 13 runs from 0 to -0.5.
            const float* ibm = &c.inverseBind[k * 16];
            const std::vector<float> identity3 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
            EXPECT_EQ(std::vector<float>(ibm, ibm + 12), identity3);
            for (std::size_t a = 0; a < 3; ++a)
                EXPECT_FLOAT_EQ(ibm[12 + a], static_cast<float>(-jointWorld[k][a]));
            EXPECT_EQ(ibm[15], 1.0f);
        }

        // POSITION's bounds are those of its data.
        const tinygltf::Accessor& pa = m.accessors[static_cast<std::size_t>(
            m.meshes[static_cast<std::size_t>(node.mesh)].primitives[0].attributes.at("POSITION"))];
        // Starts from the first vertex and not from 0, since bounds that don't include 0 would
        // otherwise come out wrong.
        for (std::size_t a = 0; a < 3; ++a) {
            float lo = c.positions[a];
            float hi = c.positions[a];
            for (std::size_t v = 0; v < vertices; ++v) {
                lo = std::min(lo, c.positions[v * 3 + a]);
                hi = std::max(hi, c.positions[v * 3 + a]);
            }
            // tinygltf gives bounds as doubles. Widening a float is exact, so equality demands
            // that the bounds in the file name the stored floats precisely.
            EXPECT_EQ(pa.minValues.at(a), static_cast<double>(lo));
            EXPECT_EQ(pa.maxValues.at(a), static_cast<double>(hi));
        }
        // The coil winds around its spring from the lower attach bone to the upper one.
        const double springX = jointWorld[0][0];
        // The middle of the bounds lies on the spring's axis only if the coil reaches equally far
        // to both sides in x and in z.
        EXPECT_NEAR((pa.minValues[0] + pa.maxValues[0]) / 2, springX, 1e-6);
        EXPECT_NEAR((pa.minValues[2] + pa.maxValues[2]) / 2, 0.0, 1e-6);
        // An inequality at both ends: the wire has a thickness and may reach past the attach
        // bones, but the coil must not stop short of them.
        EXPECT_LE(pa.minValues[1], 0.0);
        EXPECT_GE(pa.maxValues[1], kHeightM);

        // 0.5 m over three gaps is about 0.167 m, so the height check below allows about 0.033 m.
        const double gap = kHeightM / (kSegments - 1);
        for (std::size_t v = 0; v < vertices; ++v) {
            SCOPED_TRACE(v);
            const float* w = &c.weights[v * 4];
            const std::uint16_t* j = &c.joints[v * 4];
            // Exactly one, not just close: a sum that is off would scale the vertex towards or
            // away from the origin when it is skinned.
            EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 1.0f);
            EXPECT_EQ(w[2], 0.0f);
            EXPECT_EQ(w[3], 0.0f);
            EXPECT_GE(w[0], 0.0f);
            EXPECT_GE(w[1], 0.0f);
            // Checked before the joint numbers are used to look up jointWorld.
            ASSERT_LT(j[0], kSegments);
            ASSERT_LT(j[1], kSegments);
            // When the second weight is zero the vertex hangs on one segment alone and its second
            // joint number has no effect, so it isn't compared.
            if (w[1] > 0.0f) {
                EXPECT_EQ(j[1], j[0] + 1) << "two neighbouring segments";
            }
            // Weighted by height: the blend of the joints' heights is this
            // vertex's height, give or take the wire's thickness.
            double blended = 0;
            for (std::size_t i = 0; i < 4; ++i)
                blended += w[i] * jointWorld[j[i]][1];
            EXPECT_NEAR(blended, c.positions[v * 3 + 1], 0.2 * gap);
            const double length =
                std::hypot(c.normals[v * 3], c.normals[v * 3 + 1], c.normals[v * 3 + 2]);
            EXPECT_NEAR(length, 1.0, 1e-6);
        }
        // Whole triangles only, and no index beyond the last vertex.
        ASSERT_EQ(c.indices.size() % 3, 0u);
        for (std::uint32_t i : c.indices)
            ASSERT_LT(i, vertices);
    }
}

// Skinning the coil with the baked motion: segment j moves by j/(M-1) of the
// upper end's displacement, and the coil stretches with it.
TEST(VibrelRig, CoilStretchesWithTheSegments) {
    // These figures match the options passed below; kStretchM is how far the upper end is pulled
    // up in this test and is unknown to the tool.
    constexpr int kSegments = 5;
    constexpr double kHeightM = 0.5;
    constexpr double kStretchM = 0.2;
    TempFolder dir;
    const fs::path out = dir / "coil.glb";
    const RunResult r = RunRig(
        {"--springs", "1", "--segments", "5", "--height", "50", "--mesh", "-o", out}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const tinygltf::Model m = Load(out);
    const tinygltf::Node& node = m.nodes[static_cast<std::size_t>(FindNode(m, "Coil_1"))];
    const Coil c = ReadCoil(m, node);
    const tinygltf::Skin& skin = m.skins[static_cast<std::size_t>(node.skin)];
    const std::vector<int> parent = Parents(m);

    // The wire's thickness is well under a fifth of the gap between segments.
    const double wireBound = kHeightM / (kSegments - 1) * 0.2;
    for (std::size_t v = 0; v < c.positions.size() / 3; ++v) {
        // Linear blend skinning by hand: the vertex is moved by each of its four joints, and the
        // results are added up by weight.
        double moved[3] = {0, 0, 0};
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t k = c.joints[v * 4 + i];
            std::vector<double> joint = WorldMetres(m, parent, skin.joints[k]);
            // The move grows evenly along the spring: the middle joint, k = 2 of 0 to 4, rises by
            // 0.2 x 2 / 4 = 0.1 m, the lowest not at all.
            joint[1] += kStretchM * static_cast<double>(k) / (kSegments - 1);
            // joint x bind matrix x vertex, all translations.
            for (std::size_t a = 0; a < 3; ++a)
                moved[a] += c.weights[v * 4 + i] *
                            (joint[a] + c.inverseBind[k * 16 + 12 + a] + c.positions[v * 3 + a]);
        }
        const double y = c.positions[v * 3 + 1];
        // At rest a joint and its bind matrix cancel out, and the pull is along y alone, so x and
        // z must come back unchanged.
        EXPECT_NEAR(moved[0], c.positions[v * 3], 1e-6);
        EXPECT_NEAR(moved[2], c.positions[v * 3 + 2], 1e-6);
        // The rise must be in proportion to the height: a vertex at y = 0.25 rises by 0.1 m. The
        // wire bound is scaled in the same way, 0.2 x 0.025 / 0.5 = 0.01 m.
        EXPECT_NEAR(moved[1] - y, kStretchM * y / kHeightM, kStretchM * wireBound / kHeightM) << v;
    }
}

TEST(VibrelRig, BinaryAndTextFilesHoldTheSameScene) {
    TempFolder dir;
    // Both runs share these options and differ only in the output name, so any difference found
    // below comes from the file format.
    const std::vector<std::string> common = {"--springs", "3",  "--segments", "4",
                                             "--height",  "30", "--mesh"};
    for (const char* name : {"rig.gltf", "rig.glb"}) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"-o", (dir / name).string()});
        const RunResult r = RunRig(args, dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectValid(dir / name);
    }
    const tinygltf::Model text = Load(dir / "rig.gltf");
    const tinygltf::Model binary = Load(dir / "rig.glb");
    ASSERT_EQ(text.nodes.size(), binary.nodes.size());
    // Nodes are compared by position in the list, so both files must also number them alike;
    // otherwise the child indices couldn't be equal.
    for (std::size_t i = 0; i < text.nodes.size(); ++i) {
        EXPECT_EQ(text.nodes[i].name, binary.nodes[i].name);
        EXPECT_EQ(text.nodes[i].translation, binary.nodes[i].translation);
        EXPECT_EQ(text.nodes[i].children, binary.nodes[i].children);
    }
    ASSERT_EQ(text.buffers.size(), 1u);
    ASSERT_EQ(binary.buffers.size(), 1u);
    // The same bytes of geometry, not just the same amount: the format may change the packaging
    // but not the data.
    EXPECT_EQ(text.buffers[0].data, binary.buffers[0].data);
    EXPECT_EQ(text.accessors.size(), binary.accessors.size());
}

// ---------------------------------------------------------------------------
// Files: the same options give the same bytes, and a file is replaced whole.

TEST(VibrelRig, SameOptionsWriteTheSameBytes) {
    TempFolder dir;
    for (const char* ext : {".gltf", ".glb"}) {
        SCOPED_TRACE(ext);
        std::vector<std::string> contents;
        for (const char* stem : {"first", "second"}) {
            // The two runs use different file names, so the content must not depend on the name,
            // nor on the time or the order of some unordered container.
            const fs::path out = dir / (std::string(stem) + ext);
            const RunResult r = RunRig(
                {"--springs", "2", "--segments", "6", "--height", "35.5", "--mesh", "-o", out},
                dir.path());
            ASSERT_EQ(r.exitCode, 0) << r.err;
            contents.push_back(ReadFile(out));
        }
        // Without this, two empty files would count as equal.
        EXPECT_FALSE(contents[0].empty());
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing both files in full.
        EXPECT_TRUE(contents[0] == contents[1]);
    }
}

TEST(VibrelRig, ReplacesAnExistingFileAndLeavesNothingElse) {
    TempFolder dir;
    const fs::path out = dir / "rig.gltf";
    // The temporary stream is closed at the end of the statement, so the old content is on disk
    // before the tool starts.
    std::ofstream(out) << "old";
    const RunResult r =
        RunRig({"--springs", "1", "--segments", "2", "--height", "10", "-o", out}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Nothing besides the rig may remain, so a temporary file used while writing has to be gone
    // after a successful run.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"rig.gltf"});
    ExpectValid(out);
}

TEST(VibrelRig, RefusedOptionsLeaveAnExistingFileAlone) {
    TempFolder dir;
    const fs::path out = dir / "rig.gltf";
    std::ofstream(out) << "old";
    const RunResult r =
        RunRig({"--springs", "1", "--segments", "2", "--height", "0", "-o", out}, dir.path());
    EXPECT_EQ(r.exitCode, kExitBadOptions);
    // A height of 0 has to be refused before the output is opened for writing, since opening it
    // could already cut off the old content.
    EXPECT_EQ(ReadFile(out), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"rig.gltf"});
}

// A rig larger than the file size the user allows (`ulimit -f`) is refused
// with a message naming the file; the old file stays.
TEST(VibrelRig, AFileSizeLimitIsAMessageNotASignal) {
    TempFolder dir;
    const fs::path out = dir / "rig.gltf";
    std::ofstream(out) << "old";
    fixture::RunOptions options;
    // Far less than this rig needs: 12 springs with 8 segments make 156 nodes with the coils,
    // before any geometry. POSIX systems send SIGXFSZ to a process that writes past the limit,
    // which ends it by default; only if the signal is ignored or handled does the write fail with
    // EFBIG.
    options.maxFileBytes = 4096;
    const fixture::ProgramResult r = fixture::RunProgram(
        VIBREL_RIG_PATH,
        {"--springs", "12", "--segments", "8", "--height", "100", "--mesh", "-o", out.string()},
        dir.path(), options);
    // An ordinary exit code shows that the tool survived the failed write and reported it itself.
    EXPECT_EQ(r.status, kExitWriteFailed) << r.err;
    // "File too large" is the system's text for EFBIG, so the message must carry the cause as well
    // as the file name.
    EXPECT_NE(r.err.find("rig.gltf: cannot be written (File too large)"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(out), "old");
    // A half-written temporary file has to be cleaned up on this path too.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"rig.gltf"});
}

// ---------------------------------------------------------------------------
// Refused options: exit 2, a message naming the problem, no file.

struct BadOptions {
    const char* name;
    std::vector<std::string> args;  // "OUT" stands for a file in the test's folder
    // Looked for as a part of the error output, so a short entry such as "--springs" only asks
    // that the option is named.
    const char* message;
};

// Prints the case's name in failure messages in place of the raw bytes of the struct.
void PrintTo(const BadOptions& c, std::ostream* os) {
    *os << c.name;
}

class RefusedOptions : public ::testing::TestWithParam<BadOptions> {};

TEST_P(RefusedOptions, ExitWithAMessageAndWriteNothing) {
    const BadOptions& c = GetParam();
    TempFolder dir;
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a.rfind("OUT", 0) == 0)
            a = (dir.path() / a.substr(3)).string();
    const RunResult r = RunRig(args, dir.path());
    EXPECT_EQ(r.exitCode, kExitBadOptions);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Errors belong on the error stream; a refused run prints nothing to standard output.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

std::vector<std::string> With(std::vector<std::string> changed) {
    // A complete set of acceptable options, so that a case changes only what it is about.
    // With({"--height", "0"}) gives --height 0 --segments 5 --springs 1 -o OUT/rig.gltf, in the
    // map's sorted order.
    std::map<std::string, std::string> options = {
        {"--springs", "1"}, {"--segments", "5"}, {"--height", "50"}, {"-o", "OUT/rig.gltf"}};
    std::vector<std::string> flags;
    // Reads the changes from left to right. A name followed by a value replaces or adds that
    // option, a name followed by DROP removes it, and --mesh or a last word on its own is passed
    // on without a value.
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (changed[i] == "--mesh")
            flags.push_back(changed[i]);
        else if (i + 1 < changed.size() && changed[i + 1] == "DROP")
            options.erase(changed[i++]);
        else if (i + 1 < changed.size()) {
            // An option that isn't in the base set, such as --turns, is added here and so reaches
            // the tool.
            options[changed[i]] = changed[i + 1];
            // Steps over the value, so that it isn't taken for the next option name.
            ++i;
        } else {
            flags.push_back(changed[i]);
        }
    }
    std::vector<std::string> args;
    for (const auto& [key, value] : options)
        args.insert(args.end(), {key, value});
    // Words without a value go last, where they can't come between an option and its value.
    args.insert(args.end(), flags.begin(), flags.end());
    return args;
}

// Range cases sit just outside a limit where there is one: 0 and 1000 springs, 1 and 10000
// segments. TooManyBones and TooLargeCoils use numbers that are each within range and fail only
// together: 11 x 9999 is 109989 segments, above 100000. 1e400 is beyond the largest double, about
// 1.8e308. MissingOutput drops -o, yet the message uses the long name --output.
INSTANTIATE_TEST_SUITE_P(
    VibrelRig, RefusedOptions,
    ::testing::Values(
        BadOptions{"NoSprings", With({"--springs", "0"}), "--springs must be between 1 and 999"},
        BadOptions{"TooManySprings", With({"--springs", "1000"}),
                   "--springs must be between 1 and 999"},
        BadOptions{"NegativeSprings", With({"--springs", "-3"}),
                   "--springs must be between 1 and 999"},
        BadOptions{"SpringsNotANumber", With({"--springs", "two"}), "--springs"},
        BadOptions{"SpringsNotWhole", With({"--springs", "1.5"}), "--springs"},
        BadOptions{"OneSegment", With({"--segments", "1"}),
                   "--segments must be between 2 and 9999"},
        BadOptions{"FiveDigitSegments", With({"--segments", "10000"}),
                   "--segments must be between 2 and 9999"},
        BadOptions{"ZeroHeight", With({"--height", "0"}), "--height must be"},
        BadOptions{"NegativeHeight", With({"--height", "-50"}), "--height must be"},
        BadOptions{"NaNHeight", With({"--height", "nan"}), "--height must be"},
        BadOptions{"InfiniteHeight", With({"--height", "inf"}), "--height must be"},
        BadOptions{"HeightBeyondDouble", With({"--height", "1e400"}), "--height must be"},
        BadOptions{"HeightTooLarge", With({"--height", "1e6"}), "--height must be"},
        BadOptions{"HeightNotANumber", With({"--height", "tall"}), "--height"},
        BadOptions{"NegativeSpacing", With({"--spacing", "-30"}), "--spacing must be"},
        BadOptions{"NaNSpacing", With({"--spacing", "nan"}), "--spacing must be"},
        BadOptions{"MissingHeight", With({"--height", "DROP"}), "--height is required"},
        BadOptions{"MissingOutput", With({"-o", "DROP"}), "--output is required"},
        BadOptions{"UnknownOption", With({"--turns", "3"}), "--turns"},
        BadOptions{"TooManyBones", With({"--springs", "11", "--segments", "9999"}),
                   "at most 100000"},
        BadOptions{"TooLargeCoils", With({"--springs", "2", "--segments", "5001", "--mesh"}),
                   "with --mesh"},
        BadOptions{"OtherExtension", With({"-o", "OUT/rig.obj"}), "must end in .gltf or .glb"},
        BadOptions{"NoExtension", With({"-o", "OUT/rig"}), "must end in .gltf or .glb"},
        BadOptions{"MissingFolder", With({"-o", "OUT/missing/rig.gltf"}),
                   "the output folder does not exist"},
        BadOptions{"NaNLift", With({"--lift", "nan"}), "--lift must be"},
        BadOptions{"LiftTooLarge", With({"--lift", "-1e6"}), "--lift must be"},
        BadOptions{"SidewaysTooLarge", With({"--sideways", "2e6"}), "--sideways must be"},
        BadOptions{"NaNAcross", With({"--across", "nan"}), "--across must be"},
        BadOptions{"LiftInNoTime", With({"--lift", "10", "--lift-time", "0"}),
                   "--lift-time must be a number of seconds from 0.001 to 10000"}),
    [](const ::testing::TestParamInfo<BadOptions>& c) { return std::string(c.param.name); });

TEST(VibrelRig, RefusesAFolderAsOutput) {
    TempFolder dir;
    // The folder's name ends in .gltf, so it passes the check on the extension and is refused for
    // being a folder.
    fs::create_directory(dir / "rig.gltf");
    const RunResult r =
        RunRig({"--springs", "1", "--segments", "5", "--height", "50", "-o", dir / "rig.gltf"},
               dir.path());
    EXPECT_EQ(r.exitCode, kExitBadOptions);
    EXPECT_NE(r.err.find("the output is a folder"), std::string::npos) << r.err;
    // The folder must still be there, and nothing may have been written inside it.
    EXPECT_TRUE(fs::is_empty(dir / "rig.gltf"));
}

// ---------------------------------------------------------------------------
// The committed examples.

class CommittedExamples : public fixture::HostTest,
                          public ::testing::WithParamInterface<const char*> {};

// Runs on files from the examples folder and not on fresh output, so a tighter rig check or
// validator shows up here even when the tool itself hasn't changed.
TEST_P(CommittedExamples, AreValidRigsWithCoils) {
    const fs::path file = fs::path(VIBREL_EXAMPLES_DIR) / GetParam();
    ExpectValid(file);
    const tinygltf::Model m = Load(file);
    // A skin is present only when the rig was written with coils.
    EXPECT_FALSE(m.skins.empty());
    simhost::Model& model = NewModel();
    vibrel::gltf::ImportModel(file, model);
    ParameterSet params;
    EXPECT_EQ(CheckRig(&model, params), 1);
}

INSTANTIATE_TEST_SUITE_P(VibrelRig, CommittedExamples,
                         ::testing::Values("spring-1.gltf", "spring-3.gltf", "spring-12.gltf"),
                         [](const ::testing::TestParamInfo<const char*>& c) {
                             std::string name = c.param;
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, so "spring-1.gltf" becomes "spring1gltf". The names must
                             // still differ after this.
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char ch) {
                                                           // std::isalnum is undefined for negative values,
                                                           // which a plain char can have; hence the cast.
                                                           return !std::isalnum(
                                                               static_cast<unsigned char>(ch));
                                                       }),
                                        name.end());
                             return name;
                         });

}  // namespace
