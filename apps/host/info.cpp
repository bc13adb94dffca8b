#include "apps/host/info.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/gltf/animation_import.h"
#include "apps/host/dialog_results.h"
#include "apps/host/host_run.h"
#include "apps/host/session.h"
#include "apps/host/shown_text.h"
#include "rig/naming.h"
#include "ui/dialog.h"
#include "ui/headless/headless.h"

namespace vibrel::host {

namespace {

// The tree under `root`, depth first, each bone indented by its level. A
// walk with its own stack rather than a call per level: the stack of calls
// is the program's to keep however deep a model goes.
void PrintTree(std::FILE* out, const simhost::Bone& root) {
    std::vector<std::pair<const simhost::Bone*, int>> pending = {{&root, 0}};
    while (!pending.empty()) {
        const auto [bone, depth] = pending.back();
        pending.pop_back();
        const Vector p = bone->Pivot();
        std::fprintf(out, "  %*s%s  (%.9g, %.9g, %.9g) cm\n", depth * 2, "",
                     Shown(bone->Name()).c_str(), static_cast<double>(p.x),
                     static_cast<double>(p.y), static_cast<double>(p.z));
        // Children go on in reverse, so the first comes off first.
        const std::size_t mark = pending.size();
        for (const simhost::Bone* child = bone->FirstChild(); child; child = child->NextSibling())
            pending.emplace_back(child, depth + 1);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
}

// The bones the input's own animations move, and what of them; nothing for
// an input without animations. A followed master moves by these, its own
// and its ancestors'.
void PrintAnimated(std::FILE* out, const vibrel::gltf::SceneFile& scene) {
    const std::vector<vibrel::gltf::AnimatedNode> animated = vibrel::gltf::AnimatedNodes(scene);
    if (animated.empty())
        return;
    std::fprintf(out, "animated bones: %zu\n", animated.size());
    for (const vibrel::gltf::AnimatedNode& node : animated) {
        std::string paths;
        for (const std::string& path : node.paths)
            paths += (paths.empty() ? "" : ", ") + path;
        std::fprintf(out, "  %s: %s\n", Shown(node.bone).c_str(), Shown(paths).c_str());
    }
}

}  // namespace

int Info(const Invocation& inv, const char* registryNamedBy, std::FILE* out) {
    Session session = Open(inv, registryNamedBy);
    const simhost::Model& model = *session.model;
    std::fprintf(out, "%s: %zu bones\n", Shown(inv.model.string()).c_str(), model.Bones().size());
    for (const auto& bone : model.Bones())
        if (bone->Parent() == nullptr)
            PrintTree(out, *bone);

    const std::vector<std::string> masters = SpringMasters(model);
    std::fprintf(out, "springs: %zu\n", masters.size());
    for (const std::string& master : masters) {
        const std::string s = rig_naming::SpringSuffix(master);
        std::string missing;
        for (const std::string_view prefix :
             {rig_naming::kUpperAttachPrefix, rig_naming::kLowerAttachPrefix,
              rig_naming::kDummyPrefix}) {
            const std::string name = rig_naming::CompanionName(prefix, s);
            if (model.Find(name) == nullptr)
                missing += " " + name;
        }
        std::fprintf(out, "  %s: %zu segments%s%s\n", Shown(master).c_str(),
                     SegmentCount(model, master),
                     missing.empty() ? "" : ", missing:", missing.c_str());
    }
    PrintAnimated(out, session.scene);

    // The plug-in's own check: its dialog opens only for a rig it accepts.
    ui::headless::Reset();
    ui::headless::Click(ui::kIdCancel);
    session.plugin.onCommand(session.model, kHxtCommandEntry);
    const bool opened = SettingsClosed();
    if (opened) {
        std::fprintf(out, "rig check: passed (menu \"%s\")\n", Shown(session.menu).c_str());
    } else {
        std::string why;
        for (const ui::headless::MessageBoxRecord& box : ui::headless::MessageBoxes())
            why += (why.empty() ? "" : "; ") + box.text;
        std::fprintf(out, "rig check: failed%s%s%s\n", why.empty() ? "" : " (", Shown(why).c_str(),
                     why.empty() ? "" : ")");
    }
    return opened ? kChanged : kNotChanged;
}

}  // namespace vibrel::host
