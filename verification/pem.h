#pragma once
// The body of the first PEM-armoured block of a text, whatever its label says.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pem {

// Decodes the base64 body between the first "-----BEGIN ...-----" line and the "-----END"
// line that follows it. Returns std::nullopt and fills `*failure` when there is no complete
// block or its body is not base64.
std::optional<std::vector<std::uint8_t>> first_block(std::span<const std::uint8_t> text,
                                                     std::string* failure);

}  // namespace pem
