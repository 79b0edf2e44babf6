#include "platform/ProgramEnd.h"
