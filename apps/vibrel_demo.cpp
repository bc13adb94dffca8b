// Bakes one spring through the replacement host with the numbers of the
// worked example (1 kg on 100 N/m, damping 2 kg/s, 25 frames per second,
// model hanging at the top) and prints the first frames of the keys.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dynamics/keyframes.h"
#include "dynamics/oscillation.h"
#include "dynamics/static_relation.h"
#include "rig/rig.h"
#include "simhost/plugin/session.h"

namespace {

// One spring goes from an empty project to baked keys, with a single ParameterSet carrying the
// inputs and results from step to step. The bones are built and checked first, then the missing
// static quantity is solved, the oscillation analysed and the keys generated, each relying on what
// came before. The figures printed at the end come from that set and from the bones' translation
// channels. A refused rig or a failed analysis ends the program with 1 before any key is made.
void BuildSpring(simhost::Model& model, int segments) {
    simhost::Bone& master = model.AddBone("FMaster_1");
    model.AddBone("FAttach_u_1", &master, {0, 0, 0});
    model.AddBone("FAttach_o_1", &master, {0, 50, 0});
    simhost::Bone& dummy = model.AddBone("FSDummy_1", &master);
    for (int k = 1; k <= segments; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "FS_%04d_1", k);
        // The height is divided by the number of segments, so five of them stand at 0, 10, 20, 30
        // and 40, the last one step below the upper attach bone at 50.
        model.AddBone(name, &dummy,
                      {0, 50.0f * static_cast<float>(k - 1) / static_cast<float>(segments), 0});
    }
}

}  // namespace

int main(int argc, char** argv) {
    // This limits the rows printed, not the frames baked. Text that isn't a number gives 0, which
    // leaves just the headings.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10;

    simhost::Project& project = simhost::CurrentProject();
    project.fps = 25;
    simhost::Model& model = project.AddModel("Spring");
    BuildSpring(model, 5);

    ParameterSet p;
    p.framesPerSecond = static_cast<int>(project.GetFPS());
    p.metricUnits = 1;
    p.model = &model;
    if (CheckRig(&model, p) == 0) {
        std::fprintf(stderr, "Bonesetup not correct !\n");
        return 1;
    }
    p.selectedMaster = model.FindBone("FMaster_1");
    p.massKg = 1;
    p.springConstant = 100;
    p.damping = 2;
    p.attachTop = 1;
    p.considerWeightDeflection = 1;
    // Mass and spring constant are set and the weight deflection is not, so that is the one to
    // find: 1 kg on 100 N/m sags by about 9.8 cm.
    SolveStaticQuantity(p, StaticQuantity::Missing);
    const OscillationStatus status = AnalyseOscillation(p, false);
    if (status != OscillationStatus::Ok) {
        std::fprintf(stderr, "Vibrel Error: %s\n", OscillationErrorText(status));
        return 1;
    }

    HProgressBar* progressBar = nullptr;
    GenerateKeyframes(p, progressBar);

    std::printf("mass %g kg, spring constant %g N/m, damping %g kg/s, weight deflection %.9g cm\n",
                p.massKg, p.springConstant, p.damping, static_cast<double>(p.weightDeflection));
    // By hand, the decay rate is 2 / (2 * 1) = 1 and the frequency is the root of 100 - 1, about
    // 9.95. Seventeen digits tell any two doubles apart.
    std::printf("decay rate %.17g 1/s, damped angular frequency %.17g rad/s\n", p.decayRate,
                p.dampedAngularFrequency);
    std::printf("half period %" PRId32 " ticks, settles at %" PRId32 " ticks (%g s)\n",
                p.halfPeriod.GetTicks(), p.settleTime.GetTicks(), p.settleTime.Seconds());

    // The output counts segments from 0 and the bone names from 1, so segment 4 is FS_0005_1, the
    // topmost.
    const simhost::VectorChannel& upper = model.Find("FAttach_o_1")->Translate();
    const simhost::VectorChannel& seg4 = model.Find("FS_0005_1")->Translate();
    const simhost::VectorChannel& seg2 = model.Find("FS_0003_1")->Translate();
    std::printf("%zu keys per moving bone\n\n", upper.KeyCount());
    std::printf("%5s %8s %16s %16s %16s\n", "frame", "tick", "upper attach y", "segment 4 y",
                "segment 2 y");
    // Only the upper attach bone's key count bounds the loop, so both segments must have at least
    // as many keys, at the same ticks for a row to belong together.
    for (std::size_t i = 0; i < upper.KeyCount() && i < static_cast<std::size_t>(frames); ++i) {
        std::printf("%5zu %8" PRId32 " %16.9g %16.9g %16.9g\n", i, upper.KeyAt(i).tick,
                    static_cast<double>(upper.KeyAt(i).y), static_cast<double>(seg4.KeyAt(i).y),
                    static_cast<double>(seg2.KeyAt(i).y));
    }
    return 0;
}
