#include "forms/InfoFormFreeware.h"
