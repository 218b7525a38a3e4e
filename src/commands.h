#pragma once

#include "app.h"

namespace trovane {

// Runs the command bound to (control, event); nothing when none is bound. An error inside a
// command ends that command with a message box and the program goes on; the Load event's
// errors are left to end the program, since without a catalogue there is nothing to go on with.
void Dispatch(App& app, ControlId control, Event event);

}  // namespace trovane
