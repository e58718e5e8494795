#pragma once

// The standalone simulator of the simulator command: a window four fifths the size of the
// display under the pointer, maximised, animating the plan until the user closes it.

namespace korvanell {
struct SimulatorRequest;
}

namespace korvanell::gui {

// Builds the window for the request, shown and playing, and returns once the user has closed
// it. False when the toolkit cannot start here.
bool show_simulator(const SimulatorRequest& request);

}  // namespace korvanell::gui
