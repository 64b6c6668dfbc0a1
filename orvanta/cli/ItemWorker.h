#pragma once

namespace Orvanta::Cli {

// The worker process of an isolated batch (orvanta-cli --isolate, or the window's "Run each item in its own
// process"): runs the one item that the parent hands it on standard input and reports its road on standard
// output (WorkerProtocol). A crash or a hang of the core ends this process only.
namespace ItemWorker {

// The process's exit code: 0 when the item succeeded, 1 when it failed.
int run();

} // namespace ItemWorker

} // namespace Orvanta::Cli
