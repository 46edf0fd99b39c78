#pragma once
// Puts the simulated camera under the real libv4l2, as a kernel device sits
// under it. libv4l2 (and libv4lconvert) reach a device only through the C
// library's syscall(): the executable that links this unit defines syscall()
// itself, serves the routed paths, their descriptors and their mappings from
// the simulated driver and passes every other call on to the C library.
//
// The product's device-call table is untouched: a TVideo4L2 with UseLibV4l
// calls v4l2_open and friends as usual, and only below libv4l2 the device
// turns out to be simulated. The routed path is NOT in the simulated camera's
// registry, so the component does not bypass its table for it.
//
// The executable must export its symbols (ENABLE_EXPORTS), so that a
// library loaded with dlopen binds syscall() to this definition.
#include "capture/sim/SimulatedCamera.h"

#include <memory>
#include <string>

namespace route_test {

// Serves `path` from `camera` through syscall() while the object lives.
class Libv4l2Route {
public:
    Libv4l2Route(std::string path, std::shared_ptr<valmo::SimulatedCamera> camera);
    ~Libv4l2Route();
    Libv4l2Route(const Libv4l2Route&) = delete;
    Libv4l2Route& operator=(const Libv4l2Route&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Whether this executable's syscall() is the one libv4l2 binds to (false when
// the executable does not export it).
bool RouteActive();

}  // namespace route_test
