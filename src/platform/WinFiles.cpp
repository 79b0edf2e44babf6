#include "platform/WinFiles.h"
