/*
 * Reads the process's current and peak resident memory from Linux's /proc/self/status; if it
 * cannot be opened, both stay zero.
 */
#include "platform/memory_stats.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace engine {

ResidentMemory ReadResidentMemory() {
    ResidentMemory m;
    std::ifstream f("/proc/self/status");
    std::string line;
    auto kib = [&](const char* field, double& out) {
        size_t n = std::strlen(field);
        // strtod skips the padding and stops at the unit: "VmRSS:  20480 kB" gives 20.0.
        if (line.compare(0, n, field) == 0) out = std::strtod(line.c_str() + n, nullptr) / 1024.0;
    };
    while (std::getline(f, line)) {
        kib("VmRSS:", m.currentMiB);
        kib("VmHWM:", m.peakMiB);
    }
    return m;
}

}  // namespace engine
