// Anything a window description names: a control with a surface, or a component without one (the
// master volume). The window owns its components and finds them by name.
#pragma once

#include <string>
#include <utility>

class Component {
 public:
  explicit Component(std::string name) : name_(std::move(name)) {}
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};
