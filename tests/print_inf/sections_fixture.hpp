// SPDX-License-Identifier: Apache-2.0
#pragma once
// Raw section tables for the section picture's tests.
#include <string>

#include "platform/csv.hpp"
#include "print_inf/print_inf.hpp"

namespace print_inf_test {

// n sections with integer depths and their inch notes, diameters shrinking from 500 mm.
using print_inf::mm_to_inch_fraction;

inline platform::csv::Table sections(const std::string& diameter_column, int n) {
    std::string csv = "序号,顶部深度_m,底部深度_m," + diameter_column + ",备注_in\r\n";
    for (int i = 0; i < n; ++i)
        csv += std::to_string(i + 1) + "," + std::to_string(i * 100) + "," + std::to_string(i * 100 + 500) +
               "," + std::to_string(500 - 10 * i) + ".5,\"" + mm_to_inch_fraction(500.5 - 10 * i) +
               "\"\"\"\r\n";
    return platform::csv::parse_table(csv);
}

}  // namespace print_inf_test
