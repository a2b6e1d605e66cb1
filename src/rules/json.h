#pragma once
// The one JSON type of the till: keeps member order and keeps integers apart from doubles.
#include <nlohmann/json.hpp>

namespace kova {
using Json = nlohmann::ordered_json;
}
