// weryfikator_samples OUT: makes a demo producer and writes OUT/trust/vermiko.crt and
// OUT/samples/ with documents for trying the application without the producer's certificate.

#include <exception>
#include <iostream>

#include "demo.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: weryfikator_samples OUTPUT_FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        for (const fixtures::DemoFile& file : fixtures::write_demo(out)) {
            std::cout << (out / "samples" / file.name).string() << "\n";
        }
        std::cout << (out / "trust" / "vermiko.crt").string() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "weryfikator_samples: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
