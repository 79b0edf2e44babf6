#include "forms/Form1.h"
