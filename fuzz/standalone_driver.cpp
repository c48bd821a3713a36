// Runs a libFuzzer target without libFuzzer (for compilers that lack it): every file of the corpus
// folders given on the command line, then a fixed number of deterministic pseudo-random inputs
// derived from them by byte flips, truncation and splicing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Each target is a single LLVMFuzzerTestOneInput per build, so this driver links against whichever
// target file is built with it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    // Seeds are the raw bytes of every regular file directly inside each argument that is a
    // directory; other arguments, including paths that do not exist, are skipped because
    // is_directory reports false through the error code.
    std::vector<std::vector<std::uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (!std::filesystem::is_directory(argv[i], error))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
    }
    // An empty seed is always added, so seeds is never empty and every random() % seeds.size()
    // below has a nonzero divisor; the empty input is also run once.
    seeds.emplace_back();
    for (const auto& seed : seeds)
        LLVMFuzzerTestOneInput(seed.data(), seed.size());

    // The fixed seed makes the same edits repeat from run to run for the same seed list.
    std::mt19937 random(12345);
    constexpr int kRounds = 20000;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::uint8_t> input = seeds[random() % seeds.size()];
        // Each round applies 1 to 8 edits.
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
                case 0:
                    if (!input.empty())
                        input[random() % input.size()] ^= 1u << (random() % 8);
                    break;
                case 1:
                    // random() % size gives 0 to size-1, so truncation always drops at least one
                    // byte; a 5-byte input becomes 0 to 4 bytes long.
                    if (!input.empty())
                        input.resize(random() % input.size());
                    break;
                case 2:
                    input.push_back(static_cast<std::uint8_t>(random()));
                    break;
                // Splicing appends the tail of a randomly chosen seed from a random offset. That
                // seed may be the one being edited, and choosing the empty seed adds nothing.
                default: {
                    const auto& other = seeds[random() % seeds.size()];
                    if (!other.empty()) {
                        std::size_t from = random() % other.size();
                        input.insert(input.end(), other.begin() + static_cast<long>(from),
                                     other.end());
                    }
                }
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds and %d generated inputs ran\n", seeds.size(), kRounds);
    return 0;
}
