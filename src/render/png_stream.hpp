// SPDX-License-Identifier: Apache-2.0
#pragma once
// Internal to the PNG writer: chunks, the "up" filter, joined checksums and deflate streams
// made in pieces that join into one.
#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/png.hpp"

namespace render::png {

// Throws Failure unless the picture's size, channels and pixels agree.
void check(const Image& image);

void put_u32(std::string& out, std::uint32_t v);
void add_chunk(std::string& png, const char* type, std::string_view data);

// Filter "up" in place over the rows of a strip, bottom up so that each row still sees the one
// above unfiltered; the strip's first row stays unfiltered, as it must be without the one above.
void filter_up(std::uint8_t* rows, std::size_t count, std::size_t line);

// adler32 of two pieces joined, from the sums of each (the length of the second given).
std::uint32_t adler32_join(std::uint32_t first, std::uint32_t second, std::size_t second_length);

// Deflates bytes as a piece of the stream, appended to `result`: unless it is the stream's
// last, its final block is marked as not final and it ends on a byte boundary, so that the
// next piece joins it. `out` is scratch space.
void deflate_piece(libdeflate_compressor* compressor, const std::uint8_t* data, std::size_t size, bool last,
                   std::vector<std::uint8_t>& out, std::string& result);

}  // namespace render::png
