// What the process holds in memory, as the system counts it (Linux; zero elsewhere).
#pragma once

namespace engine {

struct ResidentMemory {
    double currentMiB = 0;  // resident now
    double peakMiB = 0;     // the most it has been resident
};

ResidentMemory ReadResidentMemory();

}  // namespace engine
