#include "util/moment.h"
