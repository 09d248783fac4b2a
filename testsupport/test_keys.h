#pragma once

// PEM text of the fixtures' private keys (PKCS#8).
namespace fixtures::test_keys {
extern const char* const PRODUCER_RSA_3072;
extern const char* const OTHER_RSA_2048;
extern const char* const EC_P256;
}  // namespace fixtures::test_keys
