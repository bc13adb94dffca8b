#include "apps/host/outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>
#include <vector>

#include "apps/common/output_file.h"
#include "apps/common/write_buffer.h"
#include "apps/host/dialog_results.h"
#include "apps/host/key_arrays.h"
#include "apps/host/keys_csv.h"
#include "apps/host/shown_text.h"
#include "apps/host/stop_signals.h"
#include "rig/naming.h"

namespace fs = std::filesystem;

namespace vibrel::host {

namespace {

// Hands a stream's bytes to standard output and keeps the first failure.
class StandardOutputBuffer : public vibrel::files::WriteBuffer {
public:
    explicit StandardOutputBuffer(std::FILE* out) : out_(out) {}
    // Flushes; the reason of the first failure, or "" when all went out.
    std::string Finish() {
        if (pubsync() != 0 && error_.empty())
            error_ = "a write failed";
        if (error_.empty() && std::fflush(out_) != 0)
            error_ = std::generic_category().message(errno);
        if (error_.empty() && std::ferror(out_))
            error_ = "a write failed";
        if (const int signal = StopSignal(); signal != 0)
            error_ = "stopped by " + SignalName(signal);
        return error_;
    }

protected:
    bool Put(const char* data, std::size_t size) override {
        if (!error_.empty())
            return false;
        // Written piece by piece rather than through stdio, which would go on
        // with the rest of a write that a stop signal cut short and wait there
        // for a reader that is gone; what stdio holds goes first.
        if (std::fflush(out_) != 0) {
            error_ = std::generic_category().message(errno);
            return false;
        }
        while (size > 0) {
            if (const int signal = StopSignal(); signal != 0) {
                error_ = "stopped by " + SignalName(signal);
                return false;
            }
            const ssize_t put = ::write(::fileno(out_), data, size);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                error_ = std::generic_category().message(errno);
                return false;
            }
            data += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }

private:
    std::FILE* out_;
    std::string error_;
};

// One of the results other than the scene.
void WriteResult(ResultKind kind, std::ostream& out, const Outcome& outcome,
                 const simhost::Model& model) {
    switch (kind) {
        case ResultKind::Keys:
            WriteKeysCsv(model, out);
            break;
        case ResultKind::KeyArrays:
            WriteKeyArrays(model, out);
            break;
        case ResultKind::Report:
            WriteReportJson(outcome.record, out);
            break;
        case ResultKind::Plot:
            WritePlotSvg(outcome.plotted, outcome.marks, out);
            break;
        case ResultKind::Scene:
            break;  // the scene has its own writer
    }
}

}  // namespace

Destinations DestinationsOf(const Invocation& inv, std::FILE* out, std::FILE* err) {
    Destinations destinations(fileno(out), fileno(err));
    for (const ResultOption& result : kResultOptions) {
        const std::optional<fs::path>& path = inv.*result.path;
        if (!path)
            continue;
        if (*path == kStandardOutput && result.kind == ResultKind::Scene)
            throw UsageError(
                "-o -: the scene is written to a .gltf or .glb file; standard output takes "
                "--keys, --report or --plot");
        destinations.Add(result.kind, result.option, *path);
    }
    return destinations;
}

namespace {

// Writes one result through its descriptor: the program's own stream where
// it is one of them, else a stream of its own on a copy of the descriptor.
// Returns "" when it all went out, else what could not be written.
std::string WriteThrough(const Destination& d, const Destinations& destinations,
                         const Outcome& outcome, const simhost::Model& model, std::FILE* out,
                         std::FILE* err) {
    std::FILE* stream = d.descriptor == fileno(out)   ? out
                        : d.descriptor == fileno(err) ? err
                                                      : nullptr;
    std::FILE* opened = nullptr;
    std::string error;
    if (const int signal = StopSignal(); signal != 0)
        error = "stopped by " + SignalName(signal);
    else if (stream == nullptr) {
        const int copy = ::dup(d.descriptor);
        opened = copy >= 0 ? ::fdopen(copy, "w") : nullptr;
        if (opened == nullptr) {
            error = std::generic_category().message(errno);
            if (copy >= 0)
                ::close(copy);
        }
        stream = opened;
    }
    if (stream != nullptr) {
        StandardOutputBuffer buffer(stream);
        std::ostream to(&buffer);
        WriteResult(d.kind, to, outcome, model);
        error = buffer.Finish();
    }
    if (opened != nullptr && std::fclose(opened) != 0 && error.empty())
        error = std::generic_category().message(errno);
    if (error.empty())
        return {};
    return std::string(d.option) + " " + d.path.string() + ": cannot write to " +
           destinations.DescriptorText(d.descriptor) + " (" + error + ")";
}

// The bones a bake keys: each spring's attach bones and its segments. The
// masters and the other bones of the scene may carry keys of the input's
// own motion, which the bake passes through.
std::vector<const simhost::Bone*> BakedBones(const simhost::Model& model) {
    std::vector<const simhost::Bone*> bones;
    for (const std::string& master : SpringMasters(model)) {
        const std::string suffix = rig_naming::SpringSuffix(master);
        for (const std::string_view prefix :
             {rig_naming::kLowerAttachPrefix, rig_naming::kUpperAttachPrefix})
            if (const simhost::Bone* attach = model.Find(rig_naming::CompanionName(prefix, suffix)))
                bones.push_back(attach);
        const simhost::Bone* dummy =
            model.Find(rig_naming::CompanionName(rig_naming::kDummyPrefix, suffix));
        for (const simhost::Bone* b = dummy ? dummy->FirstChild() : nullptr; b;
             b = b->NextSibling())
            bones.push_back(b);
    }
    return bones;
}

// The first and last tick keyed in any bone; none when nothing is keyed.
std::optional<std::pair<std::int32_t, std::int32_t>> KeyedTicks(const simhost::Model& model) {
    std::optional<std::pair<std::int32_t, std::int32_t>> span;
    for (const auto& bone : model.Bones()) {
        const simhost::VectorChannel& keys = bone->Translate();
        if (keys.KeyCount() == 0)
            continue;
        const std::int32_t first = keys.KeyAt(0).tick;
        const std::int32_t last = keys.KeyAt(keys.KeyCount() - 1).tick;
        span = span ? std::pair{std::min(span->first, first), std::max(span->second, last)}
                    : std::pair{first, last};
    }
    return span;
}

// When the motion settles and when the keys begin and end, as written: the
// window typed may differ from the keys (an end before the begin), and a
// spring without damping swings for ever.
void PrintTimes(std::FILE* out, const Outcome& outcome, const simhost::Model& model) {
    const bool undamped =
        outcome.record.settings.has_value() && outcome.record.settings->values.damping == 0.0;
    if (undamped)
        std::fputs("does not settle (no damping), ", out);
    else
        std::fprintf(out, "settles at %.6g s, ", outcome.marks.settleSeconds);
    const auto ticks = KeyedTicks(model);
    const auto seconds = [](std::int32_t tick) { return Time::FromTicks(tick).Seconds(); };
    if (!ticks)
        std::fputs("no keys\n", out);
    else if (ticks->first == 0)
        std::fprintf(out, "keys end at %.6g s\n", seconds(ticks->second));
    else
        std::fprintf(out, "keys from %.6g s to %.6g s\n", seconds(ticks->first),
                     seconds(ticks->second));
}

// The results of `destinations` that `wanted` takes, and the scene when
// given: every file complete before the first is put in place, and what
// goes through a descriptor last, once every file is in place.
OutputsWritten WriteWanted(const Destinations& destinations, bool (*wanted)(ResultKind),
                           const Outcome& outcome, const simhost::Model& model, std::FILE* out,
                           std::FILE* err, const std::function<void()>& writeScene) {
    OutputsWritten written;
    try {
        std::vector<std::unique_ptr<vibrel::files::OutputFile>> files;
        for (const Destination& d : destinations.all) {
            if (d.ThroughDescriptor() || d.kind == ResultKind::Scene || !wanted(d.kind))
                continue;
            ThrowIfStopped();
            // The key CSV is written for later; the other results are small
            // or read again at once (the key arrays, by Blender).
            const auto caching = d.kind == ResultKind::Keys ? vibrel::files::Caching::Bypassed
                                                            : vibrel::files::Caching::Kept;
            files.push_back(std::make_unique<vibrel::files::OutputFile>(d.path, caching));
            WriteResult(d.kind, files.back()->Stream(), outcome, model);
            files.back()->Finish();
        }
        ThrowIfStopped();
        if (writeScene)
            writeScene();
        for (auto& file : files)
            file->Commit();
        written.filesInPlace = writeScene != nullptr || !files.empty();
    } catch (const vibrel::files::OutputFileError& error) {
        written.error = error.what();
    } catch (const vibrel::gltf::GltfError& error) {
        written.error = error.what();
    } catch (const RunStopped& stop) {
        written.error = stop.what();
    }
    if (!written.error.empty()) {
        // A write the signal interrupted failed for the signal's sake.
        if (const int signal = StopSignal(); signal != 0)
            written.error = "stopped by " + SignalName(signal);
        return written;
    }
    // What a descriptor takes cannot be taken back: it goes once every file
    // is in place, so a file that fails has sent nothing on its way.
    for (const Destination& d : destinations.all) {
        if (!d.ThroughDescriptor() || !wanted(d.kind))
            continue;
        written.error = WriteThrough(d, destinations, outcome, model, out, err);
        if (!written.error.empty())
            return written;
    }
    return written;
}

bool Every(ResultKind) {
    return true;
}

bool ReportOnly(ResultKind kind) {
    return kind == ResultKind::Report;
}

}  // namespace

OutputsWritten WriteOutputs(const Invocation& inv, const Destinations& destinations,
                            const Outcome& outcome, const vibrel::gltf::SceneFile& scene,
                            const simhost::Model& model, std::FILE* out, std::FILE* err) {
    std::function<void()> writeScene;
    if (inv.gltfOut)
        writeScene = [&] { vibrel::gltf::ExportAnimated(scene, model, *inv.gltfOut); };
    return WriteWanted(destinations, Every, outcome, model, out, err, writeScene);
}

OutputsWritten WriteRefusalReport(const Destinations& destinations, const RunRecord& record,
                                  const simhost::Model& model, std::FILE* out, std::FILE* err) {
    Outcome outcome;
    outcome.record = record;
    return WriteWanted(destinations, ReportOnly, outcome, model, out, err, nullptr);
}

const char* NothingWritten(const Destinations& destinations) {
    const bool report = std::any_of(destinations.all.begin(), destinations.all.end(),
                                    [](const Destination& d) { return ReportOnly(d.kind); });
    return report ? "nothing written but the report" : "nothing written";
}

void PrintSummary(std::FILE* out, const Destinations& destinations, const Outcome& outcome,
                  const simhost::Model& model) {
    std::size_t bones = 0;
    std::size_t keys = 0;
    for (const simhost::Bone* bone : BakedBones(model)) {
        const std::size_t n = bone->Translate().KeyCount();
        bones += n > 0 ? 1 : 0;
        keys += n;
    }
    std::fprintf(out, "%s: %zu keys in %zu bones of %zu spring(s), attached at the %s\n",
                 Shown(model.GetName()).c_str(), keys, bones, outcome.moving.size(),
                 outcome.attachTop ? "top" : "bottom");
    PrintTimes(out, outcome, model);
    for (const Destination& d : destinations.all) {
        if (d.ThroughDescriptor())
            std::fprintf(out, "wrote %s to %s\n", d.option,
                         destinations.DescriptorText(d.descriptor).c_str());
        else
            std::fprintf(out, "wrote %s\n", Shown(d.path.string()).c_str());
    }
}

}  // namespace vibrel::host
