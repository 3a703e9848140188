// Feeds arbitrary bytes as the well data document through the data stage and the trajectory
// stage, in a private temporary folder.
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
#include "platform/errors.hpp"

namespace fs = std::filesystem;

namespace {

const char* const kOutputs[] = {
    "stratigraphy_raw.csv", "stratigraphy.csv", "drilling_fluid_pressure_raw.csv",
    "drilling_fluid_pressure.csv", "deviationData_raw.csv", "deviationData.csv",
    "hole_sections_raw.csv", "hole_sections.csv", "casing_sections_raw.csv", "casing_sections.csv",
    "cement_raw.csv", "cement.csv", "completion_raw.csv", "completion.csv",
    "location.csv", "well_structure_report.md", "well_data_backup.json"};

std::ostringstream sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char templ[] = "/tmp/ws-fuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    fs::current_path(templ);
    // The stages print a great deal; keep the fuzzer's own output readable.
    std::cout.rdbuf(sink.rdbuf());
    std::cerr.rdbuf(sink.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const char* name : kOutputs) std::remove(name);
    {
        std::ofstream out("well_data.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::argv::set({"well_structure", "well_data.json"});
    try {
        data_process::main();
        if (fs::exists("deviationData.csv") && fs::exists("hole_sections.csv") &&
            fs::exists("casing_sections.csv"))
            Location::main();
    } catch (const platform::ProgramExit&) {
        // The data stage ends the program this way after a fatal failure: an expected outcome.
    }
    sink.str("");
    sink.clear();
    return 0;
}
