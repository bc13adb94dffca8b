// What the benchmarks of whole vibrel-host runs share: the command line of a
// run of an example rig over the undamped spring, and the median of times.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

// "run" on the example `model` with `head` first, then the undamped spring
// hanging at the top; every spring of a rig of several.
inline std::vector<std::string> UndampedRun(const std::string& model,
                                            std::vector<std::string> head = {}) {
    std::vector<std::string> args = {"run", std::string(VIBREL_EXAMPLES_DIR) + "/" + model};
    args.insert(args.end(), head.begin(), head.end());
    args.insert(args.end(), {"--spring-constant", "100", "--damping", "0", "--attach", "top"});
    // The check box is there only for rigs of several springs.
    if (model != "spring-1.gltf")
        args.push_back("--all-springs");
    return args;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
