#pragma once
// Two panes one above the other share a height by what each needs to show whole.
#include <utility>

namespace arm::client {

// The heights of the two panes out of `room`: each gets what it needs and the rest in
// proportion to those needs. When they need more than `room`, the smaller need is met while it
// takes at most half, and the other pane scrolls.
std::pair<int, int> shareByNeeds(int room, int first, int second);

}  // namespace arm::client
