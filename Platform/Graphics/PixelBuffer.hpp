#pragma once
// The memory of a bitmap's or an image's pixels: taken with malloc or calloc (calloc's large
// blocks come zeroed from the kernel), given back with free.

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace dv::gfx {

struct FreeDeleter {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};
using PixelBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

}  // namespace dv::gfx
