// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes as the well data document through all four stages, as the driver runs
// them, in one private temporary folder that goes when the fuzzer ends. Pictures are drawn at a
// tenth of their resolution, so that an input takes milliseconds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Location/Location.hpp"
#include "data_process/data_process.hpp"
#include "platform/argv.hpp"
#include "render/canvas.hpp"
#include "platform/errors.hpp"
#include "platform/json.hpp"
#include "platform/options.hpp"
#include "plot_well/plot_well.hpp"
#include "print_inf/print_inf.hpp"

namespace fs = std::filesystem;

namespace {

std::ostringstream sink;
std::string folder;

void remove_folder() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
}

bool all_exist(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (!fs::exists(name)) return false;
    return true;
}

// Every run starts in an empty folder, as the stages would find it on a first run.
void empty_folder() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(".", ignored)) fs::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char templ[] = "/tmp/ws-fuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    folder = templ;
    std::atexit(remove_folder);
    fs::current_path(folder);
    platform::options::Options options;
    options.no_window = true;
    platform::options::set_current(options);
    render::canvas::set_raster_scale(0.1);
    // The stages print a great deal; keep the fuzzer's own output readable.
    std::cout.rdbuf(sink.rdbuf());
    std::cerr.rdbuf(sink.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    empty_folder();
    {
        std::ofstream out("well_data.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::argv::set({"well_structure", "well_data.json"});
    try {
        data_process::main();
        platform::json::forget_loaded();
        if (all_exist({"hole_sections_raw.csv", "casing_sections_raw.csv"})) {
            try {
                print_inf::main();
            } catch (const std::exception&) {
                // The picture stage reports its failures to the driver: an expected outcome.
            }
        }
        if (all_exist({"deviationData.csv", "hole_sections.csv", "casing_sections.csv"})) Location::main();
        if (all_exist(
                {"stratigraphy.csv", "drilling_fluid_pressure.csv", "deviationData.csv", "location.csv"}))
            plot_well::main();
    } catch (const platform::ProgramExit&) {
        // The data stage ends the program this way after a fatal failure: an expected outcome.
    }
    platform::json::forget_loaded();
    sink.str("");
    sink.clear();
    return 0;
}
