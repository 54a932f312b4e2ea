// The library scan of a folder of 1000 LUT images against the bare cost of
// opening each of those files and reading its first 64 bytes. The scan reads
// headers only, so it should stay within 1.5 times the bare cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "folder_scan.hpp"

namespace {

constexpr int image_count = 1000;

// One folder for the whole run, filled with copies of the identity strip.
class LutFolder {
public:
    LutFolder()
        : path_(std::filesystem::temp_directory_path() / ("lut_scan_bench_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::ifstream in(std::filesystem::path(LUT_SAMPLES_DIR) / "identity_32.png", std::ios::binary);
        const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (int i = 0; i < image_count; ++i) {
            const std::filesystem::path file = path_ / ("lut_" + std::to_string(i) + ".png");
            std::ofstream(file, std::ios::binary) << image;
            files_.push_back(file);
        }
    }
    ~LutFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    std::filesystem::path path_;
    std::vector<std::filesystem::path> files_;
};

const LutFolder& folder()
{
    static const LutFolder instance;
    return instance;
}

void BM_ScanFolderOf1000Images(benchmark::State& state)
{
    const LutFolder& luts = folder();
    std::vector<lut::LutEntry> library;
    lut::Catalogue catalogue;
    for (auto _ : state) {
        lut::scan_folder(luts.path(), library, catalogue);
        benchmark::DoNotOptimize(library.data());
    }
    if (library.size() != image_count)
        state.SkipWithError("the scan did not list every image");
    state.SetItemsProcessed(state.iterations() * image_count);
}
BENCHMARK(BM_ScanFolderOf1000Images)->Unit(benchmark::kMillisecond);

void BM_Open1000FilesAndRead64Bytes(benchmark::State& state)
{
    const LutFolder& luts = folder();
    unsigned char header[64];
    for (auto _ : state) {
        for (const std::filesystem::path& file : luts.files()) {
            FILE* f = std::fopen(file.c_str(), "rb");
            if (!f)
                continue;
            benchmark::DoNotOptimize(std::fread(header, 1, sizeof header, f));
            std::fclose(f);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * image_count);
}
BENCHMARK(BM_Open1000FilesAndRead64Bytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
