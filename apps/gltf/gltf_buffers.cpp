// A model's buffers: the BIN chunk of a GLB file, data URIs and files below
// the model's folder. Every buffer is checked and its bytes counted before
// any is read, so that a small file that lists a large one many times is
// refused without reading it; each file then comes from the descriptor that
// was checked, straight into the buffer that keeps it.
#include <array>
#include <string_view>

#include "apps/common/base64.h"
#include "apps/gltf/gltf_internal.h"
#include "apps/gltf/gltf_reading.h"
#include "apps/gltf/gltf_uri.h"

namespace vibrel::gltf::internal {
namespace {

using nlohmann::json;
using vibrel::files::FileIdentity;
using vibrel::files::FolderReader;
using vibrel::files::ReadFailure;
namespace fs = std::filesystem;

// The data URIs a buffer may hold its bytes in.
constexpr std::array<std::string_view, 2> kBufferDataPrefixes = {
    "data:application/octet-stream;base64,", "data:application/gltf-buffer;base64,"};

// What the first pass of LoadBuffers settles about a buffer and the second carries out. The view
// in `uri` points into the document's JSON, so the document must outlive the plan; it stays empty
// for Bin.
struct BufferPlan {
    enum class Source { Bin, Data, File } source = Source::File;
    std::uint64_t byteLength = 0;
    std::string_view uri;
    std::string relative;  // File: below the model's folder
};

std::string BufferLabel(std::size_t index) {
    return "buffer " + std::to_string(index);
}

// Words the failure so that it completes a sentence starting with "buffer N"; FailFile puts that
// label in front.
std::string FileProblem(const ReadFailure& failure) {
    switch (failure.kind) {
        case ReadFailure::Kind::Missing:
            return "refers to a missing file";
        case ReadFailure::Kind::Outside:
            return "refers to a file outside the model's folder";
        case ReadFailure::Kind::NotRegular:
            return "refers to something that is not a file";
        // These two kinds leave the switch for the last return, where `reason` has to read on from
        // "refers to a file that".
        case ReadFailure::Kind::TooLarge:
        case ReadFailure::Kind::Unreadable:
            break;
    }
    return "refers to a file that " + failure.reason;
}

// Being noreturn, it lets callers go on to use the opened file or the plan without an else branch.
[[noreturn]] void FailFile(const fs::path& path, std::size_t index, const std::string& problem,
                           std::string_view uri) {
    Fail(path, BufferLabel(index) + " " + problem + " (" + Quoted(uri) + ")");
}

// Works out where a buffer's bytes will come from, by the JSON and the URI's text alone: no file
// is opened and no base64 decoded here.
BufferPlan PlanBuffer(const fs::path& path, const json& buffer, std::size_t index, bool binary) {
    const std::string label = BufferLabel(index);
    if (!buffer.is_object())
        Fail(path, "glTF error: " + label + " is not an object");
    const auto length = buffer.find("byteLength");
    // The parser keeps a negative or fractional number as another type, so -4 and 12.0 are both
    // refused here.
    if (length == buffer.end() || !length->is_number_unsigned())
        Fail(path, "glTF error: " + label + " has no byteLength");
    BufferPlan plan;
    plan.byteLength = length->get<std::uint64_t>();
    const auto uri = buffer.find("uri");
    if (uri == buffer.end()) {
        // Only the first buffer of a GLB may leave out its uri; the same gap at index 1, or in a
        // file that is not binary, is an error.
        if (!binary || index != 0)
            Fail(path, "glTF error: " + label + " has no uri");
        plan.source = BufferPlan::Source::Bin;
        return plan;
    }
    if (!uri->is_string())
        Fail(path, "glTF error: " + label + "'s uri is not text");
    plan.uri = uri->get_ref<const std::string&>();
    // Tested before FileOfUri, so that a data URI is not taken for a path. Which media type it
    // names is left to DataBytes.
    if (plan.uri.starts_with(kDataUriPrefix)) {
        plan.source = BufferPlan::Source::Data;
        return plan;
    }
    const UriFile file = FileOfUri(plan.uri);
    if (file.problem == UriFile::Problem::BadEscape)
        FailFile(path, index, "has a malformed escape " + Quoted(file.escape) + " in its URI",
                 plan.uri);
    if (file.problem == UriFile::Problem::Outside)
        FailFile(path, index, "refers to a file outside the model's folder", plan.uri);
    plan.relative = file.relative;
    return plan;
}

// Decodes a data URI into a block of exactly byteLength bytes, failing on an unlisted prefix, a
// wrong length or bad base64.
std::vector<unsigned char> DataBytes(const fs::path& path, std::size_t index,
                                     const BufferPlan& plan) {
    std::string_view text;
    for (const std::string_view prefix : kBufferDataPrefixes)
        if (plan.uri.starts_with(prefix))
            text = plan.uri.substr(prefix.size());
    const std::string label = BufferLabel(index);
    // A null pointer means that no prefix matched. A URI that ends right after a known prefix
    // gives an empty view whose pointer is not null, and goes on to the length check.
    if (text.data() == nullptr)
        Fail(path, "glTF error: " + label + "'s data URI holds no base64 buffer");
    // Base64 spends four characters on three bytes: 16 characters ending in two padding signs hold
    // 10 bytes, so byteLength must be 10.
    if (text.size() % 4 != 0 || base64::DecodedLength(text) != plan.byteLength)
        Fail(path, "glTF error: " + label + "'s data URI does not hold its byteLength of " +
                       std::to_string(plan.byteLength) + " bytes");
    // Decode is given no capacity, so this size is right only because the decoded length was found
    // equal to byteLength above.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(plan.byteLength));
    if (!base64::Decode(text, bytes.data()))
        Fail(path, "glTF error: " + label + "'s data URI is not base64");
    return bytes;
}

// The file's bytes; none when `read` is false, though it is checked all
// the same.
std::vector<unsigned char> BytesOfFile(const fs::path& path, std::size_t index,
                                       const BufferPlan& plan, const FolderReader& folder,
                                       bool read, std::vector<FileIdentity>& inputs) {
    ReadFailure failure;
    auto file = folder.Open(plan.relative, failure);
    if (!file)
        FailFile(path, index, FileProblem(failure), plan.uri);
    // The match must be exact: a longer file is refused too, unlike a BIN chunk, which may be
    // longer than its buffer.
    if (file->Size() != plan.byteLength)
        FailFile(path, index,
                 "refers to a file of " + std::to_string(file->Size()) +
                     " bytes, not of its byteLength of " + std::to_string(plan.byteLength),
                 plan.uri);
    // Noted before the early return, so a file that is only checked still counts as an input.
    inputs.push_back(file->Identity());
    std::vector<unsigned char> bytes;
    if (!read)
        return bytes;
    // The size has just been matched with the real file, so a made-up byteLength cannot cause a
    // large allocation here.
    bytes.resize(static_cast<std::size_t>(plan.byteLength));
    if (!file->ReadExactly(bytes.data(), bytes.size(), failure))
        FailFile(path, index, FileProblem(failure), plan.uri);
    return bytes;
}

// Image files are never read; that they are inputs is what counts, so that
// no output replaces one.
void NoteImageFiles(const json& document, const FolderReader& folder,
                    std::vector<FileIdentity>& inputs) {
    const auto images = document.find("images");
    if (images == document.end() || !images->is_array())
        return;
    for (const json& image : *images) {
        const auto uri = image.is_object() ? image.find("uri") : image.end();
        // Images without a uri, or with one that is not text, name no file and are passed over
        // rather than refused.
        if (!image.is_object() || uri == image.end() || !uri->is_string())
            continue;
        const UriFile file = FileOfUri(uri->get_ref<const std::string&>());
        ReadFailure failure;
        // A bad URI or a file that will not open is no error here, as the image's content is not
        // needed; it just adds no identity.
        if (file.problem == UriFile::Problem::None)
            if (const auto opened = folder.Open(file.relative, failure))
                inputs.push_back(opened->Identity());
    }
}

}  // namespace

// Returns the buffers in document order, so that entry i is buffer i, or an empty list when
// `source.bytes` is false. `inputs` gains the identity of each image and buffer file opened.
std::vector<std::vector<unsigned char>> LoadBuffers(const fs::path& path, const json& document,
                                                    bool binary, BufferSource source,
                                                    const FolderReader& folder,
                                                    MemoryBudget& budget,
                                                    std::vector<FileIdentity>& inputs) {
    // Comes first because a document without buffers returns just below, and its images must be
    // noted all the same.
    NoteImageFiles(document, folder, inputs);
    const auto list = document.find("buffers");
    if (list == document.end())
        return {};
    if (!list->is_array())
        Fail(path, "glTF error: its \"buffers\" are not a list");
    std::vector<BufferPlan> plans;
    plans.reserve(list->size());
    std::uint64_t needed = 0;
    for (std::size_t i = 0; i < list->size(); ++i) {
        plans.push_back(PlanBuffer(path, (*list)[i], i, binary));
        const BufferPlan& plan = plans.back();
        // A shorter byteLength is fine: with a chunk of 1004 bytes and a byteLength of 1001, the
        // last 3 are cut off below.
        if (plan.source == BufferPlan::Source::Bin && plan.byteLength > source.binLength)
            Fail(path, "glTF error: buffer 0's byteLength of " + std::to_string(plan.byteLength) +
                           " is more than the " + std::to_string(source.binLength) +
                           " bytes of the BIN chunk");
        // The sum stops at kNoMemoryLimit instead of wrapping round: with 10 left below it, a
        // buffer of 100 adds only 10. BIN bytes are moved, not allocated here, so they are not
        // counted.
        if (plan.source != BufferPlan::Source::Bin)
            needed += std::min(plan.byteLength, kNoMemoryLimit - needed);
    }
    budget.Take(needed, "its buffers");

    std::vector<std::vector<unsigned char>> buffers;
    buffers.reserve(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const BufferPlan& plan = plans[i];
        switch (plan.source) {
            case BufferPlan::Source::Bin:
                // The chunk's padding goes; the vector keeps its block.
                if (source.bytes)
                    source.bin.resize(static_cast<std::size_t>(plan.byteLength));
                // Only buffer 0 can be planned as Bin, so `source.bin` is moved from at most once.
                buffers.push_back(std::move(source.bin));
                break;
            // Decoded even when `source.bytes` is false, so that bad base64 is still reported.
            case BufferPlan::Source::Data:
                buffers.push_back(DataBytes(path, i, plan));
                break;
            case BufferPlan::Source::File:
                buffers.push_back(BytesOfFile(path, i, plan, folder, source.bytes, inputs));
                break;
        }
    }
    // Without `source.bytes` the loop ran for its checks and the identities; data URIs have left
    // decoded bytes and files empty entries, and both are dropped.
    if (!source.bytes)
        buffers.clear();
    return buffers;
}

}  // namespace vibrel::gltf::internal
