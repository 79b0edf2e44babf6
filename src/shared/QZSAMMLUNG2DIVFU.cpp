#include "shared/QZSAMMLUNG2DIVFU.h"
