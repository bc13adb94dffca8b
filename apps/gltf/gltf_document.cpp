// The glTF JSON parsed once, within limits checked while it is built: its
// nesting, its number of nodes and the memory its parsed form takes. A file
// past any of them stops the parser at once, so that a huge model is told
// before it has taken the machine's memory.
#include <algorithm>
#include <string_view>

#include "apps/gltf/gltf_internal.h"
#include "apps/gltf/gltf_reading.h"

namespace vibrel::gltf::internal {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Deeper JSON would only serve to exhaust whatever walks it by recursion.
constexpr std::size_t kMaxJsonDepth = 512;
// The depth at which the parser reports the nodes list's members.
constexpr int kNodeDepth = 2;
constexpr int kMemberDepth = 1;

// Estimates of what a parsed value takes: its slot in the list or member of
// the object holding it (a tree node's worth, for members), and for a
// container its own block; longer strings add their characters.
constexpr std::uint64_t kValueBytes = 32;
constexpr std::uint64_t kMemberBytes = 80;
constexpr std::uint64_t kContainerBytes = 64;
constexpr std::size_t kShortString = 15;  // held inside the value

// Why the parser was stopped; told once it is back.
struct Stopped {
    enum class Why { Depth, Nodes, Memory } why;
    std::uint64_t figure = 0;
};

std::uint64_t TextBytes(std::size_t length) {
    return length > kShortString ? length + 1 : 0;
}

// Counts as the parser goes; throws Stopped past a limit.
class Watch {
public:
    Watch(std::size_t maxNodes, std::uint64_t memoryLeft)
        : maxNodes_(maxNodes), memoryLeft_(memoryLeft) {}

    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        using Event = json::parse_event_t;
        std::uint64_t bytes = kValueBytes;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                if (static_cast<std::size_t>(depth) >= kMaxJsonDepth)
                    throw Stopped{Stopped::Why::Depth, kMaxJsonDepth};
                CountNode(depth);
                bytes += kContainerBytes;
                break;
            case Event::key:
                if (depth == kMemberDepth)
                    inNodes_ = parsed.is_string() && parsed.get_ref<const std::string&>() == "nodes";
                bytes = kMemberBytes + TextBytes(parsed.get_ref<const std::string&>().size());
                break;
            case Event::value:
                CountNode(depth);
                if (parsed.is_string())
                    bytes += TextBytes(parsed.get_ref<const std::string&>().size());
                break;
            case Event::object_end:
            case Event::array_end:
                return true;
        }
        used_ += bytes;
        if (used_ > memoryLeft_)
            throw Stopped{Stopped::Why::Memory, used_};
        return true;
    }
    std::uint64_t Used() const { return used_; }

private:
    void CountNode(int depth) {
        if (inNodes_ && depth == kNodeDepth && ++nodes_ > maxNodes_)
            throw Stopped{Stopped::Why::Nodes, nodes_};
    }

    std::size_t maxNodes_;
    std::uint64_t memoryLeft_;
    std::uint64_t used_ = 0;
    std::size_t nodes_ = 0;
    bool inNodes_ = false;
};

bool IsVersion2(const std::string& version) {
    constexpr std::string_view kMajor = "2.";
    if (!version.starts_with(kMajor) || version.size() == kMajor.size())
        return false;
    return std::all_of(version.begin() + static_cast<std::ptrdiff_t>(kMajor.size()), version.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

void CheckAsset(const fs::path& path, const json& document) {
    if (!document.is_object())
        Fail(path, "not a glTF file: its JSON is not an object");
    const auto asset = document.find("asset");
    if (asset == document.end() || !asset->is_object())
        Fail(path, "not a glTF file: it has no \"asset\"");
    const auto version = asset->find("version");
    if (version == asset->end() || !version->is_string())
        Fail(path, "not a glTF file: its asset has no version");
    if (!IsVersion2(version->get_ref<const std::string&>()))
        Fail(path, "not glTF 2: its asset version is " +
                       Quoted(version->get_ref<const std::string&>()));
}

}  // namespace

json ParseDocument(const fs::path& path, std::span<const unsigned char> text, std::size_t maxNodes,
                   MemoryBudget& budget) {
    Watch watch(maxNodes, budget.Left());
    json document;
    try {
        document = json::parse(text.begin(), text.end(), std::ref(watch));
    } catch (const Stopped& stop) {
        switch (stop.why) {
            case Stopped::Why::Depth:
                Fail(path, "not a glTF file: its JSON nests deeper than " +
                               std::to_string(kMaxJsonDepth) + " levels");
            case Stopped::Why::Nodes:
                Fail(path, "it has more than " + std::to_string(maxNodes) +
                               " nodes; models of at most " + std::to_string(maxNodes) +
                               " nodes are read");
            case Stopped::Why::Memory:
                budget.Refuse(budget.Used() + stop.figure, "its JSON");
        }
    } catch (const json::parse_error& e) {
        Fail(path,
             "not a glTF file: it is not JSON (error at byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception&) {
        Fail(path, "not a glTF file: its JSON holds a number out of range");
    }
    budget.Take(watch.Used(), "its JSON");
    CheckAsset(path, document);
    return document;
}

}  // namespace vibrel::gltf::internal
