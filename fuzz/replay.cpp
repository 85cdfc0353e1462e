// Replays inputs through a harness without libFuzzer: every file named, and every file of every folder named.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness.h"

int main(int argc, char **argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named = std::filesystem::absolute(argv[i]);
        if (std::filesystem::is_directory(named)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(named))
                if (entry.is_regular_file()) files.push_back(entry.path().string());
        } else if (std::filesystem::exists(named)) {
            files.push_back(named.string());
        }
    }
    std::sort(files.begin(), files.end());
    LLVMFuzzerInitialize(&argc, &argv);
    for (const std::string &file : files) {
        std::printf("%s\n", file.c_str());
        std::fflush(stdout);
        std::string bytes;
        {
            // Closed before the harness runs, which counts the descriptors it finds open.
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
