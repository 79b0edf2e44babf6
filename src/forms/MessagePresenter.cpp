#include "forms/MessagePresenter.h"
