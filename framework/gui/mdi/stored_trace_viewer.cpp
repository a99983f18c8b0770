#include "framework/gui/mdi/stored_trace_viewer.h"
