// The library scan of a folder of 1000 LUT images against the bare cost of
// opening each of those files and reading its first 64 bytes, and of a
// folder of 1000 .cube files (17-point tables of 130 KB) against opening each
// and reading its first 4 KB. The scan reads headers only, so each should
// stay within 1.5 times its bare cost.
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

// One folder for the whole run, filled with copies of one sample file.
class LutFolder {
public:
    LutFolder(const char* sample, const char* extension)
        : path_(std::filesystem::temp_directory_path() /
                ("lut_scan_bench_" + std::to_string(::getpid()) + extension))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::ifstream in(std::filesystem::path(LUT_SAMPLES_DIR) / sample, std::ios::binary);
        const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (int i = 0; i < image_count; ++i) {
            const std::filesystem::path file = path_ / ("lut_" + std::to_string(i) + extension);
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
    static const LutFolder instance("identity_32.png", ".png");
    return instance;
}

const LutFolder& cube_folder()
{
    static const LutFolder instance("identity_17.cube", ".cube");
    return instance;
}

void scan(benchmark::State& state, const LutFolder& luts)
{
    std::vector<lut::LutEntry> library;
    lut::Catalogue catalogue;
    for (auto _ : state) {
        lut::scan_folder(luts.path(), library, catalogue);
        benchmark::DoNotOptimize(library.data());
    }
    if (library.size() != image_count || !library.front().readable)
        state.SkipWithError("the scan did not list every file as readable");
    state.SetItemsProcessed(state.iterations() * image_count);
}

void open_and_read(benchmark::State& state, const LutFolder& luts, size_t bytes)
{
    std::vector<unsigned char> header(bytes);
    for (auto _ : state) {
        for (const std::filesystem::path& file : luts.files()) {
            FILE* f = std::fopen(file.c_str(), "rb");
            if (!f)
                continue;
            benchmark::DoNotOptimize(std::fread(header.data(), 1, header.size(), f));
            std::fclose(f);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * image_count);
}

void BM_ScanFolderOf1000Cubes(benchmark::State& state)
{
    scan(state, cube_folder());
}
BENCHMARK(BM_ScanFolderOf1000Cubes)->Unit(benchmark::kMillisecond);

void BM_Open1000CubesAndRead4KB(benchmark::State& state)
{
    open_and_read(state, cube_folder(), 4096);
}
BENCHMARK(BM_Open1000CubesAndRead4KB)->Unit(benchmark::kMillisecond);

void BM_ScanFolderOf1000Images(benchmark::State& state)
{
    scan(state, folder());
}
BENCHMARK(BM_ScanFolderOf1000Images)->Unit(benchmark::kMillisecond);

void BM_Open1000FilesAndRead64Bytes(benchmark::State& state)
{
    open_and_read(state, folder(), 64);
}
BENCHMARK(BM_Open1000FilesAndRead64Bytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
