// Takes a fuzzer's bytes apart into the choices of one run: small numbers
// from the front, and what is left as text. Bytes run out as zeros, so every
// input, however short, makes a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }
    // 0 to count - 1, from as many bytes as the count needs.
    std::uint32_t Below(std::uint32_t count) {
        std::uint32_t value = Byte();
        if (count > 0x100u)
            value = value << 8 | Byte();
        if (count > 0x10000u)
            value = value << 16 | (std::uint32_t{Byte()} << 8 | Byte());
        return count == 0 ? 0 : value % count;
    }
    bool Bit() { return (Byte() & 1u) != 0; }
    // 0 to 1 in steps of 1/65535, both ends included.
    double Fraction() { return static_cast<double>(Below(0x10000u)) / 65535.0; }
    // Any 32 bits, as they are.
    std::uint32_t Bits() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | Byte();
        return value;
    }
    float AnyFloat() {
        const std::uint32_t bits = Bits();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string_view Rest() {
        const std::string_view rest(reinterpret_cast<const char*>(data_), size_);
        data_ += size_;
        size_ = 0;
        return rest;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace fuzz
