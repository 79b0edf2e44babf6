#include "analysis/AAI.h"
