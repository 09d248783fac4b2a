#pragma once
// The demo producer and its sample documents, written by tools/samples (weryfikator_samples)
// when the build has no real producer certificate.

#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

struct DemoFile
{
    std::string name;         // file name in samples/
    std::string description;  // what the file is, in Polish
    std::string verdict;      // what the application shows for it, in Polish
};

// Makes a fresh demo producer (a 3072-bit RSA key and its certificate; the key lives only in
// this process's memory), writes its certificate as `out`/trust/vermiko.crt and the sample
// documents into `out`/samples/, then `out`/samples/OPIS.txt describing them, last.
// Returns the documents in the order written. Throws std::runtime_error when a file cannot
// be written.
std::vector<DemoFile> write_demo(const std::filesystem::path& out);

// For tests: write_demo() run once per process into a temporary folder that is removed at
// exit (making the two 3072-bit keys takes seconds).
struct DemoOutput
{
    std::filesystem::path folder;
    std::vector<DemoFile> files;
};
const DemoOutput& demo_for_tests();

}  // namespace fixtures
