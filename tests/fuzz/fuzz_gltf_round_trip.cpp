// Fuzzes the whole way of a rig through vibrel-host's files: a small spring
// rig made from the bytes (springs, segments, heights, glTF or GLB) is
// imported, a short window is baked with parameters from the bytes, the
// scene is exported (glTF or GLB) and the output imported again. The output
// must load, with the same bones at the same pivots, and hold every key of
// the bake: one LINEAR translation channel per keyed bone, its times and
// values the keys' to the bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "apps/gltf/gltf_scene.h"
#include "dynamics/keyframes.h"
#include "dynamics/oscillation.h"
#include "dynamics/static_relation.h"
#include "rig/rig.h"
#include "simhost/plugin/session.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vibrel::gltf::SceneFile;

// The folder every run writes its output to, made once for the process and
// removed when it ends: the export replaces the output of the run before.
// In memory where the machine has it, so that the export's syncs cost
// nothing.
class WorkFolder {
public:
    WorkFolder() {
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
        std::string pattern = (base / "vibrel-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& Folder() {
    static const WorkFolder work;
    return work.Path();
}

// Each run ends with the session as it began, so that it frees what it
// took: the fuzzer looks for leaks after any run that does not.
struct SessionReset {
    SessionReset() { simhost::ResetSession(); }
    ~SessionReset() { simhost::ResetSession(); }
    SessionReset(const SessionReset&) = delete;
    SessionReset& operator=(const SessionReset&) = delete;
};

// A node as JSON text: its name, its translation (x, y, 0) in metres and
// the indices of its children.
void AppendNode(std::string& out, const std::string& name, double xMetres, double yMetres,
                const std::vector<std::size_t>& children) {
    char number[32];
    out += out.back() == '[' ? "{\"name\":\"" : ",{\"name\":\"";
    out += name + "\",\"translation\":[";
    for (const double value : {xMetres, yMetres}) {
        std::snprintf(number, sizeof number, "%.17g,", value);
        out += number;
    }
    out += "0]";
    if (!children.empty()) {
        out += ",\"children\":[";
        for (std::size_t i = 0; i < children.size(); ++i)
            out += (i > 0 ? "," : "") + std::to_string(children[i]);
        out += "]";
    }
    out += "}";
}

// The rig as vibrel-rig names it: per spring a root master with the attach
// bones and the dummy below it, and the segments below the dummy. Written
// as text straight away: a JSON tree built only to be printed would cost
// every run its allocations.
std::string RigDocument(fuzz::Input& input, int springs) {
    // The rig check asks for two segments at least; a third, between the
    // ends, shows every way of the writer as well as many would.
    const int segments = 2 + static_cast<int>(input.Below(2));
    const double lower = static_cast<double>(input.Below(100)) / 100.0;
    const double length = 0.05 + static_cast<double>(input.Below(200)) / 100.0;
    std::string nodes = "[";
    std::string roots = "[";
    std::size_t count = 0;
    for (int n = 1; n <= springs; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        const std::size_t master = count;
        roots += (n > 1 ? "," : "") + std::to_string(master);
        AppendNode(nodes, "FMaster" + suffix, 0.3 * n, 0, {master + 1, master + 2, master + 3});
        AppendNode(nodes, "FAttach_u" + suffix, 0, lower, {});
        AppendNode(nodes, "FAttach_o" + suffix, 0, lower + length, {});
        std::vector<std::size_t> segmentNodes;
        for (int k = 1; k <= segments; ++k)
            segmentNodes.push_back(master + 3 + static_cast<std::size_t>(k));
        AppendNode(nodes, "FSDummy" + suffix, 0, lower, segmentNodes);
        for (int k = 1; k <= segments; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "FS_%04d%s", k, suffix.c_str());
            AppendNode(nodes, name, 0, length * (k - 1) / segments, {});
        }
        count += 4 + static_cast<std::size_t>(segments);
    }
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":)" + roots +
           "]}],\"nodes\":" + nodes + "]}";
}

void AppendU32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A GLB of the document alone: header, and the JSON chunk padded with spaces.
std::vector<unsigned char> Glb(std::string text) {
    text.resize((text.size() + 3) / 4 * 4, ' ');
    std::vector<unsigned char> bytes;
    AppendU32(bytes, 0x46546C67u);  // "glTF"
    AppendU32(bytes, 2);
    AppendU32(bytes, static_cast<std::uint32_t>(12 + 8 + text.size()));
    AppendU32(bytes, static_cast<std::uint32_t>(text.size()));
    AppendU32(bytes, 0x4E4F534Au);  // "JSON"
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Bakes a short window as the dialog's OK does. False when the parameters
// are refused, as the dialog would refuse them.
bool Bake(fuzz::Input& input, simhost::Model& model, int springs, int fps) {
    ParameterSet p;
    p.framesPerSecond = fps;
    p.metricUnits = 1;
    p.model = &model;
    if (CheckRig(&model, p) != 1)
        std::abort();  // the rig above is a correct one
    p.selectedMaster =
        model.FindBone(MasterName(1 + input.Below(static_cast<unsigned>(springs))).c_str());
    p.allSpringsSame = input.Bit() ? 1 : 0;
    p.attachTop = input.Bit() ? 1 : 0;
    p.considerWeightDeflection = input.Bit() ? 1 : 0;
    p.massKg = 0.001 + 100 * input.Fraction();
    p.springConstant = 0.1 + 10000 * input.Fraction();
    const double critical = 2 * std::sqrt(p.massKg * p.springConstant);
    // Undamped, or at least a hundredth of critical: below that, the settle
    // time the dialog shows takes the analysis up to millions of steps, time
    // a run would spend on nothing the files carry.
    constexpr double kLeastDamping = 0.01;
    const double damping = input.Fraction();
    p.damping = damping == 0 ? 0 : critical * (kLeastDamping + (1 - kLeastDamping) * damping);
    p.extraDeflection = static_cast<float>(input.Below(20));
    p.extraDeflectionNegative = input.Bit() ? 1 : 0;
    ApplySignedExtraDeflection(p);
    const std::int32_t frame = Time::kTicksPerSecond / fps;
    const auto begin = static_cast<std::int32_t>(input.Below(100));
    // Short inputs, whose missing bytes read as zeros, still bake a window;
    // a few frames keep each run quick and hold the keys' times and values
    // as well as many.
    const auto frames = 8 - static_cast<std::int32_t>(input.Below(8));
    p.beginTime = Time::FromTicks(begin * frame);
    p.endTime = Time::FromTicks((begin + frames) * frame);
    if (SolveStaticQuantity(p, StaticQuantity::Missing) == 0)
        return false;
    ApplySignedWeightDeflection(p);
    if (AnalyseOscillation(p, true) != OscillationStatus::Ok)
        return false;
    HProgressBar* progressBar = nullptr;
    GenerateKeyframes(p, progressBar);
    return true;
}

// The floats of accessor `index` of an imported scene.
std::vector<float> AccessorFloats(const SceneFile& scene, std::size_t index) {
    const json& accessor = scene.document.at("accessors").at(index);
    const json& view =
        scene.document.at("bufferViews").at(accessor.at("bufferView").get<std::size_t>());
    const auto& buffer = scene.buffers.at(view.at("buffer").get<std::size_t>());
    const std::size_t components = accessor.at("type") == "VEC3" ? 3 : 1;
    std::vector<float> values(accessor.at("count").get<std::size_t>() * components);
    const std::size_t start =
        view.value("byteOffset", std::size_t{0}) + accessor.value("byteOffset", std::size_t{0});
    if (accessor.at("componentType") != 5126 || start > buffer.size() ||
        values.size() * sizeof(float) > buffer.size() - start)
        std::abort();
    std::memcpy(values.data(), buffer.data() + start, values.size() * sizeof(float));
    return values;
}

float Sample(float restMetres, float keyCentimetres) {
    return static_cast<float>(static_cast<double>(restMetres) +
                              static_cast<double>(keyCentimetres) / 100.0);
}

// The output, imported again, holds exactly the keys of `model`.
void CheckKeys(const SceneFile& input, const simhost::Model& model, const SceneFile& output) {
    std::set<std::size_t> keyed;
    for (std::size_t node = 0; node < input.boneOfNode.size(); ++node)
        if (input.boneOfNode[node]->Translate().KeyCount() > 0)
            keyed.insert(node);
    const json& document = output.document;
    if (keyed.empty()) {
        if (document.contains("animations"))
            std::abort();
        return;
    }
    const json& animation = document.at("animations").at(0);
    std::set<std::size_t> animated;
    for (const json& channel : animation.at("channels")) {
        const auto node = channel.at("target").at("node").get<std::size_t>();
        const json& sampler = animation.at("samplers").at(channel.at("sampler").get<std::size_t>());
        if (channel.at("target").at("path") != "translation" ||
            sampler.at("interpolation") != "LINEAR" || !animated.insert(node).second)
            std::abort();
        const std::vector<float> times =
            AccessorFloats(output, sampler.at("input").get<std::size_t>());
        const std::vector<float> values =
            AccessorFloats(output, sampler.at("output").get<std::size_t>());
        const simhost::VectorChannel& keys = input.boneOfNode.at(node)->Translate();
        if (times.size() != keys.KeyCount() || values.size() != 3 * times.size())
            std::abort();
        const Vector rest = input.restTranslation.at(node);
        std::size_t i = 0;
        keys.ForEachKey([&](const simhost::Key& key) {
            if (times[i] != static_cast<float>(key.tick / double{Time::kTicksPerSecond}) ||
                values[3 * i] != Sample(rest.x, key.x) ||
                values[3 * i + 1] != Sample(rest.y, key.y) ||
                values[3 * i + 2] != Sample(rest.z, key.z))
                std::abort();
            ++i;
        });
    }
    if (animated != keyed || model.Bones().size() != input.boneOfNode.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // Two springs show all that several do (one selected, all the same).
    const int springs = 1 + static_cast<int>(input.Below(2));
    const bool glbIn = input.Bit();
    const bool glbOut = input.Bit();
    const int rates[] = {1, 12, 24, 25, 30, 50, 60, 1000};
    const int fps = rates[input.Below(8)];
    const std::string text = RigDocument(input, springs);
    const std::vector<unsigned char> bytes =
        glbIn ? Glb(text) : std::vector<unsigned char>(text.begin(), text.end());

    const SessionReset session;
    simhost::Project& project = simhost::CurrentProject();
    project.fps = static_cast<float>(fps);
    simhost::Model& model = project.AddModel("Rig");
    const fs::path& folder = Folder();
    const SceneFile scene =
        vibrel::gltf::ImportModelFromBytes(folder / (glbIn ? "rig.glb" : "rig.gltf"), bytes, model);
    if (!Bake(input, model, springs, fps))
        return 0;

    const fs::path out = folder / (glbOut ? "out.glb" : "out.gltf");
    vibrel::gltf::ExportAnimated(scene, model, out);
    simhost::Model& again = project.AddModel("Again");
    const SceneFile output = vibrel::gltf::ImportModel(out, again);
    if (again.Bones().size() != model.Bones().size())
        std::abort();
    for (std::size_t i = 0; i < model.Bones().size(); ++i)
        if (again.Bones()[i]->Name() != model.Bones()[i]->Name() ||
            !(again.Bones()[i]->Pivot() == model.Bones()[i]->Pivot()))
            std::abort();
    CheckKeys(scene, model, output);
    return 0;
}
