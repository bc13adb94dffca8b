// The spring rig's naming convention, a contract with the user: spring n is
// a master bone "FMaster_" + n, with an upper and a lower attach bone and a
// dummy whose children are the coil's segments, each named by a prefix and
// the master's suffix. Header-only and free of the rest of the plug-in, so
// that the programs that make or read rigs share the one rule.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rig_naming {

inline constexpr std::string_view kMasterPrefix = "FMaster_";
// As the plug-in looks its companions up. Names match without regard to
// letter case, and the rig check and the programs that make rigs spell the
// attach bones with a capital A ("FAttach_o_1").
inline constexpr std::string_view kUpperAttachPrefix = "Fattach_o";
inline constexpr std::string_view kLowerAttachPrefix = "Fattach_u";
inline constexpr std::string_view kDummyPrefix = "FSDummy";
inline constexpr std::string_view kMadeUpperAttachPrefix = "FAttach_o";
inline constexpr std::string_view kMadeLowerAttachPrefix = "FAttach_u";

// "FMaster_" followed by n in decimal, without leading zeros.
inline std::string MasterName(unsigned n) {
    return std::string(kMasterPrefix) + std::to_string(n);
}

// The part of a master's name from its first "_" on, the "_" included ("_12"
// of "FMaster_12"); empty when there is none.
inline std::string SpringSuffix(std::string_view masterName) {
    const std::size_t underscore = masterName.find('_');
    return underscore == std::string_view::npos ? std::string()
                                                : std::string(masterName.substr(underscore));
}

// A companion's name: its prefix and the master's suffix.
inline std::string CompanionName(std::string_view prefix, std::string_view suffix) {
    std::string name(prefix);
    return name.append(suffix);
}

// The segment names the rig check asks for and rig makers give: "FS_0001_1"
// for segment 1 of the spring with suffix "_1". The plug-in itself takes the
// dummy's children whatever their names.
inline std::string SegmentName(int k, std::string_view suffix) {
    char number[16];
    std::snprintf(number, sizeof number, "FS_%04d", k);
    return std::string(number).append(suffix);
}

// The bones of spring 1 the rig check asks for, in the order it looks
// them up: a rig lacking any of them is refused.
inline std::vector<std::string> RigCheckBones() {
    const std::string suffix = SpringSuffix(MasterName(1));
    return {MasterName(1),
            CompanionName(kMadeUpperAttachPrefix, suffix),
            CompanionName(kMadeLowerAttachPrefix, suffix),
            CompanionName(kDummyPrefix, suffix),
            SegmentName(1, suffix),
            SegmentName(2, suffix)};
}

}  // namespace rig_naming
