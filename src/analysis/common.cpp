#include "analysis/common.h"
