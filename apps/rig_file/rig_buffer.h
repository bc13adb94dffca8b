// What the parts of a rig file build together: the document's JSON, the
// node indices of each spring, and the one buffer with its views and
// accessors.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vibrel::rig_file {

using Json = nlohmann::ordered_json;

// Node indices of one spring's bones.
struct SpringNodes {
    int master = 0;
    int dummy = 0;
    int firstSegment = 0;
};

// One buffer with its views and accessors as they are added.
class BufferBuilder {
public:
    template <class T>
    int AddView(const std::vector<T>& data, std::optional<int> target) {
        const std::size_t offset = bytes_.size();
        const std::size_t size = data.size() * sizeof(T);
        bytes_.resize(offset + size);
        std::memcpy(bytes_.data() + offset, data.data(), size);
        // Every element type used here is a multiple of 4 bytes wide, so each
        // view starts aligned.
        Json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}};
        if (target)
            view["target"] = *target;
        views_.push_back(std::move(view));
        return static_cast<int>(views_.size() - 1);
    }

    int AddAccessor(Json accessor) {
        accessors_.push_back(std::move(accessor));
        return static_cast<int>(accessors_.size() - 1);
    }

    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    const Json& Views() const { return views_; }
    const Json& Accessors() const { return accessors_; }

private:
    std::vector<unsigned char> bytes_;
    Json views_ = Json::array();
    Json accessors_ = Json::array();
};

}  // namespace vibrel::rig_file
