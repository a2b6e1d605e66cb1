#pragma once
// The restaurant's product search for the picker: asks the server and falls back to the
// catalogue cache when the server cannot be reached or the till is offline. Rows come
// back normalised, those without an id or a name left out.
#include "ui/search/picker.h"

namespace kova {
class Cache;
class OfflineController;
class RestaurantApi;
}  // namespace kova

namespace kova::restaurant {

// `cache` and `controller` may be null.
SearchSource product_search_source(RestaurantApi& api, Cache* cache, OfflineController* controller,
                                   int limit);

}  // namespace kova::restaurant
