// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small inline inputs of the trajectory stage.
#include <string>
#include <vector>

#include "platform/csv.hpp"

namespace location_fixture {

struct DeviationRow {
    std::string name;
    std::string metres;  // "数值_m"
    std::string mapped;  // "映射值_cm"
};

inline std::string deviation_csv(const std::vector<DeviationRow>& rows) {
    std::string text = "参数名称,数值_m,直接映射_cm,映射值_cm,单位,备注\r\n";
    for (const DeviationRow& row : rows)
        text += row.name + "," + row.metres + ",null," + row.mapped + ",m,null\r\n";
    return text;
}

inline platform::csv::Table deviation_table(const std::vector<DeviationRow>& rows) {
    return platform::csv::parse_table(deviation_csv(rows));
}

// K = 10 cm, 30°, V = 14 cm, A-B 5 cm; key depths 1000 / 1500 / 2000 m.
inline const std::vector<DeviationRow> kDeviatedExample = {
    {"造斜点深度", "1000.0", "10.0"},  {"井斜角度", "30.0", "30.0"}, {"目标点A深度", "1500.0", "14.5"},
    {"目标点B深度", "2000.0", "19.5"}, {"A点垂深", "null", "14.0"},  {"真实造斜点深度", "null", "null"},
    {"AB点距离", "null", "5.0"}};

struct SectionRow {
    std::string top, bottom, diameter;
};

// A mapped hole or casing file with the columns this stage reads and a few it ignores.
inline std::string sections_csv(bool casing, const std::vector<SectionRow>& rows) {
    std::string text = std::string("序号,顶部深度_m,底部深度_m,") +
                       (casing ? "外径_cm,映射外径_cm" : "直径_cm,映射直径_cm") + ",备注_in\r\n";
    int number = 1;
    for (const SectionRow& row : rows)
        text +=
            std::to_string(number++) + "," + row.top + "," + row.bottom + ",0.0," + row.diameter + ",\r\n";
    return text;
}

}  // namespace location_fixture
