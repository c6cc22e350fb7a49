// The small JSON writer behind the documents the command line prints.
#pragma once

#include "json/traceJson.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace json {

inline std::string jsonInt(std::int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A small writer that keeps track of commas.
class Json {
public:
    std::string out;

    // With a file, the text goes out in pieces as it grows: a trace of millions of
    // samples is never held twice over as text.
    explicit Json(std::FILE* file = nullptr) : file_(file) {}
    void drain(bool always = false)
    {
        constexpr std::size_t kPiece = 1 << 16;
        if (file_ == nullptr || (!always && out.size() < kPiece))
            return;
        if (!error_ && std::fwrite(out.data(), 1, out.size(), file_) != out.size())
            error_ = errno != 0 ? errno : EIO;
        out.clear();
    }
    int error() const { return error_; }

    void key(std::string_view name)
    {
        comma();
        out += jsonString(name);
        out += ':';
        fresh_ = true;
    }
    void open(char c)
    {
        comma();
        out += c;
        fresh_ = true;
    }
    void close(char c)
    {
        out += c;
        fresh_ = false;
    }
    void raw(const std::string& v)
    {
        comma();
        out += v;
    }

    void field(std::string_view name, const std::string& text) { key(name), raw(jsonString(text)); }
    void field(std::string_view name, double v) { key(name), raw(jsonNumber(v)); }
    void field(std::string_view name, std::int64_t v) { key(name), raw(jsonInt(v)); }
    // "No value" is null, never 0.
    void field(std::string_view name, const std::optional<double>& v) { key(name), raw(v ? jsonNumber(*v) : "null"); }
    template <typename T>
    void list(std::string_view name, const std::vector<T>& values)
    {
        key(name);
        open('[');
        for (const T& v : values)
            if constexpr (std::is_same_v<T, double>)
                raw(jsonNumber(v));
            else
                raw(jsonInt(v));
        close(']');
    }

private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
    void comma()
    {
        if (!fresh_)
            out += ',';
        fresh_ = false;
    }
    bool fresh_ = true;
};

} // namespace json
