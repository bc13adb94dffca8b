// The numeric codes of glTF 2.0 that the writers put into accessors and
// buffer views: vibrel-rig's rigs and the host's animated scenes.
#pragma once

namespace gltf_codes {

// accessor.componentType
inline constexpr int kComponentUnsignedShort = 5123;
inline constexpr int kComponentUnsignedInt = 5125;
inline constexpr int kComponentFloat = 5126;

// bufferView.target
inline constexpr int kTargetArrayBuffer = 34962;
inline constexpr int kTargetElementArrayBuffer = 34963;

}  // namespace gltf_codes
