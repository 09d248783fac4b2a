#pragma once
// Small pieces the fixture builder's source files share (not part of its interface).

#include <openssl/evp.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "fixture_builder.h"

namespace fixtures::support {

// The builder reports every failure of the library as an exception: a fixture that cannot
// be made must stop the test, never yield a document that is silently different.
[[noreturn]] inline void fail(const std::string& what)
{
    throw std::runtime_error("fixtures: " + what);
}

inline Bytes digest(const EVP_MD* md, std::span<const std::uint8_t> data)
{
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1) {
        fail("digest");
    }
    out.resize(length);
    return out;
}

}  // namespace fixtures::support
