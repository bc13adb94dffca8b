/*
 * Reads a glTF 2 model, as .gltf or .glb, into a SceneFile while adding one bone per node to a
 * simhost::Model, and writes such a scene back with the bones' translation keys as a glTF
 * animation. Import checks the container and the JSON, collects the buffers through tinygltf,
 * resolves the node tree to world positions, and only then touches the model. Export works in two
 * passes: the first scans the keys, shares equal time lists and fixes every offset and length in
 * the JSON, the second walks the same channels again and writes their bytes. The two passes must
 * see the same keys in the same order, so the model may not change during an export. Problems
 * leave as GltfError with the file's name in front.
 */
#include "apps/gltf/gltf_scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <tiny_gltf.h>

#include "apps/common/input_file.h"
#include "apps/common/output_file.h"

namespace vibrel::gltf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ReadU32 and WriteLe32 rest on this too: they copy header words without swapping bytes.
static_assert(std::endian::native == std::endian::little,
              "glTF stores little-endian bytes; the writer copies floats as they are");

// The document's positions are metres, the model's pivots and keys centimetres: a node at 1.5 gets
// its pivot at 150, and a key of 150 goes back as 1.5.
constexpr double kCentimetresPerMetre = 100.0;
constexpr std::uintmax_t kBytesPerMiB = 1024u * 1024u;
// Deeper JSON would only serve to exhaust the recursive parts of the parser.
constexpr std::size_t kMaxJsonDepth = 512;
// Levels of the node tree, the root's counted as the first.
constexpr std::size_t kMaxTreeLevels = 1000;

// The four characters as one little-endian word, so the first one in the file, 'g' (0x67), is the
// lowest byte. The chunk types below are built the same way.
constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kGlbVersion = 2;
constexpr std::uint32_t kChunkJson = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;   // "BIN\0"
// Three words: magic, version and the length of the whole file.
constexpr std::size_t kGlbHeaderBytes = 12;
// Two words: the chunk's length, without this header, and its type.
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kGlbAlignment = 4;
// JSON ignores trailing spaces, so the JSON chunk can be filled up to a multiple of four with
// them; the BIN chunk is filled with zeros instead.
constexpr char kJsonPadding = ' ';

constexpr int kComponentFloat = 5126;
constexpr std::size_t kFloatBytes = sizeof(float);
constexpr std::size_t kVec3Bytes = 3 * sizeof(float);
constexpr std::size_t kMatrixSize = 16;
constexpr std::size_t kMatrixOrigin = 12;  // column-major: the last column is the translation
// Quaternions are stored as x, y, z, w throughout, in the file and in arrays here.
constexpr std::size_t kQuaternionW = 3;
constexpr const char* kAnimationName = "Vibrel";
constexpr std::string_view kDataUriPrefix = "data:";
constexpr std::string_view kOctetStreamUri = "data:application/octet-stream;base64,";

// How far a matrix may stray from translation x rotation x scale, relative to
// its largest scale, and still be written as the three.
constexpr double kDecomposeTolerance = 1e-5;

// A multiple of 3 (whole base64 groups) and of the 4 and 12 bytes of a sample.
constexpr std::size_t kStagingBytes = 48 * 1024;

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;  // column-major

// A path that ends in a slash has no file name; it is then shown whole, so that a message never
// begins with nothing.
std::string DisplayName(const fs::path& path) {
    std::string name = path.filename().string();
    return name.empty() ? path.string() : name;
}

// `file` is the file the user asked for: the model during an import, the output during an export,
// even when the trouble lies in the scene being written.
[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
    throw GltfError(DisplayName(file) + ": " + what);
}

// Long names and URIs are cut, so that a message stays one readable line.
std::string Shortened(std::string_view text) {
    // Counted in bytes, without the three dots: 200 bytes stay whole, 201 become the first 200 and
    // "...".
    constexpr std::size_t kMaxDetailChars = 200;
    if (text.size() <= kMaxDetailChars)
        return std::string(text);
    return std::string(text.substr(0, kMaxDetailChars)) + "...";
}

std::string Quoted(std::string_view text) {
    // Appended, not prepended to a temporary string: GCC 12 warns falsely
    // (-Wrestrict) on "text" + std::string in optimised builds.
    std::string quoted = "\"";
    quoted.append(Shortened(text)).append("\"");
    return quoted;
}

// Rounds down to whole MiB: 3 * 1048576 + 5 bytes read as "3 MiB".
std::string MiB(std::uintmax_t bytes) {
    return std::to_string(bytes / kBytesPerMiB) + " MiB";
}

// Asked before a double is narrowed, because converting one beyond float's range is undefined
// behaviour. NaN and infinity fail as well; a tiny value passes even if it rounds to zero.
bool FitsFloat(double value) {
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// ---------------------------------------------------------------- files

using vibrel::files::FileIdentity;
using vibrel::files::FolderReader;
using vibrel::files::ReadFailure;

// The limit itself is named for a file that is too large; any other failure speaks for itself.
std::string ReasonOf(const ReadFailure& failure) {
    return failure.kind == ReadFailure::Kind::TooLarge
               ? "file is larger than " + MiB(kMaxModelBytes)
               : failure.reason;
}

// As tinygltf decodes a URI before it asks for the file.
std::string DecodeUri(std::string_view uri) {
    // A character that is no hex digit counts as 0, so "%4G" becomes 4 * 16 + 0 = 64, '@'. The
    // result has to equal tinygltf's own decoding: ReadBufferFiles stores files under it, and
    // ReadFileInFolder looks them up by the name tinygltf asks for.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 0;
    };
    std::string result;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '+') {
            result += ' ';
        } else if (uri[i] == '%' && i + 2 < uri.size()) {
            // "%2F" gives 2 * 16 + 15 = 47, '/'. The two digits are then skipped; a '%' with fewer
            // than two characters after it does not get here and is copied as it stands.
            result += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            result += uri[i];
        }
    }
    return result;
}

// The folder buffer and image files may come from, held open for the whole
// import, and what was read from it. Each file is opened once, from the
// folder's descriptor, following no link, and read from that descriptor only.
struct ModelFolder {
    explicit ModelFolder(const fs::path& model);

    // Has to stay the first member: members are initialised in the order they are declared, and
    // both `prefix` and `reader` are made from it.
    fs::path folder;     // absolute
    std::string prefix;  // the folder as tinygltf joins a file name to it
    FolderReader reader;
    // Buffers read ahead for clear messages, by the name tinygltf asks for.
    std::unordered_map<std::string, std::vector<unsigned char>> readAhead;
    // Identities of the files read successfully, in the order they were read; Import passes them
    // on as the scene's inputs.
    std::vector<FileIdentity> read;
};

// A bare "model.gltf" has an empty parent path, hence the detour over the absolute path. When that
// cannot be found, the parent is taken as it was given.
fs::path AbsoluteFolderOf(const fs::path& model) {
    std::error_code ec;
    fs::path folder = fs::absolute(model, ec).parent_path();
    return ec ? model.parent_path() : folder;
}

ModelFolder::ModelFolder(const fs::path& model)
    : folder(AbsoluteFolderOf(model)), prefix(folder.string()), reader(folder) {
    // The slash makes the prefix test exact: with "/models/" a name in "/models2" does not match.
    // The root folder already ends in one.
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
}

// tinygltf asks for "<folder>/<uri>" and then "./<uri>"; only the first gets
// a file, and only by its name below the folder.
std::string ExpandInFolder(const std::string& joined, void* user) {
    const auto& access = *static_cast<const ModelFolder*>(user);
    // With the prefix "/m/", "/m/a.bin" passes and "./a.bin" does not, nor does "/m/" alone, which
    // names no file. The empty answer makes FileExistsInFolder say no.
    if (joined.size() <= access.prefix.size() ||
        joined.compare(0, access.prefix.size(), access.prefix) != 0)
        return {};
    return joined;
}

// Whether the file is there is for the read to say, from its descriptor.
bool FileExistsInFolder(const std::string& file, void*) {
    return !file.empty();
}

bool ReadFileInFolder(std::vector<unsigned char>* out, std::string* err, const std::string& file,
                      void* user) {
    auto& access = *static_cast<ModelFolder*>(user);
    // Expects a name that ExpandInFolder let through, which is longer than the prefix and starts
    // with it; what remains is the name below the folder.
    const std::string relative = file.substr(access.prefix.size());
    if (const auto ahead = access.readAhead.find(relative); ahead != access.readAhead.end()) {
        *out = std::move(ahead->second);
        // The bytes have been moved out, so the entry goes too and they are held only once. A
        // later request for the same name finds nothing here and goes to the reader.
        access.readAhead.erase(ahead);
        return true;
    }
    ReadFailure failure;
    // Names that ReadBufferFiles did not cover come this far; it looks at buffers only, so an
    // image's file is one of them.
    auto bytes = access.reader.Read(relative, kMaxModelBytes, failure);
    if (!bytes) {
        if (err != nullptr)
            *err = ReasonOf(failure);
        return false;
    }
    // Recorded here only for files read at this point; those read ahead were recorded by
    // ReadBufferFiles.
    access.read.push_back(bytes->identity);
    *out = std::move(bytes->bytes);
    return true;
}

// Fills the write slot of tinygltf's callbacks, which loading has no use for, with one that
// reports an error and touches no file.
bool RefuseToWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err != nullptr)
        *err = "the importer writes no files";
    return false;
}

// Images are only carried through to the output, never looked at.
bool KeepNoImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                 const unsigned char*, int, void*) {
    // True tells tinygltf that the image was dealt with; false would make the whole load fail over
    // an image nobody here decodes.
    return true;
}

// ---------------------------------------------------------------- reading

std::uint32_t ReadU32(std::span<const unsigned char> bytes, std::size_t at) {
    // The caller makes sure that four bytes follow `at`. They are copied, not read through a cast
    // pointer, since `at` need not be aligned for a 32-bit word.
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The size is tested first because ReadU32 does not check its range; anything under four bytes is
// no GLB file.
bool HasGlbMagic(std::span<const unsigned char> bytes) {
    return bytes.size() >= sizeof(std::uint32_t) && ReadU32(bytes, 0) == kGlbMagic;
}

// `extension` must be given in lower case and with its dot: "A.GLB" matches ".glb". Only ASCII
// letters are folded, whatever the locale.
bool HasExtension(const fs::path& path, std::string_view extension) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return ext == extension;
}

// The JSON chunk of a GLB file, after checking the header and the chunks.
std::span<const unsigned char> GlbJsonChunk(const fs::path& path,
                                            std::span<const unsigned char> bytes) {
    // The JSON text starts at byte 20, after the file header and the first chunk's header. The BIN
    // chunk is only checked here; LoadBuffers gives tinygltf the whole file, which finds it again.
    const std::size_t size = bytes.size();
    // With at least 20 bytes present, the five header words below can be read without further
    // checks, and `size - jsonStart` cannot wrap.
    if (size < kGlbHeaderBytes + kChunkHeaderBytes)
        Fail(path, "bad GLB header: the file is too short");
    if (ReadU32(bytes, 0) != kGlbMagic)
        Fail(path, "bad GLB header: it does not start with \"glTF\"");
    const std::uint32_t version = ReadU32(bytes, sizeof(std::uint32_t));
    if (version != kGlbVersion)
        Fail(path, "bad GLB header: version " + std::to_string(version) + ", not 2");
    const std::uint32_t length = ReadU32(bytes, 2 * sizeof(std::uint32_t));
    // Has to be exact: a file that was cut short and one with bytes added at the end are both
    // refused.
    if (length != size)
        Fail(path, "bad GLB header: it gives a length of " + std::to_string(length) +
                       " bytes, but the file has " + std::to_string(size));
    const std::size_t jsonLength = ReadU32(bytes, kGlbHeaderBytes);
    if (ReadU32(bytes, kGlbHeaderBytes + sizeof(std::uint32_t)) != kChunkJson)
        Fail(path, "bad GLB header: the first chunk is not JSON");
    const std::size_t jsonStart = kGlbHeaderBytes + kChunkHeaderBytes;
    // Compares with what is left instead of adding to the untrusted length. In a file of 100 bytes
    // the JSON may take at most 80.
    if (jsonLength > size - jsonStart)
        Fail(path, "bad GLB header: the JSON chunk runs past the end of the file");
    std::size_t next = jsonStart + jsonLength;
    // A file may end with its JSON chunk. If anything follows, it must hold a full chunk header:
    // with 60 bytes of JSON in a file of 100, the next chunk begins at 80.
    if (next < size) {
        if (size - next < kChunkHeaderBytes)
            Fail(path, "bad GLB header: a chunk header is cut off");
        const std::size_t binLength = ReadU32(bytes, next);
        if (ReadU32(bytes, next + sizeof(std::uint32_t)) != kChunkBin)
            Fail(path, "bad GLB header: the second chunk is not BIN");
        // The subtraction cannot wrap, as the check above left room for the header; in the example
        // the BIN chunk may hold up to 100 - 80 - 8 = 12 bytes.
        if (binLength > size - next - kChunkHeaderBytes)
            Fail(path, "bad GLB header: the BIN chunk runs past the end of the file");
    }
    return bytes.subspan(jsonStart, jsonLength);
}

// Counts open brackets in one pass without recursion, so it can run on any text before the parser
// sees it. It does not check that brackets match or that the text is JSON.
bool NestsDeeperThan(std::span<const unsigned char> text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const unsigned char c : text) {
        // Brackets inside strings do not nest. The character after a backslash is skipped, so that
        // the quote in "a\"[" does not end the string early.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 512, the 512th open bracket is allowed and the 513th ends the scan.
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing bracket without an opening one is passed over, as the count would wrap
            // below zero; the parser reports it afterwards.
            --depth;
        }
    }
    return false;
}

// Accepts "2." followed by digits alone: "2.0" and "2.15" pass, while "2", "2.", "2.x" and "3.0"
// do not.
bool IsVersion2(const std::string& version) {
    constexpr std::string_view kMajor = "2.";
    if (!version.starts_with(kMajor) || version.size() == kMajor.size())
        return false;
    return std::all_of(version.begin() + static_cast<std::ptrdiff_t>(kMajor.size()), version.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

json ParseDocument(const fs::path& path, std::span<const unsigned char> text) {
    // Has to come before the parse, which is what the limit on depth is there to protect.
    if (NestsDeeperThan(text, kMaxJsonDepth))
        Fail(path, "not a glTF file: its JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                       " levels");
    json document;
    // parse_error derives from json::exception and so must be caught first. The second handler
    // gets valid JSON whose number no double holds, such as 1e999.
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        Fail(path,
             "not a glTF file: it is not JSON (error at byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception&) {
        Fail(path, "not a glTF file: its JSON holds a number out of range");
    }
    if (!document.is_object())
        Fail(path, "not a glTF file: its JSON is not an object");
    // Each type is tested before the value is used, because get_ref throws a JSON exception of its
    // own on a mismatch, and that would leave here as something other than GltfError.
    const auto asset = document.find("asset");
    if (asset == document.end() || !asset->is_object())
        Fail(path, "not a glTF file: it has no \"asset\"");
    const auto version = asset->find("version");
    if (version == asset->end() || !version->is_string())
        Fail(path, "not a glTF file: its asset has no version");
    if (!IsVersion2(version->get_ref<const std::string&>()))
        Fail(path,
             "not glTF 2: its asset version is " + Quoted(version->get_ref<const std::string&>()));
    return document;
}

// Completes a sentence that starts with "buffer 3". Only an unreadable file leaves the switch, and
// its reason from the reader is worked into the last line.
std::string BufferFileProblem(const ReadFailure& failure) {
    switch (failure.kind) {
        case ReadFailure::Kind::Missing:
            return "refers to a missing file";
        case ReadFailure::Kind::Outside:
            return "refers to a file outside the model's folder";
        case ReadFailure::Kind::NotRegular:
            return "refers to something that is not a file";
        case ReadFailure::Kind::TooLarge:
            return "refers to a file larger than " + MiB(kMaxModelBytes);
        case ReadFailure::Kind::Unreadable:
            break;
    }
    return "refers to a file that " + failure.reason;
}

// Reads every buffer file ahead of tinygltf, for messages that say which
// buffer and why; tinygltf is then handed these bytes.
void ReadBufferFiles(const fs::path& path, const json& document, ModelFolder& access) {
    // Whatever is malformed here, from the list itself to a single uri, is passed over without a
    // word: tinygltf judges the same document next.
    const auto buffers = document.find("buffers");
    if (buffers == document.end() || !buffers->is_array())
        return;
    for (std::size_t i = 0; i < buffers->size(); ++i) {
        const json& buffer = (*buffers)[i];
        const auto uri = buffer.is_object() ? buffer.find("uri") : buffer.end();
        // A buffer without a uri is normal in a GLB file, where buffer 0 lies in the BIN chunk.
        if (!buffer.is_object() || uri == buffer.end() || !uri->is_string())
            continue;
        const std::string& text = uri->get_ref<const std::string&>();
        // Data URIs carry their bytes with them, so there is no file to read.
        if (text.empty() || text.starts_with(kDataUriPrefix))
            continue;
        const std::string relative = DecodeUri(text);
        // Two buffers may name one file; it is read ahead once.
        if (access.readAhead.contains(relative))
            continue;
        ReadFailure failure;
        auto bytes = access.reader.Read(relative, kMaxModelBytes, failure);
        // The message quotes the uri as it stands in the document, not the decoded name, so it can
        // be searched for there.
        if (!bytes)
            Fail(path, "buffer " + std::to_string(i) + " " + BufferFileProblem(failure) + " (" +
                           Quoted(text) + ")");
        access.read.push_back(bytes->identity);
        access.readAhead.emplace(relative, std::move(bytes->bytes));
    }
}

// tinygltf's errors may begin with blank lines and run over several: "\n bad \r\nmore" becomes
// "bad". A text of blanks alone gives an empty string, for which LoadBuffers has words of its own.
std::string FirstLine(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && (text[begin] == '\n' || text[begin] == ' '))
        ++begin;
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos)
        end = text.size();
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

// Parses with tinygltf, which judges everything but the nodes, and returns
// the bytes of every buffer.
std::vector<std::vector<unsigned char>> LoadBuffers(const fs::path& path,
                                                    std::span<const unsigned char> bytes,
                                                    std::span<const unsigned char> jsonText,
                                                    bool binary, ModelFolder& access) {
    tinygltf::TinyGLTF loader;
    // The loader keeps only a pointer to `access`; the caller owns it, and it outlives the loader,
    // which ends with this function.
    loader.SetFsCallbacks(
        {&FileExistsInFolder, &ExpandInFolder, &ReadFileInFolder, &RefuseToWrite, &access});
    loader.SetImageLoader(&KeepNoImage, nullptr);
    tinygltf::Model parsed;
    std::string err;
    std::string warn;
    std::string base = access.folder.string();
    bool loaded = false;
    try {
        // A GLB goes in whole, since tinygltf looks for the chunks itself; for a .gltf the text is
        // the whole file anyway.
        if (binary)
            loaded = loader.LoadBinaryFromMemory(&parsed, &err, &warn, bytes.data(),
                                                 static_cast<unsigned int>(bytes.size()), base);
        else
            loaded = loader.LoadASCIIFromString(&parsed, &err, &warn,
                                                reinterpret_cast<const char*>(jsonText.data()),
                                                static_cast<unsigned int>(jsonText.size()), base);
    } catch (const std::exception& e) {
        Fail(path, std::string("glTF error: ") + e.what());
    }
    // Only `err` is reported; warnings do not stop an import.
    if (!loaded) {
        const std::string line = Shortened(FirstLine(err));
        Fail(path, "glTF error: " + (line.empty() ? std::string("the file does not load") : line));
    }
    std::vector<std::vector<unsigned char>> buffers;
    buffers.reserve(parsed.buffers.size());
    // The bytes are moved, not copied, as the parsed model is dropped on return. Their order is
    // that of the document's "buffers", on which ExportAnimated relies when it pairs the two by
    // index.
    for (tinygltf::Buffer& buffer : parsed.buffers)
        buffers.push_back(std::move(buffer.data));
    return buffers;
}

// ---------------------------------------------------------------- nodes

struct Affine {
    // Starts as the identity. Element (row, col) of the linear part is linear[col * 3 + row].
    Mat3 linear{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3 origin{0, 0, 0};
};

// The product a * b, which applies `b` first and `a` after it.
Mat3 Multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (std::size_t col = 0; col < 3; ++col)
        for (std::size_t row = 0; row < 3; ++row)
            r[col * 3 + row] =
                a[row] * b[col * 3] + a[3 + row] * b[col * 3 + 1] + a[6 + row] * b[col * 3 + 2];
    return r;
}

Vec3 Apply(const Mat3& m, const Vec3& v) {
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

// Rotation of a unit quaternion (x, y, z, w), scaled per column.
Mat3 RotationScale(const std::array<double, 4>& q, const Vec3& s) {
    const double x = q[0], y = q[1], z = q[2], w = q[kQuaternionW];
    // Each printed row is one column of the matrix. A quarter turn about z, with z = w = 0.7071,
    // gives the first column (1 - 2 * 0.5, 2 * 0.5, 0) = (0, 1, 0): x turns to y.
    const Mat3 r{1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                 2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                 2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    Mat3 m{};
    // i / 3 is the column, so the scale acts along the node's own axes before the rotation does.
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = r[i] * s[i / 3];
    return m;
}

// The local transform acts first. Under a parent at (1, 0, 0) with scale 2, a child at (3, 0, 0)
// ends at 2 * 3 + 1 = 7 on x.
Affine Compose(const Affine& parent, const Affine& local) {
    const Vec3 moved = Apply(parent.linear, local.origin);
    return {
        Multiply(parent.linear, local.linear),
        {moved[0] + parent.origin[0], moved[1] + parent.origin[1], moved[2] + parent.origin[2]}};
}

std::string NodeLabel(std::size_t index) {
    return "node " + std::to_string(index);
}

// The node's member `key` as N finite numbers, or nothing when it is absent.
template <std::size_t N>
std::optional<std::array<double, N>> ReadNumbers(const fs::path& path, const json& node,
                                                 std::size_t index, const char* key) {
    const auto member = node.find(key);
    if (member == node.end())
        return std::nullopt;
    const std::string what = NodeLabel(index) + "'s " + key;
    // A member that is there but has the wrong shape is refused, so an empty result can only mean
    // that it is absent and its default applies.
    if (!member->is_array() || member->size() != N)
        Fail(path, what + " is not a list of " + std::to_string(N) + " numbers");
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const json& v = (*member)[i];
        if (!v.is_number())
            Fail(path, what + " is not a list of " + std::to_string(N) + " numbers");
        values[i] = v.get<double>();
        if (!std::isfinite(values[i]))
            Fail(path, what + " is not finite");
    }
    return values;
}

// One node after its checks. `local` keeps doubles for composing world positions, while
// `restTranslation` is the float that the exporter adds keys to.
struct NodeData {
    std::string name;
    std::vector<std::size_t> children;
    Affine local;
    Vector restTranslation;  // metres
};

// Throws at the first problem and changes nothing outside the value it returns. `nodeCount` bounds
// the child indices, so later code can index with them unchecked.
NodeData ReadNode(const fs::path& path, const json& node, std::size_t index,
                  std::size_t nodeCount) {
    const std::string label = NodeLabel(index);
    if (!node.is_object())
        Fail(path, label + " is not an object");
    NodeData data;
    const auto name = node.find("name");
    if (name == node.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        Fail(path, label + " has no name");
    data.name = name->get<std::string>();
    // A std::string may hold a NUL in its middle, while whoever reads the name as a C string would
    // stop there and see a shorter one.
    if (data.name.find('\0') != std::string::npos)
        Fail(path, label + "'s name holds a NUL character");

    if (const auto children = node.find("children"); children != node.end()) {
        if (!children->is_array())
            Fail(path, label + "'s children are not a list");
        for (const json& child : *children) {
            if (!child.is_number_integer())
                Fail(path, label + " has a child that is not a node index");
            // -1 is an integer to the JSON library but not an unsigned one, so it is turned down
            // before get() could turn it into a huge index. A child written as 1.0 has failed the
            // test above.
            const bool inRange =
                child.is_number_unsigned() && child.get<std::uint64_t>() < nodeCount;
            if (!inRange)
                Fail(path, label + " has child " + child.dump() + ", which is not a node");
            data.children.push_back(child.get<std::size_t>());
        }
    }

    // All four are read before any is chosen, so a malformed one is refused even where it would
    // not be used.
    const auto matrix = ReadNumbers<kMatrixSize>(path, node, index, "matrix");
    const auto translation = ReadNumbers<3>(path, node, index, "translation");
    const auto rotation = ReadNumbers<4>(path, node, index, "rotation");
    const auto scale = ReadNumbers<3>(path, node, index, "scale");
    Vec3 rest{0, 0, 0};
    if (matrix) {
        if (translation || rotation || scale)
            Fail(path, label + " has both a matrix and translation, rotation or scale");
        const auto& m = *matrix;
        // The matrix is column-major, so 3, 7, 11 and 15 form its bottom row. It must be exactly
        // 0, 0, 0, 1; there is no tolerance.
        if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[kMatrixSize - 1] != 1)
            Fail(path, label + "'s matrix is not an affine transform");
        // Takes the first three of each column of four; the last column is the translation and
        // goes to `rest`.
        data.local.linear = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
        rest = {m[kMatrixOrigin], m[kMatrixOrigin + 1], m[kMatrixOrigin + 2]};
    } else {
        if (translation)
            rest = *translation;
        // Absent members stand for no rotation and a scale of one; an absent translation leaves
        // `rest` at zero.
        data.local.linear = RotationScale(rotation.value_or(std::array<double, 4>{0, 0, 0, 1}),
                                          scale.value_or(Vec3{1, 1, 1}));
    }
    data.local.origin = rest;
    // Must come before the casts below. `origin` keeps the full double, so deep trees do not add
    // up rounding from floats.
    if (!FitsFloat(rest[0]) || !FitsFloat(rest[1]) || !FitsFloat(rest[2]))
        Fail(path, label + "'s translation is out of range");
    data.restTranslation = {static_cast<float>(rest[0]), static_cast<float>(rest[1]),
                            static_cast<float>(rest[2])};
    return data;
}

unsigned char FoldCase(char c) {
    // As the scene's bone lookup folds: ASCII letters only.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

std::string Folded(const std::string& name) {
    std::string folded(name.size(), '\0');
    std::transform(name.begin(), name.end(), folded.begin(),
                   [](char c) { return static_cast<char>(FoldCase(c)); });
    return folded;
}

void CheckNames(const fs::path& path, const std::vector<NodeData>& nodes,
                const simhost::Model& model) {
    std::unordered_map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // emplace leaves an entry that exists alone, so `it` points at the first node with that
        // name: "Hip" as node 2 and "hip" as node 5 are reported as nodes 2 and 5.
        const auto [it, added] = byName.emplace(Folded(nodes[i].name), i);
        if (!added)
            Fail(path, "nodes " + std::to_string(it->second) + " and " + std::to_string(i) +
                           " have the same name, letter case aside (" +
                           Quoted(nodes[it->second].name) + ", " + Quoted(nodes[i].name) + ")");
        // Asked while the model holds no node of this file yet, so a hit is a bone that was there
        // before the import.
        if (model.Find(nodes[i].name) != nullptr)
            Fail(path, NodeLabel(i) + "'s name " + Quoted(nodes[i].name) +
                           " is already a bone of the model");
    }
}

// No vector is long enough for this to be an index, so it cannot be mistaken for a real parent.
constexpr std::size_t kNoParent = std::numeric_limits<std::size_t>::max();

// Node indices parents first (depth first, children in file order), roots in
// node order; fills `parent`. A tree deeper than kMaxTreeLevels is refused:
// no rig is, and whatever walks it later need not guard its stack.
std::vector<std::size_t> HierarchyOrder(const fs::path& path, const std::vector<NodeData>& nodes,
                                        std::vector<std::size_t>& parent) {
    const std::size_t count = nodes.size();
    // First pass: turn the lists of children into one parent per node. Without a second parent
    // anywhere, the walk below reaches each node at most once.
    parent.assign(count, kNoParent);
    for (std::size_t i = 0; i < count; ++i) {
        for (const std::size_t child : nodes[i].children) {
            // Asked first because a repeated child would also pass for one with two parents, and
            // the message would then name the same node twice.
            if (parent[child] == i)
                Fail(path, NodeLabel(i) + " lists child " + std::to_string(child) + " twice");
            if (parent[child] != kNoParent)
                Fail(path, NodeLabel(child) + " has two parents (nodes " +
                               std::to_string(parent[child]) + " and " + std::to_string(i) + ")");
            parent[child] = i;
        }
    }
    std::vector<std::size_t> order;
    order.reserve(count);
    std::vector<bool> visited(count, false);
    std::vector<std::size_t> level(count, 0);
    std::vector<std::size_t> pending;
    // Second pass: walk down from each root with a stack of its own instead of recursion, so that
    // the depth of the file's tree costs no call stack.
    for (std::size_t root = 0; root < count; ++root) {
        if (parent[root] != kNoParent)
            continue;
        pending.push_back(root);
        while (!pending.empty()) {
            const std::size_t node = pending.back();
            pending.pop_back();
            visited[node] = true;
            // The parent was popped before its children were pushed, so its level is already
            // known.
            level[node] = parent[node] == kNoParent ? 1 : level[parent[node]] + 1;
            if (level[node] > kMaxTreeLevels)
                Fail(path, NodeLabel(node) + " lies " + std::to_string(level[node]) +
                               " levels deep; models of at most " + std::to_string(kMaxTreeLevels) +
                               " levels are read");
            order.push_back(node);
            const auto& children = nodes[node].children;
            // Pushed in reverse because the last one in is the first one out: for children 4 and 7
            // the stack gets 7, then 4, and node 4 comes first.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
    if (order.size() != count) {
        // Every node left over hangs below a cycle; climbing `count` steps
        // lands on it, and the cycle is named by its lowest node.
        std::size_t node = static_cast<std::size_t>(
            std::find(visited.begin(), visited.end(), false) - visited.begin());
        // A node left over has a parent, or it would have been a root, so the climb never falls
        // off the tree. Take three nodes where 0 hangs below 2, and 1 and 2 are each other's
        // parent: from 0 the steps are 2, 1, 2, and the lowest on the cycle is 1. A node that
        // lists itself is a cycle of one.
        for (std::size_t step = 0; step < count; ++step)
            node = parent[node];
        std::size_t lowest = node;
        for (std::size_t n = parent[node]; n != node; n = parent[n])
            lowest = std::min(lowest, n);
        Fail(path, NodeLabel(lowest) + " is part of a cycle of nodes");
    }
    return order;
}

SceneFile Import(const fs::path& path, std::span<const unsigned char> bytes,
                 simhost::Model& model) {
    // Bytes handed over by ImportModelFromBytes have passed no limit yet; those from ImportModel
    // were read under the same one.
    if (bytes.size() > kMaxModelBytes)
        Fail(path, "file is larger than " + MiB(kMaxModelBytes));
    SceneFile scene;
    scene.path = path;
    // Either sign is enough. GLB bytes under another name are read as GLB, and a .glb without the
    // magic gets a message about its header instead of one about JSON.
    scene.binary = HasGlbMagic(bytes) || HasExtension(path, ".glb");
    const std::span<const unsigned char> jsonText =
        scene.binary ? GlbJsonChunk(path, bytes) : bytes;
    // Comes first because the steps after it look members up in an object they take as parsed.
    scene.document = ParseDocument(path, jsonText);

    ModelFolder access(path);
    // Must run before LoadBuffers, which hands these bytes to tinygltf; a missing buffer file is
    // then reported with the buffer's number.
    ReadBufferFiles(path, scene.document, access);
    scene.buffers = LoadBuffers(path, bytes, jsonText, scene.binary, access);
    scene.inputs.insert(scene.inputs.end(), access.read.begin(), access.read.end());

    std::vector<NodeData> nodes;
    // A document without nodes is allowed and adds no bones.
    if (const auto list = scene.document.find("nodes"); list != scene.document.end()) {
        if (!list->is_array())
            Fail(path, "its \"nodes\" are not a list");
        nodes.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i)
            nodes.push_back(ReadNode(path, (*list)[i], i, list->size()));
    }
    CheckNames(path, nodes, model);
    std::vector<std::size_t> parent;
    const std::vector<std::size_t> order = HierarchyOrder(path, nodes, parent);

    std::vector<Affine> world(nodes.size());
    std::vector<Vector> pivot(nodes.size());
    // Parents come first in `order`, so world[parent[i]] is final when a child needs it.
    for (const std::size_t i : order) {
        world[i] =
            parent[i] == kNoParent ? nodes[i].local : Compose(world[parent[i]], nodes[i].local);
        std::array<float, 3> cm{};
        for (std::size_t axis = 0; axis < cm.size(); ++axis) {
            // A translation may fit a float in metres and not in centimetres: 3e37 passes
            // ReadNode, but 3e39 is above float's largest, about 3.4e38.
            const double value = world[i].origin[axis] * kCentimetresPerMetre;
            if (!FitsFloat(value))
                Fail(path, NodeLabel(i) + "'s world position is out of range");
            cm[axis] = static_cast<float>(value);
        }
        pivot[i] = {cm[0], cm[1], cm[2]};
    }

    // Everything is checked: only now does the model change.
    scene.boneOfNode.assign(nodes.size(), nullptr);
    // This and `boneOfNode` are indexed by node, not by the order in which bones are added.
    scene.restTranslation.resize(nodes.size());
    // The same order again, so a parent's bone exists before a child asks for it.
    for (const std::size_t i : order) {
        simhost::Bone* up = parent[i] == kNoParent ? nullptr : scene.boneOfNode[parent[i]];
        // The bone's address is kept; PlanAnimation compares it with the bones of the model it is
        // given, so a scene belongs to the model it was imported into.
        scene.boneOfNode[i] = &model.AddBone(nodes[i].name, up, pivot[i]);
        scene.restTranslation[i] = nodes[i].restTranslation;
    }
    return scene;
}

// ---------------------------------------------------------------- writing

using vibrel::files::OutputFile;

// `count` may be at most four, the size of the array; callers pass the gap up to the next multiple
// of four, which is 0 to 3.
void WriteZeros(OutputFile& file, std::size_t count) {
    constexpr std::array<char, kGlbAlignment> kZeros{};
    file.Write(kZeros.data(), count);
}

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Four characters for every three bytes begun, padding included: 4 bytes give 6 / 3 * 4 = 8.
// JsonPieces::Length counts with this, so it must agree with what Base64Writer writes.
std::uint64_t Base64Length(std::uint64_t bytes) {
    return (bytes + 2) / 3 * 4;
}

// Encodes what it is given as it comes, carrying up to two bytes between calls.
class Base64Writer {
public:
    explicit Base64Writer(OutputFile& out) : out_(out) {}

    // May be called any number of times with any sizes: the text comes out as if all bytes had
    // come at once, provided Finish follows the last call.
    void Write(const unsigned char* data, std::size_t size) {
        // Completes a group begun by an earlier call. After 4 bytes one is left waiting; of the
        // next 5, two complete its group and the other three are encoded directly.
        while (size > 0 && pendingCount_ > 0 && pendingCount_ < 3) {
            pending_[pendingCount_++] = *data++;
            --size;
            if (pendingCount_ == 3) {
                Encode(pending_.data(), 3);
                pendingCount_ = 0;
            }
        }
        const std::size_t whole = size / 3 * 3;
        Encode(data, whole);
        // At most two bytes are left over. If the data ran out while the loop above was still
        // filling, nothing remains here and the pending bytes stay.
        for (std::size_t i = whole; i < size; ++i)
            pending_[pendingCount_++] = data[i];
    }
    // Writes the one or two bytes still waiting, padded with '='. Nothing does this on
    // destruction, so leaving it out would lose them.
    void Finish() {
        if (pendingCount_ == 0)
            return;
        const unsigned a = pending_[0];
        const unsigned b = pendingCount_ > 1 ? pending_[1] : 0u;
        // The single byte 'M' (77) gives 77 >> 2 = 19, 'T', and (77 & 3) << 4 = 16, 'Q', hence
        // "TQ==". With two bytes the third character holds the low four bits of the second.
        std::array<char, 4> group{kBase64Alphabet[a >> 2],
                                  kBase64Alphabet[((a & 3u) << 4) | (b >> 4)],
                                  pendingCount_ > 1 ? kBase64Alphabet[(b & 15u) << 2] : '=', '='};
        out_.Write(group.data(), group.size());
        pendingCount_ = 0;
    }

private:
    // `size` must be a multiple of three; a remainder would be dropped, which is why Write holds
    // it back.
    void Encode(const unsigned char* data, std::size_t size) {
        std::array<char, kStagingBytes / 3 * 4> text;
        std::size_t used = 0;
        for (std::size_t i = 0; i + 3 <= size; i += 3) {
            // Three bytes make 24 bits, cut into four indices of six bits from the top down.
            const unsigned v = (static_cast<unsigned>(data[i]) << 16) |
                               (static_cast<unsigned>(data[i + 1]) << 8) | data[i + 2];
            text[used++] = kBase64Alphabet[(v >> 18) & 63u];
            text[used++] = kBase64Alphabet[(v >> 12) & 63u];
            text[used++] = kBase64Alphabet[(v >> 6) & 63u];
            text[used++] = kBase64Alphabet[v & 63u];
            // The buffer holds 48 * 1024 / 3 * 4 = 65536 characters, a multiple of four, so it
            // fills up exactly and never in the middle of a group.
            if (used == text.size()) {
                out_.Write(text.data(), used);
                used = 0;
            }
        }
        out_.Write(text.data(), used);
    }

    OutputFile& out_;
    std::array<unsigned char, 3> pending_{};
    std::size_t pendingCount_ = 0;
};

// Has the same two calls as Base64Writer, so that WriteAnimationBytes can send the same bytes to a
// BIN chunk or into a data URI.
class RawWriter {
public:
    explicit RawWriter(OutputFile& out) : out_(out) {}
    void Write(const unsigned char* data, std::size_t size) { out_.Write(data, size); }
    void Finish() {}

private:
    OutputFile& out_;
};

// ---------------------------------------------------------------- the animation

float TimeOf(std::int32_t tick) {
    // The check, the accessor's first and last times and the written bytes all go through this one
    // conversion, so they cannot differ by a rounding.
    return static_cast<float>(Time::FromTicks(tick).Seconds());
}

// Rest translation in metres plus a key in centimetres; nothing when no float holds it.
std::optional<float> SampleOf(float rest, float key) {
    // A key is an offset from the rest position: rest 1.2 m and a key of 30 cm give 1.5 m. The sum
    // is made in double and rounded to float once.
    const double value =
        static_cast<double>(rest) + static_cast<double>(key) / kCentimetresPerMetre;
    if (!FitsFloat(value))
        return std::nullopt;
    return static_cast<float>(value);
}

std::array<float, 3> SamplesOf(const Vector& rest, const simhost::Key& key) {
    // Reads the results without testing them. This holds because ScanChannel has refused every key
    // without a finite sample, and only as long as the keys are unchanged since.
    return {*SampleOf(rest.x, key.x), *SampleOf(rest.y, key.y), *SampleOf(rest.z, key.z)};
}

// One keyed bone and where its data go. PlanAnimation fills in the bone and its range, GroupInputs
// sets `input`, and AddAnimation sets the last two fields.
struct ChannelPlan {
    const simhost::Bone* bone = nullptr;
    std::size_t node = 0;
    Vector rest;
    std::size_t count = 0;
    std::uint64_t tickHash = 0;
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    std::size_t input = 0;  // into AnimationPlan::inputs
    // Set for the first channel to use its input: that channel's samples are preceded by the
    // times, both in the offsets and in the bytes.
    bool writesInput = false;
    std::size_t outputAccessor = 0;
};

// A list of key times that one or more channels share.
struct InputPlan {
    const simhost::VectorChannel* keys = nullptr;  // the first channel with these ticks
    std::size_t count = 0;
    std::uint64_t tickHash = 0;
    float first = 0;
    float last = 0;
    std::vector<std::int32_t> ticks;  // held only while another channel may share them
    std::size_t accessor = 0;
};

struct AnimationPlan {
    std::vector<ChannelPlan> channels;
    std::vector<InputPlan> inputs;
    // Total size of times and samples. It is zero until AddAnimation has laid them out, so
    // EmitDocument may only run after that.
    std::uint64_t bytes = 0;
};

// Checks one channel's keys without holding them: times at or after zero and
// strictly increasing as floats, every sample finite as a float.
void ScanChannel(const fs::path& out, ChannelPlan& plan) {
    const std::string bone = "bone " + Quoted(plan.bone->Name());
    // An FNV-style hash over whole ticks. It only has to find likely matches, because GroupInputs
    // compares the ticks themselves before it shares them.
    constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
    constexpr std::uint64_t kFnvPrime = 1099511628211ull;
    std::uint64_t hash = kFnvBasis;
    bool first = true;
    std::int32_t lastTick = 0;
    float lastTime = 0;
    const Vector rest = plan.rest;
    // Start at the far ends, so that the first sample replaces both.
    plan.min.fill(std::numeric_limits<float>::max());
    plan.max.fill(std::numeric_limits<float>::lowest());
    plan.bone->Translate().ForEachKey([&](const simhost::Key& key) {
        if (key.tick < 0)
            Fail(out, bone + " has a key before time 0 (tick " + std::to_string(key.tick) + ")");
        const float time = TimeOf(key.tick);
        // A float has 24 bits of precision, so late in a long animation two different ticks can
        // round to the same second, while glTF wants strictly increasing times. Keys out of order
        // fail here as well.
        if (!first && !(time > lastTime))
            Fail(out, bone + "'s keys at ticks " + std::to_string(lastTick) + " and " +
                          std::to_string(key.tick) +
                          " fall on the same time in seconds as a float");
        const std::array<std::optional<float>, 3> samples{
            SampleOf(rest.x, key.x), SampleOf(rest.y, key.y), SampleOf(rest.z, key.z)};
        for (std::size_t axis = 0; axis < samples.size(); ++axis) {
            if (!samples[axis])
                Fail(out, bone + "'s key at tick " + std::to_string(key.tick) +
                              " gives a translation that is no finite float");
            // Taken from the same rounded floats that are written, so the accessor's bounds match
            // its data exactly.
            plan.min[axis] = std::min(plan.min[axis], *samples[axis]);
            plan.max[axis] = std::max(plan.max[axis], *samples[axis]);
        }
        hash = (hash ^ static_cast<std::uint32_t>(key.tick)) * kFnvPrime;
        first = false;
        lastTick = key.tick;
        lastTime = time;
    });
    plan.tickHash = hash;
}

bool SameTicks(const simhost::VectorChannel& channel, const std::vector<std::int32_t>& ticks) {
    std::size_t i = 0;
    // Equal counts are settled first, which keeps `i` inside `ticks`. After a mismatch the walk
    // goes on, but neither compares nor counts any further.
    bool same = channel.KeyCount() == ticks.size();
    if (same)
        channel.ForEachKey([&](const simhost::Key& key) { same = same && key.tick == ticks[i++]; });
    return same;
}

// One input accessor per distinct tick sequence. A candidate with the same
// count and hash is compared exactly, against ticks copied from the first
// channel of the group only once a second one may join it.
void GroupInputs(AnimationPlan& plan) {
    std::unordered_multimap<std::uint64_t, std::size_t> byHash;
    for (ChannelPlan& channel : plan.channels) {
        const simhost::VectorChannel& keys = channel.bone->Translate();
        bool found = false;
        const auto [begin, end] = byHash.equal_range(channel.tickHash);
        for (auto it = begin; it != end && !found; ++it) {
            InputPlan& input = plan.inputs[it->second];
            if (input.count != channel.count)
                continue;
            // Empty can only mean not copied yet, since PlanAnimation leaves out channels without
            // keys.
            if (input.ticks.empty()) {
                input.ticks.reserve(input.count);
                input.keys->ForEachKey(
                    [&](const simhost::Key& key) { input.ticks.push_back(key.tick); });
            }
            // The hash has only suggested this group; a channel that differs in a single tick goes
            // on to the next candidate or gets an input of its own.
            if (SameTicks(keys, input.ticks)) {
                channel.input = it->second;
                found = true;
            }
        }
        if (found)
            continue;
        InputPlan input;
        input.keys = &keys;
        input.count = channel.count;
        input.tickHash = channel.tickHash;
        // ScanChannel has shown that the times increase, so the first and the last key are also
        // the accessor's min and max.
        input.first = TimeOf(keys.KeyAt(0).tick);
        input.last = TimeOf(keys.KeyAt(keys.KeyCount() - 1).tick);
        // An index, not a pointer: `inputs` may move its elements as it grows.
        channel.input = plan.inputs.size();
        byHash.emplace(channel.tickHash, plan.inputs.size());
        plan.inputs.push_back(std::move(input));
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    for (InputPlan& input : plan.inputs)
        std::vector<std::int32_t>().swap(input.ticks);
}

AnimationPlan PlanAnimation(const fs::path& out, const SceneFile& scene,
                            const simhost::Model& model) {
    std::unordered_map<const simhost::Bone*, std::size_t> nodeOfBone;
    for (std::size_t i = 0; i < scene.boneOfNode.size(); ++i)
        nodeOfBone.emplace(scene.boneOfNode[i], i);
    AnimationPlan plan;
    // The channels follow the order of the model's bones, and every later step keeps that order.
    for (const auto& bone : model.Bones()) {
        if (bone->Translate().KeyCount() == 0)
            continue;
        const auto node = nodeOfBone.find(bone.get());
        // A keyed bone that did not come from this scene has no node to animate. It is refused,
        // because leaving it out would lose motion without a word.
        if (node == nodeOfBone.end() || node->second >= scene.restTranslation.size())
            Fail(out, "bone " + Quoted(bone->Name()) + " has keys but is no node of " +
                          DisplayName(scene.path));
        ChannelPlan channel;
        channel.bone = bone.get();
        channel.node = node->second;
        channel.rest = scene.restTranslation[node->second];
        channel.count = bone->Translate().KeyCount();
        ScanChannel(out, channel);
        plan.channels.push_back(channel);
    }
    // Needs every channel's count and hash, so it waits until all have been scanned.
    GroupInputs(plan);
    return plan;
}

// Translation, rotation and scale of an affine matrix, or nothing when it
// shears, mirrors or flattens.
std::optional<json> Decompose(const json& matrix) {
    // The matrix is taken from the document again, not from what ReadNode made of it, so its shape
    // is tested anew; here a misfit gives an empty result instead of an error.
    if (!matrix.is_array() || matrix.size() != kMatrixSize)
        return std::nullopt;
    std::array<double, kMatrixSize> m{};
    for (std::size_t i = 0; i < kMatrixSize; ++i) {
        if (!matrix[i].is_number())
            return std::nullopt;
        m[i] = matrix[i].get<double>();
    }
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[kMatrixSize - 1] != 1)
        return std::nullopt;
    Vec3 scale{};
    Mat3 r{};
    for (std::size_t col = 0; col < 3; ++col) {
        // Columns are four apart in the document; the fourth value of each is the bottom row
        // checked above.
        const double* c = &m[col * 4];
        scale[col] = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // Written as a negation so that NaN fails too. A column of length zero has no direction to
        // divide out.
        if (!(scale[col] > 0) || !std::isfinite(scale[col]))
            return std::nullopt;
        for (std::size_t row = 0; row < 3; ++row)
            r[col * 3 + row] = c[row] / scale[col];
    }
    // r(row, col) = r[col * 3 + row]
    auto at = [&](std::size_t row, std::size_t col) { return r[col * 3 + row]; };
    // With the lengths divided out, this is 1 for a pure rotation and negative for a mirrored one,
    // which no positive scale and rotation can express.
    const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(2, 1) * at(1, 2)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(2, 0) * at(1, 2)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(2, 0) * at(1, 1));
    if (!(det > 0))
        return std::nullopt;
    std::array<double, 4> q{};
    const double trace = at(0, 0) + at(1, 1) + at(2, 2);
    // Each branch divides by the component that is largest, or large enough, so that `s` stays
    // away from zero. The identity has trace 3, s = 4 and w = 1; half a turn about x has trace -1,
    // takes the next branch with s = 4, and gets x = 1.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        q = {(at(2, 1) - at(1, 2)) / s, (at(0, 2) - at(2, 0)) / s, (at(1, 0) - at(0, 1)) / s,
             s / 4};
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
        const double s = std::sqrt(1 + at(0, 0) - at(1, 1) - at(2, 2)) * 2;
        q = {s / 4, (at(0, 1) + at(1, 0)) / s, (at(0, 2) + at(2, 0)) / s,
             (at(2, 1) - at(1, 2)) / s};
    } else if (at(1, 1) > at(2, 2)) {
        const double s = std::sqrt(1 + at(1, 1) - at(0, 0) - at(2, 2)) * 2;
        q = {(at(0, 1) + at(1, 0)) / s, s / 4, (at(1, 2) + at(2, 1)) / s,
             (at(0, 2) - at(2, 0)) / s};
    } else {
        const double s = std::sqrt(1 + at(2, 2) - at(0, 0) - at(1, 1)) * 2;
        q = {(at(0, 2) + at(2, 0)) / s, (at(1, 2) + at(2, 1)) / s, s / 4,
             (at(1, 0) - at(0, 1)) / s};
    }
    // Removes what rounding has left over, as RotationScale expects a unit quaternion.
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q)
        c /= norm;
    // Shear passes all the tests above, but a rebuilt matrix cannot show it and so differs from
    // the input. The tolerance grows with the node: at a largest scale of 2, an element may be off
    // by 2e-5.
    const Mat3 rebuilt = RotationScale(q, scale);
    const double largest = std::max({scale[0], scale[1], scale[2]});
    for (std::size_t col = 0; col < 3; ++col)
        for (std::size_t row = 0; row < 3; ++row)
            if (!(std::fabs(rebuilt[col * 3 + row] - m[col * 4 + row]) <=
                  kDecomposeTolerance * largest))
                return std::nullopt;
    json trs = json::object();
    trs["translation"] = {m[kMatrixOrigin], m[kMatrixOrigin + 1], m[kMatrixOrigin + 2]};
    trs["rotation"] = q;
    trs["scale"] = scale;
    return trs;
}

// Null means that the member is absent, which is allowed. The pointer leads into the scene's
// document and holds as long as that is unchanged.
const json* ListMember(const fs::path& out, const SceneFile& scene, const char* key) {
    const auto it = scene.document.find(key);
    if (it == scene.document.end())
        return nullptr;
    if (!it->is_array())
        Fail(out, "the " + Quoted(key) + " of " + DisplayName(scene.path) + " are not a list");
    return &*it;
}

// A copy: the new entries are added to it, and the scene stays as it was imported.
json ListOrEmpty(const json* list) {
    return list != nullptr ? *list : json::array();
}

// Rounds up to a multiple of four: 13 becomes 16, while 0 and 16 stay.
std::uint64_t Align(std::uint64_t offset) {
    return (offset + kGlbAlignment - 1) / kGlbAlignment * kGlbAlignment;
}

// The members the animation adds to or changes in the document.
struct Additions {
    json members = json::object();      // top-level members that replace the input's
    std::uint64_t animationOffset = 0;  // in its buffer
};

Additions AddAnimation(const fs::path& out, const SceneFile& scene, AnimationPlan& plan,
                       std::size_t buffer, std::uint64_t offset) {
    Additions additions;
    // Without keys nothing is added and `plan.bytes` stays zero, so the document keeps its
    // accessors, views and animations.
    if (plan.channels.empty())
        return additions;
    json accessors = ListOrEmpty(ListMember(out, scene, "accessors"));
    json views = ListOrEmpty(ListMember(out, scene, "bufferViews"));
    json animations = ListOrEmpty(ListMember(out, scene, "animations"));
    additions.animationOffset = offset;
    // Gives every accessor a view of its own at the running `offset` and moves on by its length,
    // leaving no gaps. New entries go behind the existing ones, so the indices already used in the
    // document remain right.
    auto addAccessor = [&](std::uint64_t byteLength, std::size_t count, const char* type, json min,
                           json max) {
        views.push_back({{"buffer", buffer}, {"byteOffset", offset}, {"byteLength", byteLength}});
        accessors.push_back({{"bufferView", views.size() - 1},
                             {"componentType", kComponentFloat},
                             {"count", count},
                             {"type", type},
                             {"min", std::move(min)},
                             {"max", std::move(max)}});
        offset += byteLength;
        return accessors.size() - 1;
    };
    std::vector<bool> inputWritten(plan.inputs.size(), false);
    json samplers = json::array();
    json channels = json::array();
    // This loop fixes the order that WriteAnimationBytes repeats: a channel's times if it is the
    // first to use them, then its samples. Two channels of 10 keys with the same ticks take 40 +
    // 120 + 120 = 280 bytes.
    for (ChannelPlan& channel : plan.channels) {
        InputPlan& input = plan.inputs[channel.input];
        if (!inputWritten[channel.input]) {
            inputWritten[channel.input] = true;
            channel.writesInput = true;
            input.accessor = addAccessor(input.count * kFloatBytes, input.count, "SCALAR",
                                         json::array({input.first}), json::array({input.last}));
        }
        channel.outputAccessor = addAccessor(channel.count * kVec3Bytes, channel.count, "VEC3",
                                             channel.min, channel.max);
        samplers.push_back({{"input", input.accessor},
                            {"output", channel.outputAccessor},
                            {"interpolation", "LINEAR"}});
        channels.push_back({{"sampler", samplers.size() - 1},
                            {"target", {{"node", channel.node}, {"path", "translation"}}}});
    }
    plan.bytes = offset - additions.animationOffset;
    // Joins the animations that the model already has; none is replaced.
    animations.push_back({{"name", kAnimationName},
                          {"samplers", std::move(samplers)},
                          {"channels", std::move(channels)}});
    additions.members["accessors"] = std::move(accessors);
    additions.members["bufferViews"] = std::move(views);
    additions.members["animations"] = std::move(animations);

    // A keyed node's matrix becomes translation, rotation and scale, which an
    // animation can drive.
    const json* nodes = ListMember(out, scene, "nodes");
    json changed;
    for (const ChannelPlan& channel : plan.channels) {
        // Guards the index below in case the scene's document was altered after the import.
        if (nodes == nullptr || channel.node >= nodes->size() ||
            !(*nodes)[channel.node].is_object())
            Fail(out, "bone " + Quoted(channel.bone->Name()) + " has keys but is no node of " +
                          DisplayName(scene.path));
        const json& node = (*nodes)[channel.node];
        const auto matrix = node.find("matrix");
        if (matrix == node.end())
            continue;
        const auto trs = Decompose(*matrix);
        if (!trs)
            Fail(out, "bone " + Quoted(channel.bone->Name()) +
                          " has keys, but its node's matrix is no translation, rotation and scale");
        // The node list is copied only once a matrix has to go; if none does, "nodes" is not among
        // the replaced members.
        if (changed.is_null())
            changed = *nodes;
        json& edited = changed[channel.node];
        // The two forms may not stand side by side in a node; ReadNode would refuse such a file.
        edited.erase("matrix");
        edited.update(*trs);
    }
    if (!changed.is_null())
        additions.members["nodes"] = std::move(changed);
    return additions;
}

// What the writer emits, in order: text, or bytes as base64, or the
// animation's bytes as base64. Lengths are known before anything is written.
struct Piece {
    // The only member that owns its content. `view` and `bytes` point into the scene, which must
    // outlive the pieces.
    std::string text;
    std::string_view view;
    const std::vector<unsigned char>* bytes = nullptr;
    bool animation = false;
};

class JsonPieces {
public:
    explicit JsonPieces(std::uint64_t animationBytes) : animationBytes_(animationBytes) {}

    void Text(std::string text) {
        // Joins neighbouring texts into one piece. After a view this must not happen: WritePieces
        // writes a piece's text before its view, so the added text would end up in front.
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

    // Counts the same pieces that WritePieces writes. A GLB header needs this number before the
    // first byte of JSON goes out.
    std::uint64_t Length() const {
        std::uint64_t length = 0;
        for (const Piece& piece : pieces_)
            length += piece.text.size() + piece.view.size() +
                      (piece.bytes != nullptr ? Base64Length(piece.bytes->size()) : 0) +
                      (piece.animation ? Base64Length(animationBytes_) : 0);
        return length;
    }
    const std::vector<Piece>& Pieces() const { return pieces_; }

private:
    std::uint64_t animationBytes_;
    std::vector<Piece> pieces_;
};

// True for text that JSON would write unchanged: printable ASCII without quotes and backslashes.
// Anything else goes through the JSON library.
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
    // Built member by member, so that a long data URI is not copied along only to be removed
    // again.
    json members = json::object();
    if (original.is_object())
        for (const auto& [key, value] : original.items())
            if (key != "uri" && key != "byteLength")
                members[key] = value;
    members["byteLength"] = byteLength;
    std::string text = members.dump();
    // Opens the object up for the uri: {"byteLength":8} loses its brace and goes on with a comma.
    // That comma is always right, as byteLength is there at the least.
    text.pop_back();  // the closing brace
    if (uri == BufferUri::Omit) {
        pieces.Text(text + "}");
        return;
    }
    pieces.Text(text + ",\"uri\":");
    if (uri == BufferUri::Keep) {
        // Keep needs an original with a string uri; EmitDocument asks HasDataUri before choosing
        // it.
        const std::string& kept = original["uri"].get_ref<const std::string&>();
        if (NeedsNoEscape(kept)) {
            pieces.Text("\"");
            // A data URI can be as large as the buffer itself, so it is only pointed to and stays
            // in the document.
            pieces.View(kept);
            pieces.Text("\"}");
        } else {
            pieces.Text(json(kept).dump() + "}");
        }
        return;
    }
    pieces.Text("\"" + std::string(kOctetStreamUri));
    if (uri == BufferUri::Inline)
        pieces.Base64(*bytes);
    else
        pieces.AnimationBase64();
    pieces.Text("\"}");
}

// False for a buffer that came from a file, which is why EmitDocument embeds its bytes and the
// output needs no file beside it.
bool HasDataUri(const json& buffer) {
    if (!buffer.is_object())
        return false;
    const auto uri = buffer.find("uri");
    return uri != buffer.end() && uri->is_string() &&
           uri->get_ref<const std::string&>().starts_with(kDataUriPrefix);
}

// Writes the times and samples in the order in which AddAnimation gave out their offsets, through
// whichever sink is given, and finishes that sink.
template <class Sink>
void WriteAnimationBytes(const AnimationPlan& plan, Sink& sink) {
    std::array<unsigned char, kStagingBytes> staging{};
    std::size_t used = 0;
    auto put = [&](const void* data, std::size_t size) {
        // Pieces of 4 and 12 bytes mix, so the buffer may be sent before it is quite full and at a
        // length that is no multiple of three; Base64Writer carries the rest over.
        if (used + size > staging.size()) {
            sink.Write(staging.data(), used);
            used = 0;
        }
        std::memcpy(staging.data() + used, data, size);
        used += size;
    };
    for (const ChannelPlan& channel : plan.channels) {
        const simhost::VectorChannel& keys = channel.bone->Translate();
        // A channel that shares its times writes none; its accessor points back to those of the
        // first.
        if (channel.writesInput)
            keys.ForEachKey([&](const simhost::Key& key) {
                const float time = TimeOf(key.tick);
                put(&time, sizeof time);
            });
        const Vector rest = channel.rest;
        keys.ForEachKey([&](const simhost::Key& key) {
            const std::array<float, 3> sample = SamplesOf(rest, key);
            put(sample.data(), kVec3Bytes);
        });
    }
    // Sends what is left before Finish, since base64 padding may only come at the very end.
    sink.Write(staging.data(), used);
    sink.Finish();
}

void WritePieces(OutputFile& file, const JsonPieces& pieces, const AnimationPlan& plan) {
    for (const Piece& piece : pieces.Pieces()) {
        // Both are written for every piece; the one that is not in use is empty and adds nothing.
        file.Write(piece.text);
        file.Write(piece.view);
        if (piece.bytes != nullptr) {
            // A new encoder for each piece: every data URI is a base64 text of its own, with its
            // own padding.
            Base64Writer base64(file);
            base64.Write(piece.bytes->data(), piece.bytes->size());
            base64.Finish();
        }
        if (piece.animation) {
            Base64Writer base64(file);
            WriteAnimationBytes(plan, base64);
        }
    }
}

// The whole document as JSON pieces, top-level members in the document's order.
JsonPieces EmitDocument(const SceneFile& scene, const Additions& additions,
                        const AnimationPlan& plan, bool glb, std::uint64_t binBufferLength) {
    JsonPieces out(plan.bytes);
    const json& document = scene.document;
    const json* buffers = nullptr;
    if (const auto it = document.find("buffers"); it != document.end())
        buffers = &*it;
    const std::size_t inputBuffers = buffers != nullptr ? buffers->size() : 0;
    const bool animated = !plan.channels.empty();

    // The union of the input's members and the added ones. json's default object keeps its keys
    // sorted, so sorting the union and dropping doubles leaves the old members in their order and
    // puts the new ones where they belong.
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    for (const auto& [key, value] : additions.members.items())
        keys.push_back(key);
    // A model without buffers gets the member once there is an animation to store.
    if (animated || (glb && inputBuffers > 0))
        keys.emplace_back("buffers");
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
            // A member from the additions wins over the input's, which it already includes.
            out.Text(added != additions.members.end() ? added->dump() : document.at(key).dump());
            continue;
        }
        out.Text("[");
        for (std::size_t i = 0; i < inputBuffers; ++i) {
            if (i > 0)
                out.Text(",");
            const json& buffer = (*buffers)[i];
            // In a GLB, buffer 0 has no uri, which is what ties it to the BIN chunk. Its new
            // length covers the animation behind the old bytes.
            if (glb && i == 0)
                EmitBuffer(out, buffer, binBufferLength, BufferUri::Omit, nullptr);
            else
                EmitBuffer(out, buffer, scene.buffers[i].size(),
                           HasDataUri(buffer) ? BufferUri::Keep : BufferUri::Inline,
                           &scene.buffers[i]);
        }
        // Comes after all input buffers, so its index is their number, the one ExportAnimated gave
        // to the animation's views.
        if (animated && !glb) {
            if (inputBuffers > 0)
                out.Text(",");
            EmitBuffer(out, json::object(), plan.bytes, BufferUri::Animation, nullptr);
        } else if (glb && inputBuffers == 0 && binBufferLength > 0) {
            // The GLB had no buffer before, so this one becomes buffer 0 and holds the animation
            // alone.
            EmitBuffer(out, json::object(), binBufferLength, BufferUri::Omit, nullptr);
        }
        out.Text("]");
    }
    out.Text("}");
    return out;
}

// Keeps the low 32 bits only. ExportAnimated has checked the total against that range, and each
// chunk is smaller than the total.
void WriteLe32(OutputFile& file, std::uint64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    file.Write(&v, sizeof v);
}

}  // namespace

SceneFile ImportModel(const fs::path& path, simhost::Model& model) {
    ReadFailure failure;
    const auto file = vibrel::files::ReadRegularFile(path, kMaxModelBytes, failure);
    if (!file)
        Fail(path, ReasonOf(failure));
    SceneFile scene = Import(path, file->bytes, model);
    // The model's own file comes first, ahead of the buffers and images it refers to.
    scene.inputs.insert(scene.inputs.begin(), file->identity);
    return scene;
}

SceneFile ImportModelFromBytes(const fs::path& path, const std::vector<unsigned char>& bytes,
                               simhost::Model& model) {
    // No file was opened for the model itself, so `inputs` lists only those it refers to; `path`
    // still serves to find their folder and to name the model in messages.
    return Import(path, bytes, model);
}

void ExportAnimated(const SceneFile& scene, const simhost::Model& model, const fs::path& out) {
    // The name of the output alone decides the format; a scene read from a .gltf can be written as
    // .glb and the other way round.
    const bool glb = HasExtension(out, ".glb");
    if (!glb && !HasExtension(out, ".gltf"))
        Fail(out,
             "unsupported file type " + Quoted(out.extension().string()) + "; write .gltf or .glb");
    // A bare file name has an empty parent path, which is_directory would not accept.
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        Fail(out, "the folder " + Quoted(folder.string()) + " does not exist");
    // An output that does not exist yet makes the comparison false or sets `ec`; both count as a
    // different file. Links and different spellings of one path are seen through.
    if (!scene.path.empty() && fs::equivalent(out, scene.path, ec) && !ec)
        Fail(out, "is the model it was read from; choose another file to write");

    // From here to the opening of the file everything is only planned, so bad keys or an unfit
    // matrix are reported before any output is begun.
    AnimationPlan plan = PlanAnimation(out, scene, model);

    const json* buffers = ListMember(out, scene, "buffers");
    const std::size_t inputBuffers = buffers != nullptr ? buffers->size() : 0;
    // EmitDocument takes the buffer object and its bytes by the same index, so the two lists must
    // be equally long.
    if (scene.buffers.size() != inputBuffers)
        Fail(out, "the scene read from " + DisplayName(scene.path) + " lost its buffers");
    // In a .glb, buffer 0 is the BIN chunk and the animation follows its bytes;
    // in a .gltf, the animation is a buffer of its own.
    const std::uint64_t binPrefix = glb && inputBuffers > 0 ? Align(scene.buffers[0].size()) : 0;
    // If buffer 0 has 10 bytes, the animation in a .glb starts at offset 12 of that buffer; in a
    // .gltf with two buffers it is buffer 2 and starts at 0.
    const std::size_t animationBuffer = glb ? 0 : inputBuffers;
    // Also sets `plan.bytes` and `writesInput`, which the lines below and the writer need.
    const Additions additions = AddAnimation(out, scene, plan, animationBuffer, binPrefix);
    const bool animated = !plan.channels.empty();
    // The buffer's own length, without the chunk's padding. Without an animation this is the
    // input's exact size, so 10 bytes stay 10 while the chunk takes 12.
    const std::uint64_t binBufferLength =
        !glb ? 0
             : (animated ? binPrefix + plan.bytes
                         : (inputBuffers > 0 ? scene.buffers[0].size() : 0));
    const JsonPieces pieces = EmitDocument(scene, additions, plan, glb, binBufferLength);

    try {
        OutputFile file(out);
        if (!glb) {
            WritePieces(file, pieces, plan);
        } else {
            // The GLB header and the chunk header both come before the JSON, so its length is
            // worked out from the pieces.
            const std::uint64_t jsonLength = pieces.Length();
            const std::uint64_t jsonChunk = Align(jsonLength);
            const bool hasBin = binBufferLength > 0;
            const std::uint64_t binChunk = Align(binBufferLength);
            const std::uint64_t total = kGlbHeaderBytes + kChunkHeaderBytes + jsonChunk +
                                        (hasBin ? kChunkHeaderBytes + binChunk : 0);
            // The length fields have 32 bits. A .gltf has no such fields, hence the advice in the
            // message.
            if (total > std::numeric_limits<std::uint32_t>::max())
                Fail(out, "would be larger than a GLB file can be (4 GiB); write .gltf instead");
            WriteLe32(file, kGlbMagic);
            WriteLe32(file, kGlbVersion);
            WriteLe32(file, total);
            // The chunk's length counts its padding, here and for BIN below.
            WriteLe32(file, jsonChunk);
            WriteLe32(file, kChunkJson);
            WritePieces(file, pieces, plan);
            file.Write(std::string(jsonChunk - jsonLength, kJsonPadding));
            if (hasBin) {
                WriteLe32(file, binChunk);
                WriteLe32(file, kChunkBin);
                if (inputBuffers > 0) {
                    file.Write(scene.buffers[0].data(), scene.buffers[0].size());
                    // Fills the gap between the old bytes and the animation, so that its floats
                    // start at the aligned offset given in the views.
                    WriteZeros(file, binPrefix - scene.buffers[0].size());
                }
                if (animated) {
                    RawWriter raw(file);
                    WriteAnimationBytes(plan, raw);
                }
                // An animation already ends on a multiple of four, so this adds zeros only behind
                // a buffer that is passed on unchanged.
                WriteZeros(file, binChunk - binBufferLength);
            }
            // The lengths in the header came from the plan. If the bytes written do not add up to
            // them, the file is given up before Commit.
            if (file.Written() != total)
                Fail(out, "was not written as planned (" + std::to_string(file.Written()) + " of " +
                              std::to_string(total) + " bytes)");
        }
        // For a .gltf the pieces are the whole file, so their length is the number to meet.
        if (!glb && file.Written() != pieces.Length())
            Fail(out, "was not written as planned (" + std::to_string(file.Written()) + " of " +
                          std::to_string(pieces.Length()) + " bytes)");
        // The last step on purpose: any error above leaves the block without reaching it.
        file.Commit();
    } catch (const vibrel::files::OutputFileError& error) {
        Fail(out, error.Reason());
    }
}

}  // namespace vibrel::gltf
