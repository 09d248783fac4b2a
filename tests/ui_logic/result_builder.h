#pragma once
// The verifier's record the window's logic is tested against, and variations of it.

#include <chrono>
#include <functional>

#include "analysis_result.h"

namespace ui_logic_test {

// What the verifier returns for a genuine, encrypted document of the producer.
inline VerificationResult genuine()
{
    using namespace std::chrono;
    VerificationResult v;
    v.signature_present = true;
    v.signature_cryptographically_valid = true;
    v.content_intact = true;
    v.certificate_matches_producer = true;
    v.certificate_currently_valid = true;
    v.is_encrypted = true;
    v.signature_covers_file = true;
    v.hash_algorithm = "SHA-256";
    v.sig_mechanism = "RSA";
    v.key_size_bits = 3072;
    v.signing_time = sys_days{2025y / January / 31} + 13h + 25min + 1s;
    return v;
}

// The genuine record with one finding (or several) changed.
inline VerificationResult genuine_with(const std::function<void(VerificationResult&)>& change)
{
    VerificationResult v = genuine();
    change(v);
    return v;
}

}  // namespace ui_logic_test
