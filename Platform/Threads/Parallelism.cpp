/*
 * Counts the processors that band work may use. A CallerThreadOnly scope on the thread forces 1,
 * and the DREVALIN_BANDS variable, read once, overrides the load. Otherwise the running count from
 * /proc/loadavg, minus the caller itself, is subtracted from the hardware count.
 */
#include "Platform/Threads/Parallelism.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace dv::gfx {

// Example: "0.52 0.58 0.59 3/512 12345" with 8 processors gives running 3, others 2, result 6. A
// running count of 10 gives others 9, which is at least 8, so the result is 1.
std::size_t freeProcessorCount(const char* loadLine, std::size_t processors) {
    if (processors == 0) processors = 1;
    // "0.52 0.58 0.59 3/512 12345": skip three averages to the running count.
    const char* p = loadLine;
    for (int field = 0; field < 3 && p; ++field) {
        p = std::strchr(p, ' ');
        if (p) ++p;
    }
    std::size_t running = 0;
    // Fewer than three spaces, or a malformed fourth field, leaves every processor counted free.
    if (!p) return processors;
    const char* end = p + std::strlen(p);
    auto [next, ec] = std::from_chars(p, end, running);
    if (ec != std::errc() || next == end || *next != '/') return processors;
    // The caller is one of the running tasks, so it is not counted against itself.
    const std::size_t others = running > 0 ? running - 1 : 0;
    return others >= processors ? 1 : processors - others;
}

namespace {
thread_local bool callerThreadOnly = false;
}

// Saves the outer value so that nested scopes restore it in reverse order when they end.
CallerThreadOnly::CallerThreadOnly() : before_(callerThreadOnly) { callerThreadOnly = true; }
CallerThreadOnly::~CallerThreadOnly() { callerThreadOnly = before_; }
bool CallerThreadOnly::active() { return callerThreadOnly; }

std::size_t freeProcessorCount() {
    if (callerThreadOnly) return 1;
    if (const std::optional<int> set = freeProcessorsByEnvironment()) return static_cast<std::size_t>(*set);
    const std::size_t processors = std::thread::hardware_concurrency();
    char line[128] = {};
    if (std::FILE* f = std::fopen("/proc/loadavg", "re")) {
        // Reads at most 127 bytes, keeping room for the terminator written next.
        const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = '\0';
        return freeProcessorCount(line, processors);
    }
    // hardware_concurrency may report 0, which is raised to 1 here as in the line parser.
    return processors == 0 ? 1 : processors;
}

std::optional<int> freeProcessorsByEnvironment(const char* value) {
    if (!value) return std::nullopt;
    const char* end = value + std::strlen(value);
    int bands = 0;
    auto [next, ec] = std::from_chars(value, end, bands);
    // Rejects trailing text such as "8x" and any value outside 1 to 64.
    if (ec != std::errc() || next != end || bands < 1 || bands > 64) return std::nullopt;
    return bands;
}

std::optional<int> freeProcessorsByEnvironment() {
    // A function-local static, so the variable is read once, on the first call, and later changes
    // are ignored.
    static const std::optional<int> bands = freeProcessorsByEnvironment(std::getenv("DREVALIN_BANDS"));
    return bands;
}

}  // namespace dv::gfx
