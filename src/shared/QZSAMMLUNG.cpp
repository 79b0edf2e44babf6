#include "shared/QZSAMMLUNG.h"
