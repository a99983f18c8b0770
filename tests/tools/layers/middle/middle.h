#pragma once
#include "sealed/sealed.h"
