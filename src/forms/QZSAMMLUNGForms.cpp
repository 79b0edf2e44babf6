#include "forms/QZSAMMLUNGForms.h"
