#pragma once

namespace Orvanta::Cli {

// The worker process of orvanta-cli --isolate: runs the one item that the parent hands it on standard input
// and reports its road on standard output (WorkerProtocol). A crash or a hang of the core ends this process
// only.
namespace ItemWorker {

// The process's exit code: 0 when the item succeeded, 1 when it failed.
int run();

} // namespace ItemWorker

} // namespace Orvanta::Cli
