#pragma once
// The threads that draw a picture's bands, kept for the life of the process and shared by every
// caller that spreads work over them.

#include <cstddef>
#include <functional>

namespace dv::gfx {

/// Runs `run(0)` ... `run(count - 1)` on the calling thread and the threads that draw bands, at
/// once: work that the bands' edges need, done where the fonts and lines it loads stay for the
/// bands (on the calling thread alone, one after another, under CallerThreadOnly). `run` must
/// not throw.
void runOnBandThreads(std::size_t count, const std::function<void(std::size_t)>& run);

namespace detail {
/// The same on the band threads whatever CallerThreadOnly says: for the bands of one picture,
/// whose count was settled before. `count` must be at least 1.
void runOnBandWorkers(std::size_t count, const std::function<void(std::size_t)>& run);
}  // namespace detail

}  // namespace dv::gfx
