#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qi {

// Base of everything in the scene: a name and an explicit list of owned components.
// Owning is separate from parenting: a control may be owned by one object and shown inside another.
class TObject {
 public:
  TObject() = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  std::string Name;

  TObject* Owner() const { return FOwner; }

  template <class T, class... Args>
  T* CreateComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    InsertComponent(std::move(owned));
    return raw;
  }
  void InsertComponent(std::unique_ptr<TObject> component);
  std::unique_ptr<TObject> RemoveComponent(TObject* component);
  void FreeComponent(TObject* component);
  const std::vector<std::unique_ptr<TObject>>& Components() const { return FComponents; }

 private:
  TObject* FOwner = nullptr;
  std::vector<std::unique_ptr<TObject>> FComponents;
};

}  // namespace qi
