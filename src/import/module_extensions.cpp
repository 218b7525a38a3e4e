/*
 * Passes the module library's own list of format extensions straight through to its callers.
 */
#include "import/module_extensions.h"

#include <libopenmpt/libopenmpt.hpp>

namespace trovane {

std::vector<std::string> ModuleLibraryExtensions() {
  return openmpt::get_supported_extensions();
}

}  // namespace trovane
