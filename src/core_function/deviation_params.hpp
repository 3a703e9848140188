// SPDX-License-Identifier: Apache-2.0
#pragma once
// The seven trajectory parameters in their fixed table order.
#include <array>

namespace core_function::deviation {

struct Parameter {
    const char* key;   // under deviationData
    const char* name;  // "参数名称"
    const char* unit;  // "单位"
};

enum Index { kKickoff, kAngle, kTargetA, kTargetB, kVertical, kRealKickoff, kDistanceAB, kCount };

inline constexpr std::array<Parameter, kCount> kParameters{{
    {"kickoffPoint_m", "造斜点深度", "m"},
    {"deviationAngle_deg", "井斜角度", "deg"},
    {"targetPointA_m", "目标点A深度", "m"},
    {"targetPointB_m", "目标点B深度", "m"},
    {"targetPointA_verticalDepth_m", "A点垂深", "m"},
    {"REAL_kickoffPoint_m", "真实造斜点深度", "m"},
    {"DistanceAB_m", "AB点距离", "m"},
}};

}  // namespace core_function::deviation
