#include "platform/Object.h"

#include <algorithm>

namespace qi {

TObject::~TObject() {
  // Last created goes first, so later components never outlive the ones they were made after.
  while (!FComponents.empty()) {
    std::unique_ptr<TObject> last = std::move(FComponents.back());
    FComponents.pop_back();
    last.reset();
  }
}

void TObject::InsertComponent(std::unique_ptr<TObject> component) {
  if (!component) return;
  if (component->FOwner) {
    auto keep = component->FOwner->RemoveComponent(component.get());
    keep.release();  // same object as `component`
  }
  component->FOwner = this;
  FComponents.push_back(std::move(component));
}

std::unique_ptr<TObject> TObject::RemoveComponent(TObject* component) {
  auto it = std::find_if(FComponents.begin(), FComponents.end(),
                         [component](const auto& p) { return p.get() == component; });
  if (it == FComponents.end()) return nullptr;
  std::unique_ptr<TObject> out = std::move(*it);
  FComponents.erase(it);
  out->FOwner = nullptr;
  return out;
}

void TObject::FreeComponent(TObject* component) {
  RemoveComponent(component).reset();
}

}  // namespace qi
