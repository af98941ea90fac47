#pragma once
// Programs that broadcast (the lab's search probe, the search benchmark)
// run only inside a lab's tool namespace, never on the machine's own network.

namespace vx::lab {

// True when this process runs in the tool namespace of a lab: scripts/lab
// names it in LAB_TOOL_NS, and /run/netns/NAME is that namespace.
bool InLabToolNamespace();

}  // namespace vx::lab
