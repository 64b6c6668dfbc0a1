#pragma once

namespace Orvanta {

// How one item of a batch ended.
enum ItemResult : int { ItemSucceeded = 0, ItemFailed = 1 };

} // namespace Orvanta
