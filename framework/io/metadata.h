#pragma once
// Everything a persistent class and its metaobject need.

#include "framework/io/exceptions.h"
#include "framework/io/metaobject.h"
#include "framework/io/metaobject_interface.h"
#include "framework/io/serializable.h"
#include "framework/io/types.h"
