#include "platform/png.hpp"

#include "platform/errors.hpp"

namespace platform::png {

Image read(const std::string&) { throw Failure("PNG 读取尚未实现"); }
Image crop(const Image&, int, int, int, int) { throw Failure("PNG 裁剪尚未实现"); }
void write(const std::string&, const Image&, double, int) { throw Failure("PNG 写入尚未实现"); }
std::vector<std::uint8_t> encode(const Image&, double, int) { throw Failure("PNG 编码尚未实现"); }

}  // namespace platform::png
