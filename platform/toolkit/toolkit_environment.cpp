#include "platform/toolkit/internal/toolkit_environment.h"

#include <QByteArray>
#include <QtGlobal>

namespace toolkit {
namespace {

struct Setting {
  const char* name;
  const char* value;
};

const Setting kSettings[] = {
    // Pictures go to the X server in the request itself rather than through shared memory, whose
    // every use waits on the server's answer: a moving slider would wake the program three
    // times for each step.
    {"QT_XCB_NO_MITSHM", "1"},
};

}  // namespace

ToolkitEnvironment::ToolkitEnvironment() {
  for (const Setting& setting : kSettings) {
    if (qEnvironmentVariableIsSet(setting.name)) continue;
    if (qputenv(setting.name, QByteArray(setting.value))) set_.push_back(setting.name);
  }
}

ToolkitEnvironment::~ToolkitEnvironment() {
  for (const char* name : set_) qunsetenv(name);
}

}  // namespace toolkit
