// Makes the documents the benchmarks read: signed, encrypted producer documents of about the
// sizes asked for, and the producer's certificate under trust/, all from one producer key.
//
//   weryfikator_bench_documents FOLDER SIZE_MIB...
//
// Each document carries one large stream of pseudo-random bytes (as an encrypted or
// compressed stream looks) before its signature dictionary, so that every search has to go
// through the whole file before it finds the signature.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "fixtures.h"

namespace {

// splitmix64: fast, and the same bytes every run.
std::string pseudo_random_bytes(std::size_t n, std::uint64_t seed)
{
    std::string out(n, '\0');
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[i + k] = char(z >> (8 * k));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE_MIB...\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        fixtures::install_producer_certificate(folder);
        for (int i = 2; i < argc; ++i) {
            const unsigned long mib = std::strtoul(argv[i], nullptr, 10);
            if (mib == 0) throw std::runtime_error(std::string("bad size: ") + argv[i]);
            // The rest of the document (objects, the reserved signature value) is ~20 KiB.
            const std::size_t target = std::size_t(mib) << 20;
            const std::size_t payload = target > (64u << 10) ? target - (24u << 10) : target / 2;
            std::string stream = "<< /Length " + std::to_string(payload) + " >>\nstream\n";
            stream += pseudo_random_bytes(payload, mib);
            stream += "\nendstream";

            fixtures::PdfOptions options;
            options.user_password = fixtures::USER_PASSWORD;
            options.cms.signing_time = fixtures::default_signing_time();
            options.objects_before_signature.push_back(std::move(stream));
            const fixtures::SignedPdf pdf = fixtures::make_pdf(options);

            const auto path = folder / ("bench-" + std::to_string(mib) + "MiB.pdf");
            fixtures::write_file(path, pdf.bytes);
            std::printf("%s  %zu bytes\n", path.string().c_str(), pdf.bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
