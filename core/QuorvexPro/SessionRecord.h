#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace QuorvexPro {

using DescriptionValue = std::variant<std::int64_t, std::string>;
using Description = std::map<std::string, DescriptionValue>;

// What a front-end hands to IClient::open: the session first, then one map per track in track index order.
struct SessionRecord {
    Description session;
    std::vector<Description> tracks;
};

} // namespace QuorvexPro
