// The glTF JSON parsed once, within limits checked while it is built: its
// nesting, its number of nodes and the memory its parsed form takes. A file
// past any of them stops the parser at once, so that a huge model is told
// before it has taken the machine's memory.
#include <algorithm>
#include <string_view>
#include <vector>

#include "apps/gltf/gltf_internal.h"
#include "apps/gltf/gltf_reading.h"

namespace vibrel::gltf::internal {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Deeper JSON would only serve to exhaust whatever walks it by recursion.
constexpr std::size_t kMaxJsonDepth = 512;

// Estimates of what a parsed value takes: its slot in the list or member of
// the object holding it (a tree node's worth, for members), and for a
// container its own block; longer strings add their characters.
constexpr std::uint64_t kValueBytes = 32;
constexpr std::uint64_t kMemberBytes = 80;
constexpr std::uint64_t kContainerBytes = 64;
constexpr std::size_t kShortString = 15;  // held inside the value

// Why the parser was stopped; told once it is back.
struct Stopped {
    enum class Why { Depth, Nodes, Memory, NotJson, OutOfRange } why;
    std::uint64_t figure = 0;
};

std::uint64_t TextBytes(std::size_t length) {
    return length > kShortString ? length + 1 : 0;
}

// Builds the document as nlohmann's parser reports it (the same tree its
// own parse builds: a later duplicate member wins), counting as it goes and
// stopping past a limit with Stopped.
class Builder {
public:
    Builder(json& root, std::size_t maxNodes, std::uint64_t memoryLeft)
        : root_(root), maxNodes_(maxNodes), memoryLeft_(memoryLeft) {}

    bool null() { return Put(nullptr); }
    bool boolean(bool value) { return Put(value); }
    bool number_integer(json::number_integer_t value) { return Put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return Put(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return Put(value); }
    bool string(json::string_t& value) {
        Count(TextBytes(value.size()));
        return Put(std::move(value));
    }
    bool binary(json::binary_t& value) { return Put(std::move(value)); }
    bool start_object(std::size_t) { return Open(json::object()); }
    bool start_array(std::size_t) { return Open(json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(json::string_t& name) {
        Count(kMemberBytes + TextBytes(name.size()));
        if (open_.size() == 1)
            inNodes_ = name == "nodes";
        // A later member of the same name replaces the earlier one.
        auto& members = open_.back()->get_ref<json::object_t&>();
        const auto [member, added] = members.try_emplace(std::move(name));
        if (!added)
            member->second = nullptr;
        member_ = &member->second;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) {
        constexpr int kNumberOverflow = 406;
        throw Stopped{
            error.id == kNumberOverflow ? Stopped::Why::OutOfRange : Stopped::Why::NotJson,
            position};
    }

    std::uint64_t Used() const { return used_; }

private:
    void Count(std::uint64_t bytes) {
        used_ += bytes;
        if (used_ > memoryLeft_)
            throw Stopped{Stopped::Why::Memory, used_};
    }
    json* Put(json value) {
        Count(kValueBytes);
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& into = *open_.back();
        if (into.is_object())
            return &(*member_ = std::move(value));
        if (inNodes_ && open_.size() == 2 && ++nodes_ > maxNodes_)
            throw Stopped{Stopped::Why::Nodes, nodes_};
        into.push_back(std::move(value));
        return &into.back();
    }
    bool Open(json container) {
        if (open_.size() >= kMaxJsonDepth)
            throw Stopped{Stopped::Why::Depth, kMaxJsonDepth};
        Count(kContainerBytes);
        open_.push_back(Put(std::move(container)));
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::size_t maxNodes_;
    std::uint64_t memoryLeft_;
    std::uint64_t used_ = 0;
    std::vector<json*> open_;
    json* member_ = nullptr;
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
        Fail(path,
             "not glTF 2: its asset version is " + Quoted(version->get_ref<const std::string&>()));
}

}  // namespace

json ParseDocument(const fs::path& path, std::span<const unsigned char> text, std::size_t maxNodes,
                   MemoryBudget& budget) {
    json document;
    Builder builder(document, maxNodes, budget.Left());
    try {
        json::sax_parse(text.begin(), text.end(), &builder);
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
            case Stopped::Why::NotJson:
                Fail(path, "not a glTF file: it is not JSON (error at byte " +
                               std::to_string(stop.figure) + ")");
            case Stopped::Why::OutOfRange:
                Fail(path, "not a glTF file: its JSON holds a number out of range");
        }
    }
    budget.Take(builder.Used(), "its JSON");
    CheckAsset(path, document);
    return document;
}

}  // namespace vibrel::gltf::internal
