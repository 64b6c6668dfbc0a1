/*
 * Takes the smallest of the engine's core count, the CPUs in the affinity mask and
 * SLURM_CPUS_PER_TASK: 64 cores, a mask of 16 and a variable of 8 give 8.
 */
#include "TaskCores.h"

#include "engine/ThreadBudget.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <sched.h>

namespace Orvanta::Cli {

int taskCores() {
    int cores = Orvanta::ThreadBudget::cores();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
        cores = std::min(cores, CPU_COUNT(&set));
    }
    bool ok = false;
    const int given = qEnvironmentVariable("SLURM_CPUS_PER_TASK").toInt(&ok);
    // An unset, non-numeric, zero or negative value sets no limit.
    if (ok && given > 0) {
        cores = std::min(cores, given);
    }
    return std::max(1, cores);
}

} // namespace Orvanta::Cli
