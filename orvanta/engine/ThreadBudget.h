#pragma once

namespace Orvanta {

// The threads one item of a batch may use, so that items running at once share the machine instead of each
// sizing itself for all of it: decoders beyond a few threads only add memory and contention, and encoders of
// parallel items are told their share of the cores.
struct ThreadBudget {
    // Decoders get at most this many threads; more made items slower.
    static constexpr int MaxDecoderThreads = 4;
    // How automatic parallelism divides the machine: an item whose encoder gets two threads keeps about two
    // cores busy, and encoders with few threads spend less time waiting on each other than one with many.
    static constexpr int CoresPerItem = 2;

    int decoderThreads = MaxDecoderThreads;
    // Sent to the core as the "encoderThreads" event; 0 leaves the count to the encoders.
    int encoderThreads = 0;

    // The budget of each item when itemsAtOnce items run together on a machine with the given cores.
    static ThreadBudget forItemsAtOnce(int itemsAtOnce, int cores);
    // How many of itemCount items to run at once when the user leaves it to us: about one per CoresPerItem
    // cores, evened out over the rounds that the batch takes.
    static int automaticItemsAtOnce(int itemCount, int cores);
    // The machine's cores as the thread library sees them, at least 1.
    static int cores();
};

} // namespace Orvanta
