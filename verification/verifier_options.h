#pragma once
// Knobs of the verifier that only tests turn: the public entry points use the defaults.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include "weryfikacja_bez_hasla.h"

namespace verification {

struct VerifierOptions
{
    // A document larger than this is treated exactly as one for which memory cannot be had,
    // so a test can stand in for a machine that is short of memory.
    std::uint64_t max_document_size = std::numeric_limits<std::uint64_t>::max();
    // The document is read in pieces of this size, each searched while it is fresh in cache.
    std::size_t read_piece = std::size_t{1} << 18;
    // A document larger than this is hashed on a helper thread while the verifying thread
    // reads, searches and checks the signature; a smaller one is hashed as it is read.
    std::uint64_t threaded_hashing_from = std::uint64_t{1} << 18;
    // How far the reading may run ahead of the hashing on a helper thread before it waits
    // (until half of it is hashed): a few MiB, which the caches still hold when hashed.
    std::size_t reading_lead = std::size_t{4} << 20;
};

VerificationResult verify_signature_without_password(
    const std::filesystem::path& document, const std::filesystem::path& trusted_certificate,
    std::chrono::sys_seconds now, const VerifierOptions& options,
    std::optional<DocumentDigest>* document_digest = nullptr);

}  // namespace verification
