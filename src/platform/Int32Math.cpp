#include "platform/Int32Math.h"
