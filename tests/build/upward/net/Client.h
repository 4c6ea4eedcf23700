#pragma once
#include "documents/Reader.h"
