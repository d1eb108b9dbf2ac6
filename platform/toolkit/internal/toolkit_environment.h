// Settings of Qt that only its environment carries: set while the toolkit is made, taken back
// afterwards. A variable the user set wins.
#pragma once

#include <vector>

namespace toolkit {

class ToolkitEnvironment {
 public:
  ToolkitEnvironment();
  ~ToolkitEnvironment();
  ToolkitEnvironment(const ToolkitEnvironment&) = delete;
  ToolkitEnvironment& operator=(const ToolkitEnvironment&) = delete;

 private:
  std::vector<const char*> set_;  // the variables set here, to be taken back
};

}  // namespace toolkit
