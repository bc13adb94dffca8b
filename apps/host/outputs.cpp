#include "apps/host/outputs.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>
#include <vector>

#include "apps/common/output_file.h"
#include "apps/common/write_buffer.h"
#include "apps/host/keys_csv.h"
#include "apps/host/shown_text.h"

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
        return error_;
    }

protected:
    bool Put(const char* data, std::size_t size) override {
        if (!error_.empty())
            return false;
        if (std::fwrite(data, 1, size, out_) != size) {
            error_ = std::generic_category().message(errno);
            return false;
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
        case ResultKind::Report:
            WriteReportJson(outcome.record, out);
            break;
        case ResultKind::Plot:
            WritePlotSvg(outcome.moving, outcome.marks, out);
            break;
        case ResultKind::Scene:
            break;  // the scene has its own writer
    }
}

}  // namespace

Destinations DestinationsOf(const Invocation& inv) {
    Destinations destinations;
    for (const ResultOption& result : kResultOptions) {
        const std::optional<fs::path>& path = inv.*result.path;
        if (!path)
            continue;
        const bool toStandardOutput = *path == kStandardOutput;
        if (toStandardOutput && result.kind == ResultKind::Scene)
            throw UsageError(
                "-o -: the scene is written to a .gltf or .glb file; standard output takes "
                "--keys, --report or --plot");
        destinations.all.push_back({result.kind, result.option, *path, toStandardOutput});
    }
    return destinations;
}

std::string WriteOutputs(const Invocation& inv, const Destinations& destinations,
                         const Outcome& outcome, const vibrel::gltf::SceneFile& scene,
                         const simhost::Model& model, std::FILE* out) {
    try {
        std::vector<std::unique_ptr<vibrel::files::OutputFile>> files;
        for (const Destination& d : destinations.all) {
            if (d.toStandardOutput || d.kind == ResultKind::Scene)
                continue;
            files.push_back(std::make_unique<vibrel::files::OutputFile>(d.path));
            WriteResult(d.kind, files.back()->Stream(), outcome, model);
            files.back()->Finish();
        }
        for (const Destination& d : destinations.all) {
            if (!d.toStandardOutput)
                continue;
            StandardOutputBuffer buffer(out);
            std::ostream stream(&buffer);
            WriteResult(d.kind, stream, outcome, model);
            if (const std::string error = buffer.Finish(); !error.empty())
                return std::string(d.option) + " -: cannot write to standard output (" + error +
                       ")";
        }
        if (inv.gltfOut)
            vibrel::gltf::ExportAnimated(scene, model, *inv.gltfOut);
        for (auto& file : files)
            file->Commit();
    } catch (const vibrel::files::OutputFileError& error) {
        return error.what();
    } catch (const vibrel::gltf::GltfError& error) {
        return error.what();
    }
    return {};
}

void PrintSummary(std::FILE* out, const Destinations& destinations, const Outcome& outcome,
                  const simhost::Model& model) {
    std::size_t bones = 0;
    std::size_t keys = 0;
    for (const auto& bone : model.Bones()) {
        const std::size_t n = bone->Translate().KeyCount();
        bones += n > 0 ? 1 : 0;
        keys += n;
    }
    std::fprintf(out, "%s: %zu keys in %zu bones of %zu spring(s), attached at the %s\n",
                 Shown(model.GetName()).c_str(), keys, bones, outcome.moving.size(),
                 outcome.attachTop ? "top" : "bottom");
    std::fprintf(out, "settles at %.6g s, keys end at %.6g s\n", outcome.marks.settleSeconds,
                 outcome.marks.endSeconds);
    for (const Destination& d : destinations.all) {
        if (d.toStandardOutput)
            std::fprintf(out, "wrote %s to standard output\n", d.option);
        else
            std::fprintf(out, "wrote %s\n", Shown(d.path.string()).c_str());
    }
}

}  // namespace vibrel::host
