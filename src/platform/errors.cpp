// SPDX-License-Identifier: Apache-2.0
#include "platform/errors.hpp"

#include <iostream>
#include <new>

namespace platform {

std::string message_of(const std::exception& error) {
    if (dynamic_cast<const Failure*>(&error)) return error.what();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "内存不足";
    return "程序内部错误，请把诊断跟踪一并报告给开发者";
}

std::string kind_of(const std::exception& error) {
    if (dynamic_cast<const KeyFailure*>(&error)) return "缺少键或列";
    if (dynamic_cast<const PictureTooLarge*>(&error)) return "图片过大";
    if (dynamic_cast<const Failure*>(&error)) return "错误";
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "内存不足";
    return "内部错误";
}

void write_trace(const std::string& where, const std::exception& error) {
    std::cout.flush();
    const bool internal =
        !dynamic_cast<const Failure*>(&error) && !dynamic_cast<const std::bad_alloc*>(&error);
    std::cerr << "诊断跟踪 (" << where << "): " << kind_of(error) << ": "
              << (internal ? std::string(error.what()) : message_of(error)) << std::endl;
}

}  // namespace platform
