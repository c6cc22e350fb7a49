// Reading a block's fields one after another, in stored order, without leaving the
// block: the blocks whose texts have no fixed place (general parameters) are read
// this way.
#pragma once

#include <cstdint>
#include <string_view>

namespace sor {

// A cursor over one block's bytes. A field that would run past the end reads as
// empty (or 0) and marks the walk as overrun; later fields read empty as well.
class FieldWalk {
public:
    explicit FieldWalk(std::string_view bytes) : bytes_(bytes) {}

    // `n` stored bytes (a fixed-width text such as "EN").
    std::string_view fixed(std::size_t n)
    {
        if (n > bytes_.size() - at_) {
            overrun_ = true;
            at_ = bytes_.size();
            return {};
        }
        std::string_view field = bytes_.substr(at_, n);
        at_ += n;
        return field;
    }
    // A text ended by a zero byte; the zero byte is not part of it.
    std::string_view zeroTerminated()
    {
        const std::size_t zero = bytes_.find('\0', at_);
        if (zero == std::string_view::npos) {
            overrun_ = true;
            std::string_view rest = bytes_.substr(at_);
            at_ = bytes_.size();
            return rest;
        }
        std::string_view field = bytes_.substr(at_, zero - at_);
        at_ = zero + 1;
        return field;
    }
    std::uint16_t u16()
    {
        std::string_view b = fixed(2);
        return b.size() == 2 ? static_cast<std::uint16_t>(byte(b, 0) | byte(b, 1) << 8) : 0;
    }
    std::int32_t i32()
    {
        std::string_view b = fixed(4);
        if (b.size() != 4)
            return 0;
        const std::uint32_t u =
            byte(b, 0) | byte(b, 1) << 8 | byte(b, 2) << 16 | static_cast<std::uint32_t>(byte(b, 3)) << 24;
        return static_cast<std::int32_t>(u);
    }

    bool overrun() const { return overrun_; }

private:
    static std::uint32_t byte(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool overrun_ = false;
};

} // namespace sor
