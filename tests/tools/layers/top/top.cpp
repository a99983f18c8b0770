#include "middle/middle.h"
#include "sealed/sealed.h"
#include "low/low.h"
#include <vector>
