#include "platform/viewer.hpp"

#include <iostream>

namespace platform::viewer {

void show(const std::string&, const std::string&) {
    std::cout << "⚠️ 未检测到图形显示环境，跳过图片窗口显示" << std::endl;
}
bool display_available() { return false; }

}  // namespace platform::viewer
