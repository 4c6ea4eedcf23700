#include "Reader.h"
#include "platform/Error.h"
#include "store/Table.h"
