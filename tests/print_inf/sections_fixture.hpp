#pragma once
// Raw section tables for the section picture's tests.
#include <string>

#include "platform/csv.hpp"

namespace print_inf_test {

// n sections with integer depths and notes, diameters shrinking from 500 mm.
inline platform::csv::Table sections(const std::string& diameter_column, int n) {
    std::string csv = "序号,顶部深度_m,底部深度_m," + diameter_column + ",备注_in\r\n";
    for (int i = 0; i < n; ++i)
        csv += std::to_string(i + 1) + "," + std::to_string(i * 100) + "," + std::to_string(i * 100 + 500) +
               "," + std::to_string(500 - 10 * i) + ".5,x\r\n";
    return platform::csv::parse_table(csv);
}

}  // namespace print_inf_test
