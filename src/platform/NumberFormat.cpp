#include "platform/NumberFormat.h"
