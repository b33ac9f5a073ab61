/*
 * Finds a control's row by its exact name, searching the table from its start, and throws
 * std::out_of_range when no row has that name.
 */
#include "window/main/layout/layout_table.h"

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace terna;

namespace layout {

const ControlEntry &entry(std::string_view name)
{
    const auto found = std::find_if(kControls.begin(), kControls.end(),
                                    [name](const ControlEntry &control) { return control.name == name; });
    if (found == kControls.end())
        throw std::out_of_range("no control named " + std::string(name));
    return *found;
}

} // namespace layout
