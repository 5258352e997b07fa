// Engine code as the engine is built: no RTTI, hidden symbols but the standard library's.
#include <memory>

namespace {

struct EngineObject {
  virtual ~EngineObject() = default;
  int value = 7;
};

std::shared_ptr<EngineObject> held;
std::weak_ptr<EngineObject> watched;

__attribute__((noinline)) void hold(std::shared_ptr<EngineObject> object) {
  held = std::move(object);
}

}  // namespace

// Releases the last strong reference while a weak one remains: the path through the standard
// library's out-of-line release.
__attribute__((visibility("default"))) int engine_release_shared_object() {
  hold(std::make_shared<EngineObject>());
  watched = held;
  const int value = held->value;
  held.reset();
  return value;
}
