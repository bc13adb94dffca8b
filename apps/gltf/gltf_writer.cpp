// Writing a scene back as glTF or GLB with the baked keys as one animation:
// the animation is planned and checked first, the document is laid out as
// pieces whose lengths are all known, and only then are the pieces and the
// keys streamed into a file that appears complete or not at all.
#include "apps/gltf/gltf_scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "apps/common/base64.h"
#include "apps/common/glb.h"
#include "apps/common/output_file.h"
#include "apps/gltf/gltf_additions.h"
#include "apps/gltf/gltf_animation_plan.h"
#include "apps/gltf/gltf_earlier_bake.h"
#include "apps/gltf/gltf_image_uris.h"
#include "apps/gltf/gltf_internal.h"

namespace vibrel::gltf {
namespace {

namespace fs = std::filesystem;
using internal::Additions;
using internal::AnimationPlan;
using internal::ChannelPlan;
using internal::DisplayName;
using internal::EarlierBake;
using internal::Fail;
using internal::HasExtension;
using internal::kDataUriPrefix;
using internal::ListMember;
using internal::Quoted;
using internal::SampleOf;
using internal::TimeOf;
using nlohmann::json;
using vibrel::files::OutputFile;

static_assert(std::endian::native == std::endian::little,
              "glTF stores little-endian bytes; the writer copies floats as they are");

constexpr std::size_t kVec3Bytes = 3 * sizeof(float);

// A multiple of 3 (whole base64 groups) and of the 4 and 12 bytes of a
// sample, and above the output file's own buffer (1 MiB), which hands a
// write that large to the file at once instead of copying it again.
constexpr std::size_t kStagingBytes = 12 * 87382;
static_assert(kStagingBytes >= std::size_t{1} << 20);

// ---------------------------------------------------------------- writing

void WriteZeros(OutputFile& file, std::size_t count) {
    constexpr std::array<char, glb::kAlignment> kZeros{};
    file.Write(kZeros.data(), count);
}

// Bytes into the file as base64.
base64::Encoder Base64Into(OutputFile& file) {
    return base64::Encoder([&file](const char* text, std::size_t size) { file.Write(text, size); });
}

class RawWriter {
public:
    explicit RawWriter(OutputFile& out) : out_(out) {}
    void Write(const unsigned char* data, std::size_t size) { out_.Write(data, size); }
    void Finish() {}

private:
    OutputFile& out_;
};

// What the writer emits, in order: text, or bytes as base64, or the
// animation's bytes as base64. Lengths are known before anything is written.
struct Piece {
    std::string text;
    std::string_view view;
    const std::vector<unsigned char>* bytes = nullptr;
    bool animation = false;
};

class JsonPieces {
public:
    explicit JsonPieces(std::uint64_t animationBytes) : animationBytes_(animationBytes) {}

    void Text(std::string text) {
        if (!pieces_.empty() && pieces_.back().bytes == nullptr && !pieces_.back().animation &&
            pieces_.back().view.empty())
            pieces_.back().text += text;
        else
            pieces_.push_back({std::move(text), {}, nullptr, false});
    }
    void View(std::string_view view) { pieces_.push_back({{}, view, nullptr, false}); }
    void Base64(const std::vector<unsigned char>& bytes) {
        pieces_.push_back({{}, {}, &bytes, false});
    }
    void AnimationBase64() { pieces_.push_back({{}, {}, nullptr, true}); }

    std::uint64_t Length() const {
        std::uint64_t length = 0;
        for (const Piece& piece : pieces_)
            length += piece.text.size() + piece.view.size() +
                      (piece.bytes != nullptr ? base64::EncodedLength(piece.bytes->size()) : 0) +
                      (piece.animation ? base64::EncodedLength(animationBytes_) : 0);
        return length;
    }
    const std::vector<Piece>& Pieces() const { return pieces_; }

private:
    std::uint64_t animationBytes_;
    std::vector<Piece> pieces_;
};

bool NeedsNoEscape(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
    });
}

// A buffer object: its members but "uri" and "byteLength" as they were, then
// the new length, then (unless `uri` is Omit) the uri.
enum class BufferUri { Omit, Keep, Inline, Animation };

void EmitBuffer(JsonPieces& pieces, const json& original, std::uint64_t byteLength, BufferUri uri,
                const std::vector<unsigned char>* bytes) {
    json members = json::object();
    if (original.is_object())
        for (const auto& [key, value] : original.items())
            if (key != "uri" && key != "byteLength")
                members[key] = value;
    members["byteLength"] = byteLength;
    std::string text = members.dump();
    text.pop_back();  // the closing brace
    if (uri == BufferUri::Omit) {
        pieces.Text(text + "}");
        return;
    }
    pieces.Text(text + ",\"uri\":");
    if (uri == BufferUri::Keep) {
        const std::string& kept = original["uri"].get_ref<const std::string&>();
        if (NeedsNoEscape(kept)) {
            pieces.Text("\"");
            pieces.View(kept);
            pieces.Text("\"}");
        } else {
            pieces.Text(json(kept).dump() + "}");
        }
        return;
    }
    pieces.Text("\"" + std::string(base64::kBufferUriPrefix));
    if (uri == BufferUri::Inline)
        pieces.Base64(*bytes);
    else
        pieces.AnimationBase64();
    pieces.Text("\"}");
}

bool HasDataUri(const json& buffer) {
    if (!buffer.is_object())
        return false;
    const auto uri = buffer.find("uri");
    return uri != buffer.end() && uri->is_string() &&
           uri->get_ref<const std::string&>().starts_with(kDataUriPrefix);
}

template <class Sink>
void WriteAnimationBytes(const AnimationPlan& plan, Sink& sink) {
    std::vector<unsigned char> staging(kStagingBytes);
    std::size_t used = 0;
    auto put = [&](const void* data, std::size_t size) {
        if (used + size > staging.size()) {
            sink.Write(staging.data(), used);
            used = 0;
        }
        std::memcpy(staging.data() + used, data, size);
        used += size;
    };
    for (const ChannelPlan& channel : plan.channels) {
        const simhost::VectorChannel& keys = channel.bone->Translate();
        if (channel.writesInput)
            keys.ForEachKey([&](const simhost::Key& key) {
                const float time = TimeOf(key.tick);
                put(&time, sizeof time);
            });
        const Vector rest = channel.rest;
        keys.ForEachKey([&](const simhost::Key& key) {
            const std::array<float, 3> sample = SampleOf(rest, key).Floats();
            put(sample.data(), kVec3Bytes);
        });
    }
    sink.Write(staging.data(), used);
    sink.Finish();
}

void WritePieces(OutputFile& file, const JsonPieces& pieces, const AnimationPlan& plan) {
    for (const Piece& piece : pieces.Pieces()) {
        file.Write(piece.text);
        file.Write(piece.view);
        if (piece.bytes != nullptr) {
            base64::Encoder base64 = Base64Into(file);
            base64.Write(piece.bytes->data(), piece.bytes->size());
            base64.Finish();
        }
        if (piece.animation) {
            base64::Encoder base64 = Base64Into(file);
            WriteAnimationBytes(plan, base64);
        }
    }
}

// The whole document as JSON pieces, top-level members in the document's order.
JsonPieces EmitDocument(const SceneFile& scene, const Additions& additions,
                        const AnimationPlan& plan, bool binary, std::uint64_t binBufferLength,
                        std::size_t inputBuffers) {
    JsonPieces out(plan.bytes);
    const json& document = scene.document;
    const json* buffers = nullptr;
    if (const auto it = document.find("buffers"); it != document.end())
        buffers = &*it;
    const bool animated = !plan.channels.empty();

    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    for (const auto& [key, value] : additions.members.items())
        keys.push_back(key);
    if (animated || (binary && inputBuffers > 0))
        keys.emplace_back("buffers");
    if (inputBuffers == 0 && !animated)
        std::erase(keys, "buffers");  // an earlier bake's, and nothing else, went
    std::erase_if(keys, [&](const std::string& key) {
        const auto added = additions.members.find(key);
        return added != additions.members.end() && added->is_null();
    });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    out.Text("{");
    bool firstMember = true;
    for (const std::string& key : keys) {
        if (!firstMember)
            out.Text(",");
        out.Text(json(key).dump() + ":");
        firstMember = false;
        if (key != "buffers") {
            const auto added = additions.members.find(key);
            out.Text(added != additions.members.end() ? added->dump() : document.at(key).dump());
            continue;
        }
        out.Text("[");
        for (std::size_t i = 0; i < inputBuffers; ++i) {
            if (i > 0)
                out.Text(",");
            const json& buffer = (*buffers)[i];
            if (binary && i == 0)
                EmitBuffer(out, buffer, binBufferLength, BufferUri::Omit, nullptr);
            else
                EmitBuffer(out, buffer, scene.buffers[i].size(),
                           HasDataUri(buffer) ? BufferUri::Keep : BufferUri::Inline,
                           &scene.buffers[i]);
        }
        if (animated && !binary) {
            if (inputBuffers > 0)
                out.Text(",");
            EmitBuffer(out, json::object(), plan.bytes, BufferUri::Animation, nullptr);
        } else if (binary && inputBuffers == 0 && binBufferLength > 0) {
            EmitBuffer(out, json::object(), binBufferLength, BufferUri::Omit, nullptr);
        }
        out.Text("]");
    }
    out.Text("}");
    return out;
}

// Where `out` may be written, and whether it is to be GLB.
bool CheckOutput(const SceneFile& scene, const fs::path& out) {
    const bool binary = HasExtension(out, ".glb");
    if (!binary && !HasExtension(out, ".gltf"))
        Fail(out,
             "unsupported file type " + Quoted(out.extension().string()) + "; write .gltf or .glb");
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        Fail(out, "the folder " + Quoted(folder.string()) + " does not exist");
    if (!scene.path.empty() && fs::equivalent(out, scene.path, ec) && !ec)
        Fail(out, "is the model it was read from; choose another file to write");
    return binary;
}

void CheckWritten(const fs::path& out, const OutputFile& file, std::uint64_t planned) {
    if (file.Written() != planned)
        Fail(out, "was not written as planned (" + std::to_string(file.Written()) + " of " +
                      std::to_string(planned) + " bytes)");
}

// The GLB file: the JSON pieces in the JSON chunk, then the first `binBytes`
// of the input's buffer 0 padded to `binPrefix` bytes and the animation in
// the BIN chunk.
void WriteGlb(OutputFile& file, const fs::path& out, const SceneFile& scene,
              const JsonPieces& pieces, const AnimationPlan& plan, std::uint64_t binBytes,
              std::uint64_t binPrefix, std::uint64_t binBufferLength) {
    const std::uint64_t jsonLength = pieces.Length();
    const glb::Layout layout = glb::LayoutFor(jsonLength, binBufferLength);
    if (!layout.Fits())
        Fail(out, "would be larger than a GLB file can be (4 GiB); write .gltf instead");
    glb::WriteFile(
        layout, [&file](const void* data, std::size_t size) { file.Write(data, size); },
        [&] { WritePieces(file, pieces, plan); },
        [&] {
            if (!scene.buffers.empty()) {
                file.Write(scene.buffers[0].data(), binBytes);
                WriteZeros(file, binPrefix - binBytes);
            }
            if (!plan.channels.empty()) {
                RawWriter raw(file);
                WriteAnimationBytes(plan, raw);
            }
        });
    CheckWritten(out, file, layout.total);
}

}  // namespace

void ExportAnimated(const SceneFile& scene, const simhost::Model& model, const fs::path& out) {
    const bool binary = CheckOutput(scene, out);
    AnimationPlan plan = internal::PlanAnimation(out, scene, model);

    const json* buffers = ListMember(out, scene, "buffers");
    if (scene.buffers.size() != (buffers != nullptr ? buffers->size() : 0))
        Fail(out, "the scene read from " + DisplayName(scene.path) + " lost its buffers");
    const EarlierBake earlier =
        internal::FindEarlierBake(scene.document, scene.binary, scene.buffers);
    const std::size_t inputBuffers = earlier.buffers;
    // Of a .glb input's buffer 0, what an earlier bake did not add.
    const std::uint64_t binBytes =
        inputBuffers == 0 ? 0 : (scene.binary ? earlier.binBytes : scene.buffers[0].size());
    // In a .glb, buffer 0 is the BIN chunk and the animation follows its bytes;
    // in a .gltf, the animation is a buffer of its own.
    const std::uint64_t binPrefix = binary && inputBuffers > 0 ? glb::Aligned(binBytes) : 0;
    const std::size_t animationBuffer = binary ? 0 : inputBuffers;
    Additions additions =
        internal::AddAnimation(out, scene, earlier, plan, animationBuffer, binPrefix);
    if (std::optional<json> images = internal::ImagesFor(scene.document, scene.path, out))
        additions.members["images"] = std::move(*images);
    const bool animated = !plan.channels.empty();
    const std::uint64_t binBufferLength =
        !binary ? 0 : (animated ? binPrefix + plan.bytes : binBytes);
    const JsonPieces pieces =
        EmitDocument(scene, additions, plan, binary, binBufferLength, inputBuffers);

    try {
        // The scene is written for later: its bytes need not stay cached.
        OutputFile file(out, vibrel::files::Caching::Bypassed);
        if (binary) {
            WriteGlb(file, out, scene, pieces, plan, binBytes, binPrefix, binBufferLength);
        } else {
            WritePieces(file, pieces, plan);
            CheckWritten(out, file, pieces.Length());
        }
        file.Commit();
    } catch (const vibrel::files::OutputFileError& error) {
        // The path as given, folder and all: the disk that is full is the
        // folder's.
        throw GltfError(out.string() + ": " + error.Reason());
    }
}

}  // namespace vibrel::gltf
