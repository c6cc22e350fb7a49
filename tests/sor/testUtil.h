// Decoding helpers for the reader's tests.
#pragma once

#include "otdrRawData.h"

#include <gtest/gtest.h>

#include <string>

namespace sortest {

struct Decoded {
    sor::SorResult result;
    std::string log;   // logger lines (standard error)
    std::string plain; // plain lines (standard output)
};

inline Decoded decode(const std::string& bytes, const std::string& name = "test.sor")
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Decoded d;
    d.result = sor::DecodeSor(bytes, name);
    d.plain = testing::internal::GetCapturedStdout();
    d.log = testing::internal::GetCapturedStderr();
    return d;
}

inline bool contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

} // namespace sortest
