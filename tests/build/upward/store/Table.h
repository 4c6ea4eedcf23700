#pragma once
#include "documents/Reader.h"
#include "platform/Error.h"
