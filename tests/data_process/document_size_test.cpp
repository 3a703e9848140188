// SPDX-License-Identifier: Apache-2.0
// A document whose lists are longer than any well needs is refused at once, by name.
#include <gtest/gtest.h>

#include <string>

#include "data_process/data_process.hpp"
#include "platform/errors.hpp"
#include "platform/json.hpp"
#include "support/test_support.hpp"

namespace {

using platform::json::Json;

Json intervals(std::size_t count) {
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        list.push_back({{"topDepth_m", double(i)},
                        {"bottomDepth_m", double(i + 1)},
                        {"porePressure_gcm3", 1.05},
                        {"pressureWindow_gcm3", {{"min", 1.1}, {"max", 1.2}}}});
    return list;
}

TEST(DocumentSize, AListOfMoreEntriesThanTheBoundIsRefusedWithItsPath) {
    struct Case {
        const char* what;
        Json document;
        const char* refused;  // the message's beginning, or null when the document passes
    };
    Json at_bound = {{"drillingFluidAndPressure", intervals(data_process::kMostListEntries)}};
    Json past_bound = {{"drillingFluidAndPressure", intervals(data_process::kMostListEntries + 1)}};
    Json nested = {{"wellboreStructure", {{"casingSections", Json::array()}}}};
    for (std::size_t i = 0; i <= data_process::kMostListEntries; ++i)
        nested["wellboreStructure"]["casingSections"].push_back(Json::object());
    const Case cases[] = {
        {"at the bound", at_bound, nullptr},
        {"one past it", past_bound, "drillingFluidAndPressure 有 10001 项，超过上限 10000 项"},
        {"inside an object", nested, "wellboreStructure.casingSections 有 10001 项，超过上限 10000 项"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.refused) {
            EXPECT_NO_THROW(data_process::check_document_size(c.document));
            continue;
        }
        try {
            data_process::check_document_size(c.document);
            ADD_FAILURE() << "passed";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.refused);
        }
    }
}

TEST(DocumentSize, TheRunAndTheCheckRefuseAnOversizedDocumentBeforeDrawingAnything) {
    test_support::TempDir dir;
    Json document = platform::json::load(test_support::example("straight_well.json"));
    document["drillingFluidAndPressure"] = intervals(200000);
    test_support::write_file(dir.file("well_data.json"), platform::json::dump(document));
    for (const char* args : {"--check well_data.json", "well_data.json"}) {
        SCOPED_TRACE(args);
        const auto run = test_support::run_program(dir.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(
            run.output.find("❌ 井数据加载失败: drillingFluidAndPressure 有 200000 项，超过上限 10000 项"),
            std::string::npos)
            << run.output.substr(0, 3000);
        EXPECT_FALSE(test_support::file_exists(dir.file("drilling_fluid_pressure_raw.csv")));
    }
}

}  // namespace
