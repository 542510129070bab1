// Shared between the resource utility's files: the store its handlers fill.
#pragma once

#include "utils/resource.h"

namespace luxara::utils::resource {

// The shared block, or null without a registry. Handlers run only while the owner is attached,
// so they use it whether or not this add-on's own attach is the one still holding it.
ResourceStore* SharedStore();

}  // namespace luxara::utils::resource
