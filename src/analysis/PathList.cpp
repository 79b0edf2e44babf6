#include "analysis/PathList.h"
