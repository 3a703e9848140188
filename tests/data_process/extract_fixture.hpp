// SPDX-License-Identifier: Apache-2.0
#pragma once
// The depth scales the extractor tests map through (the work folder and the run-and-capture
// helper they use are in tests/support).
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace extract_test {

// The scale of the worked stratigraphy example, as phase 2 writes it.
inline const char* kWorkedScale =
    "\xEF\xBB\xBF序号,地层名称,顶部深度_m,底部深度_m,厚度_m,映射厚度_cm,映射顶部_cm,映射底部_cm,备注\r\n"
    "1,L1,0.0,500.0,500.0,1.6667,0.0,1.6667,n\r\n"
    "2,L2,500.0,1500.0,1000.0,3.3333,1.6667,5.0,n\r\n"
    "3,L3,1500.0,1510.0,10.0,0.24,5.0,5.24,n\r\n"
    "4,L4,1510.0,3000.0,1490.0,4.9667,5.24,10.2067,n\r\n";

// One layer, 0-4000 m onto 0-10 cm.
inline const char* kSimpleScale =
    "\xEF\xBB\xBF序号,地层名称,顶部深度_m,底部深度_m,厚度_m,映射厚度_cm,映射顶部_cm,映射底部_cm,备注\r\n"
    "1,L1,0.0,4000.0,4000.0,10.0,0.0,10.0,n\r\n";

inline std::vector<std::string> lines(const std::string& path) { return test_support::csv_lines(path); }

}  // namespace extract_test
