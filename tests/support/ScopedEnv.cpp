/*
 * Sets a variable for an object's lifetime and on destruction puts back the earlier value, or
 * unsets the variable if it had none.
 */
#include "support/ScopedEnv.h"

#include <QtGlobal>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
  // Presence is recorded apart from the value, so a variable that was set but empty is restored as
  // empty, not unset.
  if (qEnvironmentVariableIsSet(name)) previous_ = qgetenv(name);
  qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    qputenv(name_, *previous_);
  } else {
    qunsetenv(name_);
  }
}

}  // namespace testsupport
