#include "analysis/ClusterProbe.h"
