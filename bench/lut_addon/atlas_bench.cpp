// load_atlas through the stand-in host: the chosen image decoded and made the
// effect's texture, for a 1024 x 32 strip, a 4096 x 4096 atlas and a
// 65-point .cube table (parsed and made a 4225 x 65 strip). Each load is
// raised the way a preset change raises it (event 84); the frames that
// destroy the replaced texture are not timed. Times are also given as shares
// of a frame copy.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "frame_copy_reference.hpp"
#include "standin_host.hpp"

namespace {

namespace fs = std::filesystem;

// A smooth atlas like a real one: 64 tiles per strip, red and green across
// each tile, blue from tile to tile.
bool write_atlas(const fs::path& path, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>((x % 64) * 4);
            p[1] = static_cast<uint8_t>((y % 64) * 4);
            p[2] = static_cast<uint8_t>((x / 64) % 64 * 4);
        }
    }
    return stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3) != 0;
}

// A 65-point table with a smooth look, as colour tools write one.
bool write_cube(const fs::path& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    constexpr int n = 65;
    std::fprintf(file, "TITLE \"Bench\"\nLUT_3D_SIZE %d\n", n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                std::fprintf(file, "%.6f %.6f %.6f\n", 0.9 * r / (n - 1) + 0.05, g / double(n - 1),
                             0.8 * b / (n - 1) + 0.1);
    return std::fclose(file) == 0;
}

uint32_t id_of(const std::string& name)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
}

void BM_LoadAtlas(benchmark::State& state)
{
    // Width 0: the 65-point .cube table.
    const bool cube = state.range(0) == 0;
    const int width = cube ? 65 * 65 : static_cast<int>(state.range(0));
    const int height = cube ? 65 : static_cast<int>(state.range(1));
    const fs::path root = fs::temp_directory_path() / ("lut_atlas_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "LUTs");
    const std::string name =
        cube ? "table_65.cube" : "atlas_" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    if (!(cube ? write_cube(root / "LUTs" / name) : write_atlas(root / "LUTs" / name, width, height))) {
        state.SkipWithError("cannot write the LUT file");
        return;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    {
        standin::Host host;
        if (!host.load_addon(LUT_ADDON).addon) {
            state.SkipWithError("cannot load the add-on");
        } else {
            standin::Device& device = host.create_device();
            standin::EffectRuntime& runtime = host.create_effect_runtime(device);
            host.load_effects(runtime, LUT_EFFECTS_DIR);
            runtime.set_uniform_values<uint32_t>("Roradevu_ZOVODOV.fx", "ZOVODOV_SOURCE_ATLAS", {id_of(name)});
            for (auto _ : state) {
                host.set_current_preset_path(runtime, "preset.ini");
                state.PauseTiming();
                for (int frame = 0; frame < 51; ++frame)
                    host.run_frame();
                state.ResumeTiming();
            }
            if (device.live_resources().size() != 1)
                state.SkipWithError("the atlas was not made, or replaced ones were not destroyed");
        }
    }
    fs::current_path(previous);
    fs::remove_all(root);
    state.SetBytesProcessed(state.iterations() * int64_t{width} * height * 4);
}
BENCHMARK(BM_LoadAtlas)->Args({1024, 32})->Args({4096, 4096})->Args({0, 0})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
        figures.print_share("parse and upload a 65-point .cube", figures.ns("BM_LoadAtlas/0/0"));
    });
}
