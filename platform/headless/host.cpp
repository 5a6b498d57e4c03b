// The headless host: no window, no host events, and the virtual clock jumps
// straight to the moment the program waits for.
#include "platform/backend.h"
#include "platform/timeline.h"

namespace pc {
namespace {

class HeadlessHost final : public Backend {
 public:
  Nanos present() override { return kNever; }
  void pump() override {}
  Idle idle_until(Nanos target) override {
    clock_advance_to(target);
    return Idle::Jumped;
  }
  Nanos next_event(Nanos, Nanos) override { return kNever; }
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessHost>(); }

}  // namespace pc
