#pragma once

namespace Orvanta::Cli {

// The CPUs this process may use: those of its affinity mask, and no more than a scheduler's task was given
// (SLURM_CPUS_PER_TASK), which clusters without CPU binding leave to the task to respect. At least 1.
int taskCores();

} // namespace Orvanta::Cli
