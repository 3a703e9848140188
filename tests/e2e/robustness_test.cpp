// SPDX-License-Identifier: Apache-2.0
// Whole runs of the program on hostile documents, and runs killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;
using platform::json::Json;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// A small, complete straight well; every case below spoils one thing of it.
Json base_document() {
    return Json::parse(R"({
  "wellName": "测试井",
  "wellType": "straight well",
  "totalDepth_m": 3000,
  "stratigraphy": [
    {"name": "第四系", "topDepth_m": 0, "bottomDepth_m": 500},
    {"name": "明化镇组", "topDepth_m": 500, "bottomDepth_m": 1500},
    {"name": "馆陶组", "topDepth_m": 1500, "bottomDepth_m": 3000}
  ],
  "drillingFluidAndPressure": [
    {"topDepth_m": 0, "bottomDepth_m": 1500, "porePressure_gcm3": 1.05,
     "pressureWindow_gcm3": {"min": 1.1, "max": 1.25}},
    {"topDepth_m": 1500, "bottomDepth_m": 3000, "porePressure_gcm3": 1.2,
     "pressureWindow_gcm3": {"min": 1.25, "max": 1.4}}
  ],
  "wellboreStructure": {
    "holeSections": [
      {"topDepth_m": 0, "bottomDepth_m": 500, "diameter_mm": 444.5, "note_in": "17 1/2\""},
      {"topDepth_m": 500, "bottomDepth_m": 3000, "diameter_mm": 311.1, "note_in": "12 1/4\""}
    ],
    "casingSections": [
      {"topDepth_m": 0, "bottomDepth_m": 500, "od_mm": 339.7, "note_in": "13 3/8\""},
      {"topDepth_m": 0, "bottomDepth_m": 3000, "od_mm": 244.5, "note_in": "9 5/8\""}
    ]
  },
  "legendConfig": {"fill": true}
})");
}

// What a run leaves of the document: untouched, or rewritten in its normalised form (a straight
// well that the data stage could load and normalise) with the original in the backup.
enum class After { Unchanged, Normalised };

struct Case {
    std::string name;
    std::string document;  // the bytes of the document
    int status;            // the exit status
    After after = After::Unchanged;
    Json normalised;  // the document as the write-back must leave it
    // The status of --check, the data stage's verdict, where a later stage fails on its own.
    std::optional<int> check_status = std::nullopt;
};

Json changed(void (*change)(Json&)) {
    Json doc = base_document();
    change(doc);
    return doc;
}

// A straight well as the data stage normalises it: a total depth taken from the deepest section
// when it has none, and a vertical trajectory down to it.
Json normalised(Json doc) {
    const Json& depth = doc["totalDepth_m"];
    if (depth.is_null() || (depth.is_number() && depth.get<double>() == 0)) {
        Json deepest = 0;
        for (const char* list : {"holeSections", "casingSections"})
            for (const auto& section : doc["wellboreStructure"][list])
                if (section["bottomDepth_m"].get<double>() > deepest.get<double>())
                    deepest = section["bottomDepth_m"];
        if (deepest.get<double>() > 0) doc["totalDepth_m"] = deepest;
    }
    Json& trajectory = doc["deviationData"];
    if (trajectory.is_null()) trajectory = Json::object();
    trajectory["kickoffPoint_m"] = doc["totalDepth_m"];
    trajectory["deviationAngle_deg"] = 0;
    for (const char* key :
         {"targetPointA_m", "targetPointB_m", "targetPointA_verticalDepth_m", "DistanceAB_m"})
        trajectory[key] = nullptr;
    return doc;
}

std::vector<Case> hostile_documents() {
    std::vector<Case> cases;
    // A document the program can read: its status, and whether the write-back normalises it.
    auto add = [&](std::string name, Json doc, int status, After after) {
        const std::string bytes = platform::json::dump(doc);
        cases.push_back(
            {std::move(name), bytes, status, after, after == After::Normalised ? normalised(doc) : Json()});
    };
    // A document the program cannot read: it ends with status 1 and leaves the bytes alone.
    auto add_unreadable = [&](std::string name, std::string bytes) {
        cases.push_back({std::move(name), std::move(bytes), 1, After::Unchanged, Json()});
    };
    // Wrong kinds, one topic at a time.
    add("stratigraphy_is_text", changed([](Json& d) { d["stratigraphy"] = "地层"; }), 1, After::Normalised);
    add("stratum_is_number", changed([](Json& d) { d["stratigraphy"][1] = 7; }), 1, After::Normalised);
    add("fluid_is_object", changed([](Json& d) { d["drillingFluidAndPressure"] = Json::object(); }), 1,
        After::Normalised);
    // The faulty entry ends the raw table; the rows before it are mapped and the run goes on to
    // a partial success.
    add("fluid_window_is_list",
        changed([](Json& d) { d["drillingFluidAndPressure"][0]["pressureWindow_gcm3"] = Json::array(); }), 1,
        After::Normalised);
    add("holes_are_text", changed([](Json& d) { d["wellboreStructure"]["holeSections"] = "x"; }), 1,
        After::Normalised);
    add("casing_entry_is_list", changed([](Json& d) {
            d["wellboreStructure"]["casingSections"][0] = Json::array({1, 2});
        }),
        1, After::Normalised);
    add("deviation_is_list", changed([](Json& d) {
            d["wellType"] = "deviated well";
            d["deviationData"] = Json::array();
        }),
        1, After::Unchanged);
    add("well_type_is_number", changed([](Json& d) { d["wellType"] = 3; }), 1, After::Unchanged);
    add("legend_is_list", changed([](Json& d) { d["legendConfig"] = Json::array({1}); }), 1,
        After::Normalised);
    add("structure_is_text", changed([](Json& d) { d["wellboreStructure"] = "井身"; }), 1, After::Normalised);
    add("pilot_line_is_text", changed([](Json& d) { d["wellboreStructure"]["pilotHoleGuideLine"] = "导眼"; }),
        0, After::Normalised);
    // Null where a number belongs.
    add("null_total_depth", changed([](Json& d) { d["totalDepth_m"] = nullptr; }), 0, After::Normalised);
    // Refused by the document check before anything is written.
    add("null_stratum_top", changed([](Json& d) { d["stratigraphy"][1]["topDepth_m"] = nullptr; }), 1,
        After::Unchanged);
    add("null_fluid_top", changed([](Json& d) { d["drillingFluidAndPressure"][1]["topDepth_m"] = nullptr; }),
        1, After::Normalised);
    add("null_diameter",
        changed([](Json& d) { d["wellboreStructure"]["holeSections"][0]["diameter_mm"] = nullptr; }), 0,
        After::Normalised);
    add("null_casing_bottom",
        changed([](Json& d) { d["wellboreStructure"]["casingSections"][1]["bottomDepth_m"] = nullptr; }), 1,
        After::Normalised);
    // Texts that look like missing numbers.
    add("nan_text_depths", changed([](Json& d) {
            d["stratigraphy"][0]["bottomDepth_m"] = "NaN";
            d["wellboreStructure"]["holeSections"][1]["bottomDepth_m"] = "nan";
            d["drillingFluidAndPressure"][0]["porePressure_gcm3"] = "N/A";
        }),
        1, After::Unchanged);
    add("deviated_with_null_texts", changed([](Json& d) {
            d["wellType"] = "deviated well";
            d["deviationData"] = {{"kickoffPoint_m", "NULL"},
                                  {"deviationAngle_deg", "nan"},
                                  {"targetPointA_m", "null"},
                                  {"targetPointB_m", "NaN"}};
        }),
        1, After::Unchanged);
    // Extreme and degenerate depths.
    add("huge_depths", changed([](Json& d) {
            d["stratigraphy"][2]["bottomDepth_m"] = 1e308;
            d["wellboreStructure"]["holeSections"][1]["bottomDepth_m"] = 1e308;
            d["totalDepth_m"] = 1e308;
        }),
        0, After::Normalised);
    add("huge_negative_depths", changed([](Json& d) {
            d["stratigraphy"][0]["topDepth_m"] = -1e308;
            d["wellboreStructure"]["casingSections"][0]["topDepth_m"] = -1e308;
            d["drillingFluidAndPressure"][0]["topDepth_m"] = -1e308;
        }),
        1, After::Unchanged);
    add("zero_thicknesses", changed([](Json& d) {
            for (auto& layer : d["stratigraphy"]) layer["bottomDepth_m"] = layer["topDepth_m"];
        }),
        1, After::Normalised);
    add("negative_thicknesses", changed([](Json& d) {
            d["stratigraphy"][1]["bottomDepth_m"] = 100;
            d["wellboreStructure"]["holeSections"][1]["bottomDepth_m"] = 200;
        }),
        1, After::Unchanged);
    add("all_strata_at_zero", changed([](Json& d) {
            for (auto& layer : d["stratigraphy"]) layer["topDepth_m"] = 0, layer["bottomDepth_m"] = 0;
        }),
        1, After::Normalised);
    add("strata_reversed", changed([](Json& d) {
            Json reversed = Json::array();
            for (auto it = d["stratigraphy"].rbegin(); it != d["stratigraphy"].rend(); ++it)
                reversed.push_back(*it);
            d["stratigraphy"] = reversed;
        }),
        0, After::Normalised);
    add("deviated_extreme_angle", changed([](Json& d) {
            d["wellType"] = "horizontal well";
            d["deviationData"] = {{"kickoffPoint_m", 1e308},
                                  {"deviationAngle_deg", -1e308},
                                  {"targetPointA_m", 0},
                                  {"targetPointB_m", -5}};
        }),
        1, After::Unchanged);
    {
        Json d = base_document();
        Json layers = Json::array();
        for (int i = 0; i < 10000; ++i)
            layers.push_back({{"name", "层" + std::to_string(i)},
                              {"topDepth_m", i * 0.3},
                              {"bottomDepth_m", (i + 1) * 0.3}});
        d["stratigraphy"] = layers;
        // The data stage accepts it; the plot is taller than a picture may be.
        add("ten_thousand_strata", d, 1, After::Normalised);
        cases.back().check_status = 0;
    }
    {
        Json d = base_document();
        d["stratigraphy"][0]["name"] = std::string(1 << 20, 'X');
        add("megabyte_layer_name", d, 0, After::Normalised);
    }
    add_unreadable("nested_100000_deep",
                   "{\"stratigraphy\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    add_unreadable("invalid_utf8", "{\"wellName\": \"\xff\xfe\xc3\x28\", \"stratigraphy\": []}");
    {
        std::string text = platform::json::dump(base_document());
        text.replace(text.find("第四系"), std::string("第四系").size(), "\xff\xfe\xc3\x28");
        add_unreadable("invalid_utf8_in_layer_name", text);
    }
    add_unreadable("empty_file", "");
    add_unreadable("byte_order_mark", "\xEF\xBB\xBF" + platform::json::dump(base_document()));
    add_unreadable("not_an_object", "[1, 2, 3]");
    add_unreadable("truncated_json", platform::json::dump(base_document()).substr(0, 200));
    return cases;
}

bool parses(const std::string& text) {
    try {
        platform::json::parse(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void expect_clean_end(const test_support::RunResult& run) {
    EXPECT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << "\n"
                                                    << run.output.substr(0, 4000);
    for (const char* bad : {"terminate called", "Segmentation fault", "AddressSanitizer",
                            "runtime error:", "Aborted", "core dumped"})
        EXPECT_EQ(run.output.find(bad), std::string::npos) << bad;
    // The program's and its libraries' internal words never reach the user.
    for (const char* internal : {"platform::", "std::", "json.exception", "syntax error", "last read",
                                 "Is a directory", "No such file", "Permission denied"})
        EXPECT_EQ(run.output.find(internal), std::string::npos) << internal << "\n"
                                                                << run.output.substr(0, 4000);
}

}  // namespace

TEST(HostileDocuments, EveryRunEndsWithItsOwnStatusAndLeavesTheDocumentWholeOrNormalised) {
    for (const auto& c : hostile_documents()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("well_data.json"), c.document);
        // --check gives the run's verdict, before the run and without writing anything.
        const auto check =
            test_support::run_program(dir.path(), "--check well_data.json", "timeout -s KILL 300");
        expect_clean_end(check);
        EXPECT_EQ(check.status, c.check_status.value_or(c.status)) << check.output.substr(0, 4000);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
        auto run = test_support::run_program(dir.path(), "--no-window well_data.json", "timeout -s KILL 300");
        expect_clean_end(run);
        EXPECT_EQ(run.status, c.status) << run.output.substr(0, 4000);
        ASSERT_TRUE(fs::exists(dir.file("well_data.json")));
        const std::string after = read_file(dir.file("well_data.json"));
        if (c.after == After::Unchanged) {
            EXPECT_EQ(after, c.document) << "the document was rewritten";
            EXPECT_FALSE(fs::exists(dir.file("well_data_backup.json")));
        } else {
            EXPECT_EQ(after, platform::json::dump(c.normalised)) << "not the normalised document";
            EXPECT_EQ(read_file(dir.file("well_data_backup.json")), c.document)
                << "the backup is not the original";
        }
    }
}

TEST(HostileDocuments, ADirectoryGivenAsTheDocumentEndsWithStatusOne) {
    TempDir dir;
    fs::create_directory(dir.file("well_data.json"));
    auto run = test_support::run_program(dir.path(), "well_data.json", "timeout -s KILL 60");
    expect_clean_end(run);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::is_directory(dir.file("well_data.json")));
}

// Starts the program on the document of `dir` without waiting for it.
pid_t start_run(const TempDir& dir, const std::string& command) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// A run killed at any moment leaves the document and the final outputs whole: each is either
// the file from before or the complete new one.
TEST(KilledRuns, LeaveTheDocumentAndTheOutputsWhole) {
    TempDir dir;
    const std::string original = platform::json::dump(base_document());
    write_file(dir.file("well_data.json"), original);
    const std::string command = test_support::program_command("well_data.json >/dev/null 2>&1");
    const std::string backup = dir.file("well_data_backup.json");

    // A whole run, watched: when its work began (the backup, the first file it writes, appears)
    // and when it ended.
    using Clock = std::chrono::steady_clock;
    const auto first = Clock::now();
    const pid_t reference_pid = start_run(dir, command);
    ASSERT_GE(reference_pid, 0);
    double begin_seconds = -1;
    int reference_status = 0;
    while (waitpid(reference_pid, &reference_status, WNOHANG) == 0) {
        if (begin_seconds < 0 && fs::exists(backup))
            begin_seconds = std::chrono::duration<double>(Clock::now() - first).count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    double full_seconds = std::chrono::duration<double>(Clock::now() - first).count();
    ASSERT_TRUE(WIFEXITED(reference_status) && WEXITSTATUS(reference_status) == 0);
    if (begin_seconds < 0) begin_seconds = 0;
    const std::string normalised = read_file(dir.file("well_data.json"));
    ASSERT_TRUE(parses(normalised));
    const char* outputs[] = {"location.csv", "well_info.png", "well_structure_plot.png", "stratigraphy.csv"};
    std::vector<std::string> reference;
    for (const char* name : outputs) reference.push_back(read_file(dir.file(name)));

    std::mt19937 random(20261220);
    // Kill moments fall between the beginning of the work and a little past the end. The
    // machine's load changes how long a run takes: a run that ended before its kill shortens the
    // span, one killed before it began moves its start later.
    std::uniform_real_distribution<double> share(0.0, 1.05);
    const auto deadline = Clock::now() + std::chrono::seconds(420);
    // The sanitizer pass asks for fewer kills; the plain pass makes 200.
    const char* wanted_text = std::getenv("WS_KILLED_RUNS");
    const int wanted = wanted_text ? std::max(1, std::atoi(wanted_text)) : 200;
    int runs = 0, interrupted = 0;
    for (; runs < wanted && Clock::now() < deadline; ++runs) {
        SCOPED_TRACE(runs);
        write_file(dir.file("well_data.json"), original);
        fs::remove(backup);
        const pid_t pid = start_run(dir, command);
        ASSERT_GE(pid, 0);
        const double moment = begin_seconds + share(random) * (full_seconds - begin_seconds);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Ended by the signal, not by its own end, after it had begun its work.
        const bool began = fs::exists(backup);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && began) ++interrupted;
        if (WIFEXITED(status)) full_seconds = begin_seconds + 0.9 * (full_seconds - begin_seconds);
        if (!began) begin_seconds = std::min(1.1 * begin_seconds + 0.001, 0.9 * full_seconds);

        std::string doc = read_file(dir.file("well_data.json"));
        EXPECT_TRUE(doc == original || doc == normalised) << "document torn after a kill";
        for (std::size_t i = 0; i < std::size(outputs); ++i)
            EXPECT_EQ(read_file(dir.file(outputs[i])), reference[i]) << outputs[i] << " torn after a kill";
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_GE(runs, wanted);
    // Kills that land before the start or after the end test nothing.
    EXPECT_GE(2 * interrupted, runs) << interrupted << " of " << runs << " runs were interrupted mid-run";
}
